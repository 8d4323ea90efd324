// The Euler-Mascheroni constant by both Brent-McMillan formulas against MPFR.
#include "constants/euler.h"
#include "constants/runnable.h"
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

}  // namespace
