// The Euler-Mascheroni constant by both Brent-McMillan formulas against MPFR.
#include "constants/euler.h"
#include "constants/runnable.h"
#include "constants/series_leaves.h"
#include "formula_check.h"

namespace {

using namespace tarnex;

TEST(EulerGmp, BothFormulasAgainstMpfr) {
  for (u64_t digits : {100ull, 10000ull, 100000ull}) {
    const DigitCounts counts = consttest::counts_for_digits(digits);
    std::unique_ptr<Runnable> r = get_runnable(9, 0, counts.precision);
    for (int i = 0; i < 2; i++)
      consttest::expect_exact([&](u64_t t) { return r->get_B(i, counts, t); },
                              [](mpfr_t x) { mpfr_const_euler(x, MPFR_RNDN); },
                              "Euler-Mascheroni algorithm " + std::to_string(i));
  }
}

TEST(EulerGmp, EveryAcceptedParameterReachesThePrecision) {
  // A parameter given by the user is accepted down to the smallest n whose
  // reach covers the precision; the precisions here are the largest that each
  // n still covers, where a reach counted too generously shows as wrong words.
  for (u32_t b : {6u, 9u, 12u, 15u}) {
    u64_t p = 1;
    while (euler_parameter_suffices(b, p + 1)) p++;
    ASSERT_FALSE(euler_parameter_suffices(b - 1, p));
    const DigitCounts counts{p, (u64_t)((double)p * 8 * sizeof(wtype) * 0.3010299956639812), 0};
    std::unique_ptr<Runnable> r = get_runnable(10, b, p);
    for (int i = 0; i < 2; i++)
      consttest::expect_exact([&](u64_t t) { return r->get_B(i, counts, t); },
                              [](mpfr_t x) { mpfr_const_euler(x, MPFR_RNDN); },
                              "n = 2^" + std::to_string(b) + ", algorithm " + std::to_string(i), false);
  }
  // A far larger n than the precision needs gives the same digits.
  const DigitCounts counts = consttest::counts_for_digits(1000);
  std::unique_ptr<Runnable> r = get_runnable(10, 18, counts.precision);
  for (int i = 0; i < 2; i++)
    consttest::expect_exact([&](u64_t t) { return r->get_B(i, counts, t); },
                            [](mpfr_t x) { mpfr_const_euler(x, MPFR_RNDN); },
                            "n = 2^18, algorithm " + std::to_string(i), false);
}

}  // namespace
