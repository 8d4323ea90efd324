// Pi by both series and their reduced-memory records against MPFR.
#include "constants/pi.h"
#include "formula_check.h"

namespace {

using namespace tarnex;

TEST(PiGmp, EveryRecordAgainstMpfr) {
  const PiFormula* records[4] = {&Pi_Chudnovsky_formula(), &Pi_Ramanujan_formula(), &Pi_Chudnovsky_reduced_formula(),
                                 &Pi_Ramanujan_reduced_formula()};
  for (u64_t digits : {100ull, 10000ull, 1000000ull}) {
    const DigitCounts counts = consttest::counts_for_digits(digits);
    for (int i = 0; i < 4; i++) {
      // At a million digits, only records[0], the full Chudnovsky record, is checked.
      if (digits == 1000000 && i != 0) continue;
      consttest::expect_exact(
          [&](u64_t t) -> std::unique_ptr<ConstantFormula_B> {
            // Even indices, 0 and 2, hold the Chudnovsky records and odd ones the Ramanujan
            // records, so i % 2 picks the class that matches records[i].
            if (i % 2 == 0) return std::make_unique<Pi_Chudnovsky_B>(*records[i], counts, t);
            return std::make_unique<Pi_Ramanujan_B>(*records[i], counts, t);
          },
          [](mpfr_t x) { mpfr_const_pi(x, MPFR_RNDN); }, "pi");
    }
  }
}

}  // namespace
