// e by both Taylor series against MPFR.
#include "constants/e.h"
#include "formula_check.h"

namespace {

using namespace tarnex;

TEST(EGmp, BothSeriesAgainstMpfr) {
  for (u64_t digits : {100ull, 10000ull, 1000000ull}) {
    const DigitCounts counts = consttest::counts_for_digits(digits);
    for (bool alternating : {false, true}) {
      if (digits == 1000000 && alternating) continue;
      consttest::expect_exact([&](u64_t t) { return std::make_unique<e_Taylor_B>(alternating, counts, t); },
                              [](mpfr_t x) {
                                mpfr_set_ui(x, 1, MPFR_RNDN);
                                mpfr_exp(x, x, MPFR_RNDN);
                              },
                              "e");
    }
  }
}

TEST(ETaylor, TermCountsAndNames) {
  // Precision 0 words: target 1 nat; ln 2! = 0.65 < 1 <= ln 3! = 1.76, so 3 + 2.
  EXPECT_EQ(Series_e_Taylor<kzp::u64_t>(false).TermsForPrecision(0), 5u);
  EXPECT_EQ(e_Taylor_B(true, {1, 1, 0}, 1).get_name(), "exp(-1)");
  EXPECT_EQ(e_Taylor_B(false, {1, 1, 0}, 1).get_long_name(), "Taylor Series of exp(1)");
}

}  // namespace
