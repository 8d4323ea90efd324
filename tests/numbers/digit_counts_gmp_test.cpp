// Digit-count conversions against MPFR: the constants are the nearest doubles
// of their logarithms, and each conversion equals its exact-arithmetic value
// (the count times the double constant, rounded once to a double) and stays
// within one of the count times the true logarithm.
#include <gtest/gtest.h>
#include <mpfr.h>
#include <random>
#include "numbers/digit_counts.h"

using namespace kzp;

namespace {

struct Mpfr {
  mpfr_t v;
  explicit Mpfr(mpfr_prec_t prec = 300) { mpfr_init2(v, prec); }
  ~Mpfr() { mpfr_clear(v); }
  operator mpfr_ptr() { return v; }
};

// log_base(x) * mult at 300 bits.
void exact_log(Mpfr& out, unsigned long x, unsigned long base, unsigned long mult) {
  Mpfr a, b;
  mpfr_set_ui(a, x, MPFR_RNDN);
  mpfr_log(a, a, MPFR_RNDN);
  mpfr_set_ui(b, base, MPFR_RNDN);
  mpfr_log(b, b, MPFR_RNDN);
  mpfr_div(out, a, b, MPFR_RNDN);
  mpfr_mul_ui(out, out, mult, MPFR_RNDN);
}

TEST(DigitCountsGmp, ConstantsAreTheNearestDoubles) {
  struct C {
    double constant;
    unsigned long x, base, mult;
  };
  const C cases[] = {{LOG16_10, 10, 16, 1},
                     {LOG10_16, 16, 10, 1},
                     {LOG10_2, 2, 10, 1},
                     {LOG10_2_X64, 2, 10, 64},
                     {LOG10_2_X32, 2, 10, 32}};
  for (const C& c : cases) {
    Mpfr exact;
    exact_log(exact, c.x, c.base, c.mult);
    EXPECT_EQ(mpfr_get_d(exact, MPFR_RNDN), c.constant) << c.x << " " << c.base;
  }
}

// floor or nearest of (n * c rounded to a double), computed exactly by MPFR.
s64_t reference(u64_t n, double c, bool nearest) {
  Mpfr prod(53), t(200);
  mpfr_set_d(t, c, MPFR_RNDN);
  Mpfr nn(200);
  mpfr_set_ui(nn, (unsigned long)n, MPFR_RNDN);
  mpfr_mul(prod, nn, t, MPFR_RNDN);  // one rounding to 53 bits
  return nearest ? mpfr_get_si(prod, MPFR_RNDN) : mpfr_get_si(prod, MPFR_RNDZ);
}

// floor of n times the true logarithm.
s64_t exact_floor(u64_t n, unsigned long x, unsigned long base, unsigned long mult) {
  Mpfr l;
  exact_log(l, x, base, mult);
  mpfr_mul_ui(l, l, (unsigned long)n, MPFR_RNDN);
  return mpfr_get_si(l, MPFR_RNDD);
}

TEST(DigitCountsGmp, ConversionsMatchExactArithmetic) {
  std::mt19937_64 rng(3);
  std::vector<u64_t> ns = {0, 1, 2, 3, 9, 10, 63, 64, 65, 1000, 999999, 1000000};
  for (int k = 1; k < 52; k++) {
    ns.push_back((u64_t)1 << k);
    ns.push_back(((u64_t)1 << k) - 1);
  }
  for (int i = 0; i < 3000; i++) ns.push_back(rng() >> (12 + rng() % 50));
  for (u64_t n : ns) {
    if (n < ((u64_t)1 << 52)) {
      ASSERT_EQ(DecToHex(n), (u64_t)reference(n, LOG16_10, false) + 1) << n;
      ASSERT_EQ(HexToDec(n), (u64_t)reference(n, LOG10_16, false)) << n;
      EXPECT_LE(std::llabs((s64_t)DecToHex(n) - 1 - exact_floor(n, 10, 16, 1)), 1) << n;
      EXPECT_LE(std::llabs((s64_t)HexToDec(n) - exact_floor(n, 16, 10, 1)), 1) << n;
    }
    if (n < ((u64_t)1 << 48)) {
      ASSERT_EQ(WordToDec<u64_t>(n), (u64_t)reference(n, LOG10_2_X64, false) + 1) << n;
      ASSERT_EQ(WordToDec<u32_t>(n), (u64_t)reference(n, LOG10_2_X32, false) + 1) << n;
      ASSERT_EQ(BitToDec((s64_t)n), reference(n, LOG10_2, true)) << n;
      ASSERT_EQ(BitToDec(-(s64_t)n), -reference(n, LOG10_2, true)) << n;
      EXPECT_LE(std::llabs((s64_t)WordToDec<u64_t>(n) - 1 - exact_floor(n, 2, 10, 64)), 1) << n;
    }
  }
  // for small word counts the double product never crosses an integer
  for (u64_t n = 0; n < 5000; n++) ASSERT_EQ((s64_t)WordToDec<u64_t>(n) - 1, exact_floor(n, 2, 10, 64)) << n;
}

}  // namespace
