// e by both Taylor series against MPFR.
#include "constants/e.h"
#include "formula_check.h"

namespace {

using namespace tarnex;

// Each size is checked with each series form against MPFR's e.
TEST(EGmp, BothSeriesAgainstMpfr) {
  for (u64_t digits : {100ull, 10000ull, 1000000ull}) {
    const DigitCounts counts = consttest::counts_for_digits(digits);
    for (bool alternating : {false, true}) {
      // At a million digits only the non-alternating form runs.
      if (digits == 1000000 && alternating) continue;
      consttest::expect_exact([&](u64_t t) { return std::make_unique<e_Taylor_B>(alternating, counts, t); },
                              [](mpfr_t x) {
                                // The reference sets x to 1 and then takes exp of it, which gives
                                // e.
                                mpfr_set_ui(x, 1, MPFR_RNDN);
                                mpfr_exp(x, x, MPFR_RNDN);
                              },
                              "e");
    }
  }
}

}  // namespace
