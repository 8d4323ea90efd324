// The lane operations of the 48-bit NTT, vector and scalar forms, against
// exact 128-bit arithmetic for every prime of the sets: boundary operands,
// junk in bits 52 to 63, zero and the largest factors.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "multiply/c17/c17_lanes_avx2.h"
#include "multiply/c17/c17_prime_sets.h"
#include "multiply/c17/c17_residue.h"

namespace {

using namespace kzp;

s64_t mod(s64_t v, u64_t p) {
  const s64_t r = v % (s64_t)p;
  return r < 0 ? r + (s64_t)p : r;
}
u64_t lane(C17V v, int l) {
  alignas(32) u64_t x[4];
  c17v_store(x, v);
  return x[l];
}

struct Prime {
  u64_t p;
  C17_PrimeConstants k;
};
std::vector<Prime> all_primes() {
  std::set<u64_t> seen;
  std::vector<Prime> out;
  for (const C17_PrimeSet* s : C17_prime_sets)
    for (u32_t i = 0; i < s->f; i++)
      if (seen.insert(s->primes[i]).second) {
        Prime q;
        q.p = s->primes[i];
        const C17_ScalarConstants c = c17_scalar_constants(q.p);
        for (int l = 0; l < 4; l++) {
          q.k.prime[l] = c.p, q.k.neg_prime_high[l] = c.neg_prime_high, q.k.bias[l] = c.bias;
          q.k.prime_f64[l] = c.prime_f64, q.k.prime_recip[l] = c.prime_recip;
          q.k.inv104_low[l] = c.inv104_low, q.k.inv104_high[l] = c.inv104_high;
        }
        out.push_back(q);
      }
  return out;
}

TEST(C17Lanes, ProductsReductionsAndCompanionsAreExactForEveryPrime) {
  std::mt19937_64 rng(101);
  const auto primes = all_primes();
  EXPECT_GE(primes.size(), 32u);
  for (const Prime& q : primes) {
    const u64_t p = q.p;
    const C17_ScalarConstants sc = c17_scalar_constants(p);
    const C17_Lanes k(q.k);
    const C17_CompanionLanes ck(q.k);
    // Lazy operands |x| <= 8p - 1 and canonical factors, the extremes included.
    const s64_t P = (s64_t)p;
    std::vector<s64_t> xs = {0, 1, -1, P - 1, -P, 8 * P - 1, -(8 * P - 1), 4 * P + 3};
    std::vector<u64_t> ws = {0, 1, p - 1, p / 2};
    for (int i = 0; i < 24; i++) xs.push_back((s64_t)(rng() % (16 * p)) - 8 * P + 1);
    for (int i = 0; i < 8; i++) ws.push_back(rng() % p);
    for (u64_t w : ws) {
      const u64_t wc = c17_companion_exact(w, p);
      EXPECT_EQ(c17s::C17_companion(w, sc) & C17_MASK52, wc) << p << " " << w;
      EXPECT_EQ(lane(C17_companion(c17v_set1(w), k, ck), 1) & C17_MASK52, wc) << p << " " << w;
      const C17_Factor F = c17v_factor(c17v_set1(w), c17v_set1(wc | ((u64_t)0x467 << 52)));
      for (s64_t x : xs) {
        // The scalar form reads the low 52 bits (junk above must not matter);
        // the vector form takes sign-extended lanes.
        const u64_t xl = ((u64_t)x & C17_MASK52) | ((rng() & 0xfff) << 52);
        const u64_t xv = (u64_t)x;
        const s64_t want = mod((s64_t)(((__int128)mod(x, p) * w) % p), p);
        const s64_t v = (s64_t)lane(C17_mulmod_fixed(c17v_set1(xv), F, k), 2);
        EXPECT_TRUE(v > -P && v < P) << p << " " << x << " " << w;
        EXPECT_EQ(mod(v, p), want) << p << " " << x << " " << w;
        const s64_t s = c17_value(c17s::C17_mulmod_fixed(xl + sc.bias, w, wc, sc));
        EXPECT_TRUE(s >= -P && s < P);
        EXPECT_EQ(mod(s, p), want);
        // Reductions of the lazy operand.
        const s64_t r = (s64_t)lane(C17_reduce(c17v_set1(xv), k), 0);
        EXPECT_TRUE(r > -P / 2 - 8 && r < P / 2 + 8) << p << " " << x;
        EXPECT_EQ(mod(r, p), mod(x, p));
        EXPECT_EQ(lane(C17_reduce_canonical(c17v_set1(xv), k), 3), (u64_t)mod(x, p));
        EXPECT_EQ(c17s::C17_reduce_canonical(xl + sc.bias, sc), (u64_t)mod(x, p));
      }
    }
    // The vector forms hold for any sign-extended lane below 2^51 in size, and
    // for factors reduced to within p/2 (the pointwise products), signed.
    const s64_t big = ((s64_t)1 << 51) - 1;
    for (s64_t x : {big, -big, big - (s64_t)(rng() % p), -big + 12345}) {
      for (s64_t w : {P - 1, P / 2, -(P / 2), (s64_t)1}) {
        const C17_Factor F{c17v_set1((u64_t)w), _mm256_setzero_pd(), _mm256_set1_pd((double)w)};
        const s64_t v = (s64_t)lane(C17_mulmod_fixed(c17v_set1((u64_t)x), F, k), 1);
        EXPECT_TRUE(v > -P && v < P) << p << " " << x << " " << w;
        EXPECT_EQ(mod(v, p), mod((s64_t)(((__int128)x * w) % p), p)) << p << " " << x << " " << w;
      }
      const s64_t r = (s64_t)lane(C17_reduce(c17v_set1((u64_t)x), k), 2);
      EXPECT_TRUE(r > -P / 2 - 8 && r < P / 2 + 8) << p << " " << x;
      EXPECT_EQ(mod(r, p), mod(x, p));
    }
    // The Horner step of the input stage: acc*2^48 + F from its extremes.
    for (s64_t acc : {(s64_t)0, 1 - P, P - 1, P + (s64_t)C17_MASK48}) {
      for (u64_t F : {(u64_t)0, C17_MASK48}) {
        const u64_t T = ((u64_t)1 << 48) % p;
        const C17_Factor TF = c17v_factor(c17v_set1(T), c17v_set1(c17_companion_exact(T, p)));
        const s64_t h = (s64_t)lane(C17_horner48(c17v_set1((u64_t)acc), c17v_set1(F), TF, k), 0);
        EXPECT_TRUE(h > -P && h < P + (s64_t)((u64_t)1 << 48));
        EXPECT_EQ(mod(h, p), mod((s64_t)(((__int128)acc * ((__int128)1 << 48) + F) % (__int128)p), p));
      }
    }
  }
}

// The building blocks of the products, both forms, against 128-bit arithmetic;
// the variable product and the floor forms the input stage's Horner chain
// relies on; the zero factor and the companions of 1 and p - 1.
TEST(C17Lanes, BuildingBlocksAndVariableProductsAreExact) {
  std::mt19937_64 rng(7);
  const auto primes = all_primes();
  for (const Prime& q : primes) {
    const u64_t p = q.p;
    const s64_t P = (s64_t)p;
    const C17_ScalarConstants sc = c17_scalar_constants(p);
    const C17_Lanes k(q.k);
    const C17_CompanionLanes ck(q.k);
    for (int i = 0; i < 16; i++) {
      const u64_t x = rng(), w = rng();
      EXPECT_EQ(lane(C17_mul_low(c17v_set1(x), c17v_set1(w)), 0), x * w);
      EXPECT_EQ(c17s::C17_mul_low(x, w), x * w);
      // Junk above bit 52 is not part of the number.
      const C17D d = C17_to_double(c17v_set1(x));
      EXPECT_EQ(_mm256_cvtsd_f64(d), (double)(x & C17_MASK52));
      EXPECT_EQ(c17s::C17_to_double(x), (double)(x & C17_MASK52));
      // Any two factors below 2^52.
      const u64_t a = x & C17_MASK52, b = w & C17_MASK52;
      const u64_t want = (u64_t)(((c17_u128)a * b) >> 52);
      EXPECT_EQ(lane(C17_mul_high(_mm256_set1_pd((double)a), _mm256_set1_pd((double)b)), 1) & C17_MASK52, want);
      EXPECT_EQ(c17s::C17_mul_high(a, b), want);
      // x lazy times v canonical, the companion of v taken on the way.
      const s64_t xl = (s64_t)(rng() % (16 * p)) - 8 * P + 1;
      const u64_t v = rng() % p;
      const s64_t prod = mod((s64_t)(((__int128)mod(xl, p) * v) % p), p);
      const s64_t rv = (s64_t)lane(C17_mulmod(c17v_set1((u64_t)xl), c17v_set1(v), k, ck), 3);
      EXPECT_TRUE(rv >= -P && rv < P);
      EXPECT_EQ(mod(rv, p), prod);
      const s64_t rs = c17_value(c17s::C17_mulmod((u64_t)xl, v, sc));
      EXPECT_TRUE(rs >= -P && rs < P);
      EXPECT_EQ(mod(rs, p), prod);
      // The floor form stays nonnegative below 2p, the Horner step below
      // 2p + 2^48; the canonical form of a reduced lane.
      const u64_t y = rng() & C17_MASK52, F = rng() & C17_MASK48;
      const u64_t T = ((u64_t)1 << 48) % p, Tc = c17_companion_exact(T, p);
      const u64_t fl = c17s::C17_mulmod_fixed_floor(y, v, c17_companion_exact(v, p), sc);
      EXPECT_LT(fl, 2 * p);
      EXPECT_EQ(fl % p, c17_mul_exact(y % p, v, p));
      const u64_t h = c17s::C17_horner48(y, F, T, Tc, sc);
      EXPECT_LT(h, 2 * p + ((u64_t)1 << 48));
      EXPECT_EQ(h % p, (u64_t)((((c17_u128)y << 48) + F) % p));
      EXPECT_EQ(lane(C17_canonical(c17v_set1((u64_t)rv), k), 2), (u64_t)prod);
      EXPECT_EQ(c17s::C17_canonical(rs, sc), (u64_t)prod);
    }
    // A zero factor: the quotient is 1, the reduced result -p, canonical 0.
    const u64_t zero = c17s::C17_mulmod_fixed(12345 + sc.bias, 0, 0, sc);
    EXPECT_EQ(c17_value(zero), -P);
    EXPECT_EQ(c17s::C17_canonical(zero, sc), 0u);
    EXPECT_EQ(lane(C17_mulmod_fixed(c17v_set1(12345), c17v_factor(c17v_set1(0), c17v_set1(0)), k), 0), 0u);
    EXPECT_EQ(c17s::C17_companion(1, sc), sc.inv104_high);
    EXPECT_EQ(lane(C17_companion(c17v_set1(1), k, ck), 0) & C17_MASK52, sc.inv104_high);
    EXPECT_EQ(c17s::C17_companion(p - 1, sc), c17_companion_exact(p - 1, p));
    EXPECT_EQ(c17s::C17_reduce(0, sc), 0u);
    EXPECT_EQ(lane(C17_reduce(c17v_set1(0), k), 0), 0u);
  }
}

}  // namespace
