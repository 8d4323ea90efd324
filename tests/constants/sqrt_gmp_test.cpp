// Square roots and the golden ratio against MPFR, on one task and on eight.
#include <gtest/gtest.h>

#include <vector>

#include "constants/sqrt.h"
#include "formula_run.h"
#include "mpfr_compare.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace tarnex;
using consttest::FormulaRun;

std::vector<wtype> words(const BigFloat<wtype>& x) { return std::vector<wtype>(x.T, x.T + x.L); }

// make(tasks) builds the formula; its result at one task must be exact to
// all but its last word, and eight tasks must give the same words.
void expect_exact(const std::function<std::unique_ptr<ConstantFormula_B>(u64_t)>& make,
                  const std::function<void(mpfr_t)>& exact, const char* what) {
  kzp_test::ScopedCapture capture;
  std::unique_ptr<ConstantFormula_B> f1 = make(1), f8 = make(8);
  const long bits = (long)(8 * sizeof(wtype) * f1->counts.precision);
  FormulaRun one(*f1);
  const double got = consttest::correct_bits(one.out, exact, bits);
  EXPECT_GE(got, (double)(bits - 8 * (long)sizeof(wtype))) << what << " at " << f1->counts.decimal << " digits";
  FormulaRun eight(*f8, "cppasync");
  EXPECT_EQ(words(one.out), words(eight.out)) << what;
  EXPECT_EQ(one.out.exp, eight.out.exp);
}

TEST(SqrtGmp, SquareRootsAndGoldenRatio) {
  for (u64_t digits : {100ull, 10000ull, 1000000ull}) {
    const DigitCounts counts = consttest::counts_for_digits(digits);
    for (u64_t n : {2ull, 3ull, 10005ull, 18446744073709551615ull}) {
      if (digits == 1000000 && n != 2) continue;
      expect_exact([&](u64_t t) { return std::make_unique<Sqrt_B>(n, counts, t); },
                   [n](mpfr_t x) { mpfr_sqrt_ui(x, n, MPFR_RNDN); }, "sqrt");
    }
    expect_exact([&](u64_t t) { return std::make_unique<GoldenRatio_B>(counts, t); },
                 [](mpfr_t x) {
                   mpfr_sqrt_ui(x, 5, MPFR_RNDN);
                   mpfr_add_ui(x, x, 1, MPFR_RNDN);
                   mpfr_div_2ui(x, x, 1, MPFR_RNDN);
                 },
                 "golden ratio");
  }
}

TEST(SqrtGmp, StepsShowOnTheConsole) {
  kzp_test::ScopedCapture capture;
  GoldenRatio_B g(consttest::counts_for_digits(100), 1);
  FormulaRun run(g);
  EXPECT_EQ(capture.sink.text.find("InvSqrt...\n"), 0u);
  // phi = 1.6180339887...: the integer word is 1.
  EXPECT_EQ(run.out.T[run.out.L - 1], 1u);
  EXPECT_EQ(run.out.exp + (s64_t)run.out.L, 1);
}

}  // namespace
