// ArcCoth(n) and Log(n) (both generated formulas) against MPFR for a table of
// arguments: small, large, primes, powers of two and the largest ones.
#include "constants/arccoth.h"
#include "constants/log_machin.h"
#include "constants/runnable.h"
#include "formula_check.h"

namespace {

using namespace tarnex;

// Reference value for ArcCoth(x), computed at whatever precision MPFR gave `out`, with each step
// rounded to nearest; x must be at least 2, because x - 1 is a divisor. For x = 2 it gives ln(3)/2
// ≈ 0.5493.
void arccoth(mpfr_t out, u64_t x) {
  // ArcCoth(x) = ln((x + 1) / (x - 1)) / 2.
  mpfr_set_ui(out, x + 1, MPFR_RNDN);
  mpfr_div_ui(out, out, x - 1, MPFR_RNDN);
  mpfr_log(out, out, MPFR_RNDN);
  // Halving is a division by 2^1, which MPFR does exactly.
  mpfr_div_2ui(out, out, 1, MPFR_RNDN);
}

TEST(ArcCothGmp, TableOfArguments) {
  for (u64_t digits : {100ull, 10000ull, 1000000ull}) {
    const DigitCounts counts = consttest::counts_for_digits(digits);
    for (u64_t x : {2ull, 3ull, 26ull, 4801ull, 65535ull, 65537ull, 246401ull, 2147483647ull, 4294967295ull}) {
      // The larger sizes check only a subset: at 10,000 digits the arguments 2, 65537 and
      // 4294967295, and at a million digits only 2.
      if (digits == 10000 && x != 2 && x != 65537 && x != 4294967295ull) continue;
      if (digits == 1000000 && x != 2) continue;
      // The factory builds a fresh formula for each value of t that expect_exact passes in, and
      // the label names the argument on failure.
      consttest::expect_exact([&](u64_t t) { return std::make_unique<ArcCoth_Taylor_B>(x, counts, t); },
                              [x](mpfr_t out) { arccoth(out, x); }, "ArcCoth(" + std::to_string(x) + ")");
    }
  }
}

TEST(LogGmp, BothFormulasForATableOfArguments) {
  for (u64_t digits : {100ull, 10000ull, 1000000ull}) {
    const DigitCounts counts = consttest::counts_for_digits(digits);
    for (u64_t n : {2ull, 3ull, 10ull, 13ull, 127ull, 4096ull, 65537ull, 1000003ull, 1073741824ull, 2147483647ull}) {
      if (digits == 10000 && n != 2 && n != 10 && n != 2147483647ull) continue;
      if (digits == 1000000 && n != 2) continue;
      kzp_test::ScopedCapture quiet;
      // One runnable per argument serves both formulas, i = 0 and 1; the lambda below captures r
      // by reference.
      std::unique_ptr<Runnable> r = get_runnable(5, n, counts.precision);
      for (int i = 0; i < 2; i++) {
        consttest::expect_exact([&](u64_t t) { return r->get_B(i, counts, t); },
                                [n](mpfr_t out) {
                                  mpfr_set_ui(out, n, MPFR_RNDN);
                                  mpfr_log(out, out, MPFR_RNDN);
                                },
                                "Log(" + std::to_string(n) + ") formula " + std::to_string(i));
      }
    }
  }
}

// Builds 18 ArcCoth(26) and then has ArcCoth_sum_B add -18 ArcCoth(26), so the result is zero only
// if both paths produce identical words.
TEST(ArcCothSum, AnnouncesEachTermAndCancelsExactly) {
  kzp_test::ScopedCapture capture;
  const DigitCounts counts = consttest::counts_for_digits(100);
  // 18 ArcCoth(26) - 18 ArcCoth(26) is zero with a positive sign.
  ArcCoth_Taylor_B f(26, counts, 1);
  consttest::FormulaRun run(f);
  run.out *= 18;
  ArcCoth_sum_B(run.ctx, counts.precision, run.out, 26, -18);
  // Exact cancellation shows as a length of zero words with sign 1.
  EXPECT_EQ(run.out.L, 0u);
  EXPECT_EQ(run.out.sign, 1);
  // The captured console text must contain the heading line for the -18 term.
  EXPECT_NE(capture.sink.text.find("\n-18 ArcCoth( 26 ):\n"), std::string::npos) << capture.sink.text;
}

}  // namespace
