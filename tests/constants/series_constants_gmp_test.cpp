// Zeta(3), Catalan's constant and the lemniscate constant by each of their
// algorithms against MPFR, through the catalogue's factories. MPFR takes
// minutes for these at large sizes: there the two algorithms of each constant
// (independent series) must agree with each other instead, at a million
// digits for Zeta(3) and at 200,000 for the slower two (the benchmark checks
// Catalan's constant at 10^6 and 10^7 digits against FLINT 3's).
#include "constants/runnable.h"
#include "formula_check.h"

#include <algorithm>

namespace {

using namespace tarnex;

void expect_constant(u32_t id, const consttest::Exact& exact, const char* what, u64_t agreement_digits) {
  for (u64_t digits : {100ull, 10000ull}) {
    const DigitCounts counts = consttest::counts_for_digits(digits);
    std::unique_ptr<Runnable> r = get_runnable(id, 0, counts.precision);
    for (int i = 0; i < r->algorithm_count; i++)
      consttest::expect_exact([&](u64_t t) { return r->get_B(i, counts, t); }, exact,
                              std::string(what) + " algorithm " + std::to_string(i));
  }
  kzp_test::ScopedCapture quiet;
  const DigitCounts counts = consttest::counts_for_digits(agreement_digits);
  std::unique_ptr<Runnable> r = get_runnable(id, 0, counts.precision);
  std::unique_ptr<ConstantFormula_B> f0 = r->get_B(0, counts, 8), f1 = r->get_B(1, counts, 8);
  consttest::FormulaRun a(*f0, "cppasync"), b(*f1, "cppasync");
  // Both keep at least the precision's words; compare all but the last.
  const upL_t n = (upL_t)counts.precision - 1;
  ASSERT_GE(a.out.L, n);
  ASSERT_GE(b.out.L, n);
  EXPECT_EQ(a.out.exp + (s64_t)a.out.L, b.out.exp + (s64_t)b.out.L) << what;
  EXPECT_TRUE(std::equal(a.out.T + a.out.L - n, a.out.T + a.out.L, b.out.T + b.out.L - n))
      << what << ": the two algorithms differ at " << agreement_digits << " digits";
}

TEST(SeriesConstantsGmp, Zeta3) {
  expect_constant(
      6, [](mpfr_t x) { mpfr_zeta_ui(x, 3, MPFR_RNDN); }, "Zeta(3)", 1000000);
}

TEST(SeriesConstantsGmp, Catalan) {
  expect_constant(
      8, [](mpfr_t x) { mpfr_const_catalan(x, MPFR_RNDN); }, "Catalan", 200000);
}

TEST(SeriesConstantsGmp, Lemniscate) {
  // Twice the lemniscate constant: 2 pi / AGM(1, sqrt 2) (Gauss).
  expect_constant(
      7,
      [](mpfr_t x) {
        numtest::Mpfr t(mpfr_get_prec(x));
        mpfr_set_ui(x, 1, MPFR_RNDN);
        mpfr_sqrt_ui(t.x, 2, MPFR_RNDN);
        mpfr_agm(t.x, x, t.x, MPFR_RNDN);
        mpfr_const_pi(x, MPFR_RNDN);
        mpfr_mul_2ui(x, x, 1, MPFR_RNDN);
        mpfr_div(x, x, t.x, MPFR_RNDN);
      },
      "Lemniscate", 200000);
}

}  // namespace
