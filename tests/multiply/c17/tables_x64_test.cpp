// The prime sets and tuning vectors of the 48-bit NTT against their
// definitions: primes of the stated shape, roots of the stated order, the
// recombination constants, the bound that makes the recombination exact for
// every transform the tuning may choose, and the choice over the vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "multiply/vst/vst_lookup_table.h"

#include "multiply/c17/c17_multiplier.h"
#include "multiply/c17/c17_residue.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace kzp;

bool is_prime(u64_t n) {
  if (n < 2) return false;
  for (u64_t q : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37})
    if (n % q == 0) return n == q;
  u64_t d = n - 1;
  int s = 0;
  while ((d & 1) == 0) d >>= 1, s++;
  for (u64_t a : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
    u64_t x = c17_pow_exact(a, d, n);
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    for (int r = 1; r < s && composite; r++) {
      x = c17_mul_exact(x, x, n);
      if (x == n - 1) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

TEST(C17PrimeSets, PrimesRootsAndRecombinationConstantsFollowFromTheirDefinitions) {
  for (u32_t f = 4; f <= 9; f++) {
    for (u32_t m = 1; m <= 7; m += 2) {
      const C17_PrimeSet& s = *c17_prime_set(f, m);
      SCOPED_TRACE("f=" + std::to_string(f) + " m=" + std::to_string(m));
      ASSERT_EQ(s.f, f);
      ASSERT_EQ(s.m, m);
      const u64_t N = (u64_t)m << s.kmax;
      for (u32_t i = 0; i < f; i++) {
        const u64_t p = s.primes[i];
        EXPECT_TRUE(is_prime(p)) << p;
        EXPECT_GT(p, (u64_t)1 << 45);
        EXPECT_LT(p, (u64_t)1 << 48);
        if (i > 0) {
          EXPECT_LT(p, s.primes[i - 1]);
        }
        EXPECT_EQ((p - 1) % N, 0u) << p;
        EXPECT_GE(s.kmax, 37u);
        // The root has order exactly m*2^kmax.
        const u64_t w = s.roots[i];
        EXPECT_EQ(c17_pow_exact(w, N, p), 1u);
        EXPECT_NE(c17_pow_exact(w, N / 2, p), 1u);
        if (m > 1) {
          EXPECT_NE(c17_pow_exact(w, N / m, p), 1u);
        }
        EXPECT_EQ(c17_mul_exact(s.inv_2m[i], 2 * m, p), 1u);
        // Idempotent i: 1 modulo p_i, 0 modulo every other prime.
        for (u32_t j = 0; j < f; j++) {
          u64_t r = 0;
          for (u32_t d = f; d-- > 0;)
            r = (u64_t)((((unsigned __int128)r << 48) + s.crt_basis[i * f + d]) % s.primes[j]);
          EXPECT_EQ(r, i == j ? 1u : 0u) << i << " mod " << j;
        }
      }
      // The product's digits, multiplied out here.
      u64_t P[10] = {1};
      for (u32_t i = 0; i < f; i++) {
        unsigned __int128 carry = 0;
        for (u64_t& d : P) {
          carry += (unsigned __int128)d * s.primes[i];
          d = (u64_t)carry & (((u64_t)1 << 48) - 1);
          carry >>= 48;
        }
      }
      for (u32_t d = 0; d < f; d++) EXPECT_EQ(s.modulus_digits[d], P[d]) << d;
      EXPECT_EQ(P[f], 0u);
      EXPECT_NEAR(s.modulus_scale, std::ldexp(1.0, 48) / (double)P[f - 1], 1e-9 * s.modulus_scale);
    }
  }
}

// P > 2N*2^(48(f-1)) for N = m*2^k, with P multiplied out from the primes:
// floor(P / 2^(48(f-1))) >= 2N (P is odd, so it never equals the bound).
bool recombines_exactly(const C17_PrimeSet& s, u32_t k) {
  std::vector<u32_t> P(16, 0);
  P[0] = 1;
  for (u32_t i = 0; i < s.f; i++) {
    u64_t carry = 0;
    for (u32_t& w : P) {
      const unsigned __int128 t = (unsigned __int128)w * s.primes[i] + carry;
      w = (u32_t)t;
      carry = (u64_t)(t >> 32);
    }
  }
  const u32_t shift = 48 * (s.f - 1);
  unsigned __int128 top = 0;  // P >> shift: below 2^48
  for (u32_t b = 0; b < 64; b++) {
    const u32_t bit = shift + b;
    if (bit / 32 < P.size() && ((P[bit / 32] >> (bit % 32)) & 1)) top |= (unsigned __int128)1 << b;
  }
  return top >= (unsigned __int128)((u64_t)s.m << k) * 2;
}

std::string named(const NTT_TuningEntry& e) {
  return "(" + std::to_string(e.f) + "," + std::to_string(e.m) + "," + std::to_string(e.k) + ")";
}

TEST(C17Tuning, VectorsRiseInCapacityAndEveryEntryRecombinesExactly) {
  struct Case {
    const NTT_TuningList* v;
    upL_t count;
    NTT_TuningEntry first, last;
  } cases[] = {{&C17_tuning_A, 123, {6, 1, 11}, {6, 5, 26}}, {&C17_tuning_B, 302, {6, 1, 11}, {6, 5, 39}}};
  for (const Case& c : cases) {
    ASSERT_EQ(c.v->count, c.count);
    EXPECT_EQ(named(c.v->entries[0]), named(c.first));
    EXPECT_EQ(named(c.v->entries[c.count - 1]), named(c.last));
    for (upL_t i = 0; i < c.count; i++) {
      const NTT_TuningEntry& e = c.v->entries[i];
      SCOPED_TRACE(named(e));
      ASSERT_TRUE(e.f >= 6 && e.f <= 9 && (e.m == 1 || e.m == 3 || e.m == 5 || e.m == 7));
      EXPECT_FALSE(e.m == 7 && e.f < 8);
      EXPECT_EQ(vst_capacity(e.f, e.m, e.k), (u64_t)24 * (e.f - 1) * ((u64_t)e.m << e.k));
      if (i > 0) {
        const NTT_TuningEntry& d = c.v->entries[i - 1];
        EXPECT_GT(vst_capacity(e.f, e.m, e.k), vst_capacity(d.f, d.m, d.k));
      }
      const C17_PrimeSet& s = *c17_prime_set(e.f, e.m);
      EXPECT_LE(e.k, s.kmax);
      EXPECT_TRUE(recombines_exactly(s, e.k));
    }
  }
  EXPECT_EQ(vst_capacity(6, 5, 39), 329853488332800u);
  // The bound is tight where it matters: entry (6, 1) fails it at 2^43 points.
  EXPECT_TRUE(recombines_exactly(*c17_prime_set(6, 1), 42));
  EXPECT_FALSE(recombines_exactly(*c17_prime_set(6, 1), 43));
}

// B is the rule-made secondary vector of VST, entry for entry.
TEST(C17Tuning, SecondVectorIsVstsSecondary) {
  ASSERT_EQ(C17_tuning_B.count, VST_tuning_secondary.count);
  for (upL_t i = 0; i < C17_tuning_B.count; i++)
    EXPECT_EQ(named(C17_tuning_B.entries[i]), named(VST_tuning_secondary.entries[i])) << i;
}

// The choice is the first entry that holds the product, of A, else of B:
// every entry of both is served by its own capacity, so every size up to the
// vectors' last capacity is served and none above it; the half of a CRT
// product is one level shorter, from the first entry whose half keeps four
// row levels; the multipliers' limit is 9*2^46 bits.
TEST(C17Tuning, ChoiceIsTheFirstEntryThatHoldsTheProduct) {
  const struct {
    u64_t bits;
    NTT_TuningEntry want;
  } cases[] = {{1, {6, 1, 11}},
               {245760, {6, 1, 11}},
               {245761, {7, 1, 11}},
               {294913, {8, 1, 11}},
               {vst_capacity(6, 5, 26), {6, 5, 26}},
               {vst_capacity(6, 5, 26) + 1, {9, 7, 25}},
               {329853488332800u, {6, 5, 39}}};
  for (const auto& c : cases) {
    const NTT_Parameters p = C17_parameters(c.bits);
    EXPECT_EQ(named({(u8_t)p.f, (u8_t)p.m, (u8_t)p.k}), named(c.want)) << c.bits;
    EXPECT_EQ(p.capacity, vst_capacity(p.f, p.m, p.k));
  }
  const NTT_TuningEntry& lastA = C17_tuning_A.entries[C17_tuning_A.count - 1];
  const u64_t endA = vst_capacity(lastA.f, lastA.m, lastA.k);
  for (const NTT_TuningList* v : {&C17_tuning_A, &C17_tuning_B})
    for (upL_t i = 0; i < v->count; i++) {
      const NTT_TuningEntry& e = v->entries[i];
      const u64_t cap = vst_capacity(e.f, e.m, e.k);
      if (v == &C17_tuning_B && cap <= endA) continue;  // A serves these
      const NTT_Parameters p = C17_parameters(cap);
      EXPECT_EQ(named({(u8_t)p.f, (u8_t)p.m, (u8_t)p.k}), named(e)) << i;
    }

  EXPECT_EQ(C17_global_limit, 329853488332800u);
  EXPECT_EQ(C17_Engine::limit_bits(), 633318697598976u);
  const C17_TableEntry* entries = C17_global_entries();
  for (u64_t bits = 64; bits <= C17_global_limit; bits = bits * 9 / 8 + 64) {
    SCOPED_TRACE(bits);
    const NTT_Parameters p = C17_parameters(bits);
    EXPECT_GE(p.capacity, bits);
    NTT_Parameters h;
    ASSERT_TRUE(C17_crt_parameters(h, bits));
    EXPECT_GE((u32_t)h.k, C17_row_shift((u32_t)h.m) + 4);
    if ((u32_t)p.k >= C17_row_shift((u32_t)p.m) + 5) {
      EXPECT_EQ(named({(u8_t)h.f, (u8_t)h.m, (u8_t)(h.k + 1)}), named({(u8_t)p.f, (u8_t)p.m, (u8_t)p.k}));
    } else {
      EXPECT_GT(2 * h.capacity, p.capacity);  // a later entry's half
    }
    EXPECT_EQ(h.capacity, vst_capacity(h.f, h.m, h.k));
    EXPECT_GE(2 * h.capacity, bits);
    // The half's weighted transform reads the root of the full length.
    const C17_TableEntry& x = entries[c17_entry_index(h.f, h.m)];
    EXPECT_LE((u32_t)h.k + 1, x.kmax);
    EXPECT_NE(x.depth_b, 0u);
  }
  NTT_Parameters h;
  EXPECT_NO_THROW(C17_parameters(C17_global_limit));
  EXPECT_TRUE(C17_crt_parameters(h, C17_global_limit));
  EXPECT_FALSE(C17_crt_parameters(h, C17_global_limit + 1));
  for (u64_t bits : {C17_global_limit + 1, C17_LIMIT_BITS, ~(u64_t)0}) {
    kzp_test::ScopedCapture quiet;
    try {
      C17_parameters(bits);
      ADD_FAILURE() << bits;
    } catch (const kz_exception& e) {
      EXPECT_EQ(e.code, -4) << bits;
    }
  }
}

TEST(C17Tables, SizeFunctions) {
  const u32_t logs[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 3}, {8, 3}, {9, 4}, {1u << 31, 31}};
  for (const auto& l : logs) EXPECT_EQ(C17_ceil_log2(l[0]), l[1]) << l[0];
}

}  // namespace
