// The BBP kernels against exact rationals: Frac(2^e / m) * 2^(32W) and sums of
// such fractions, floored, from GMP's modular powers and divisions.
#include <gmp.h>
#include <gtest/gtest.h>
#include <random>
#include "tests/digits/bbp/bbp_test_util.h"

namespace {

using namespace kzp;
using bbp_test::distance;
using bbp_test::tables;

// floor(Frac(2^e / m) * 2^(32W)) added into acc (an integer modulo 2^(32W)).
void add_exact_term(mpz_t acc, u64_t m, s64_t e, u64_t W) {
  mpz_t r, mod;
  mpz_inits(r, mod, nullptr);
  mpz_set_ui(mod, m);
  // The modular power removes the integer part of 2^e/m, so floor((2^e mod m) * 2^(32W) / m) is
  // the wanted fraction. Example: m 3, e 1, W 2 gives floor(2 * 2^64 / 3), hex aaaa... .
  if (e >= 0) {
    mpz_set_ui(r, 2);
    mpz_powm_ui(r, r, (unsigned long)e, mod);
    mpz_mul_2exp(r, r, 32 * W);
  } else if ((s64_t)(32 * W) + e >= 0) {
    mpz_set_ui(r, 1);
    mpz_mul_2exp(r, r, (mp_bitcnt_t)((s64_t)(32 * W) + e));
  }
  mpz_fdiv_q(r, r, mod);
  mpz_add(acc, acc, r);
  // Reducing modulo 2^(32W) makes acc wrap the way FixedPointWords::add drops its carry.
  mpz_fdiv_r_2exp(acc, acc, 32 * W);
  mpz_clears(r, mod, nullptr);
}

FixedPointWords to_words(const mpz_t v, u64_t W) {
  FixedPointWords w(W);
  mpz_t t;
  mpz_init_set(t, v);
  // Word 0 holds the most significant 32 bits, so the words are filled from the last one upward,
  // taking the low 32 bits each time.
  for (u64_t i = W; i-- > 0;) {
    w[(upL_t)i] = (u32_t)mpz_get_ui(t);
    mpz_fdiv_q_2exp(t, t, 32);
  }
  mpz_clear(t);
  return w;
}

TEST(BBPKernelGmp, TermsEqualExactFractions) {
  std::mt19937_64 rng(2024);
  for (const BBP_Kernels* table : tables()) {
    for (u64_t W : {2u, 3u, 6u, 40u}) {
      const BBPKernel k(W, *table);
      for (int i = 0; i < 400; i++) {
        // A bit count from 1 to 49 is drawn first, then m from 1 to 2^bits - 1. This keeps m below
        // 2^49 and spreads the sizes of m.
        const u64_t m = 1 + rng() % ((1ull << (1 + rng() % 49)) - 1);
        s64_t e;
        switch (i % 3) {
          case 0: e = (s64_t)(rng() % 600) - 300; break;
          case 1: e = (s64_t)(rng() >> 16); break;  // up to 2^48
          default: e = (s64_t)(rng() % 200); break;
        }
        mpz_t exact;
        mpz_init(exact);
        add_exact_term(exact, m, e, W);
        // A single term may differ from the floor of the exact value by up to 2 units of the last
        // word.
        EXPECT_LE(distance(k.term(m, e), to_words(exact, W)), 2u)
            << table->name << " W=" << W << " m=" << m << " e=" << e;
        mpz_clear(exact);
      }
    }
  }
}

TEST(BBPKernelGmp, SumsEqualExactSums) {
  struct Case {
    u64_t mul, add;
    s64_t step, base, first, end;
  };
  const Case cases[] = {
      {8, 1, -4, 4 * 100000 + 2, 0, 256},         {8, 5, -4, 4 * 100000, 17, 17 + 255},
      {4, 3, -4, 4 * 100000 - 1, 1000, 1004},     {2, 1, -4, 4 * 100000 - 1, 99990, 100003},
      {20, 9, -20, 4 * 100000 - 6, 19000, 21000}, {8, 7, -20, 4 * 100000 - 16, 19990, 20010},
      {8, 1, -4, (s64_t)1 << 47, 0, 1024 + 7},    {20, 19, -20, ((s64_t)1 << 47) - 16, 3, 3 + 260},
  };
  for (const BBP_Kernels* table : tables()) {
    for (u64_t W : {2u, 6u, 21u}) {
      const BBPKernel k(W, *table);
      for (const Case& c : cases) {
        mpz_t exact;
        mpz_init(exact);
        // The exponent falls by `step` per index, so a high base makes the early terms large
        // powers. The cases with base near 2^47 exercise huge exponents.
        for (s64_t i = c.first; i < c.end; i++) add_exact_term(exact, c.mul * (u64_t)i + c.add, c.step * i + c.base, W);
        // Rounding error builds up by up to one unit per term, plus a margin of 4.
        EXPECT_LE(distance(k.sum(c.mul, c.add, c.step, c.base, c.first, c.end), to_words(exact, W)),
                  (u64_t)(c.end - c.first) + 4)
            << table->name << " W=" << W << " first=" << c.first << " end=" << c.end << " base=" << c.base;
        mpz_clear(exact);
      }
    }
  }
}

}  // namespace
