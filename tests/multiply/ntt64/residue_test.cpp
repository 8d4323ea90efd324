// Residue arithmetic against shift-and-add products and long-division companions.
#include <gtest/gtest.h>
#include "multiply/ntt64/n64_residue.h"
#include "platform/word_mul.h"
#include "n64_naive.h"

using namespace kzp;
using namespace n64test;

namespace {

// Per-prime constants: p, the low reciprocal word and rhi = floor((2^64 − 1)/p).
struct Consts {
  u64_t p, rlo, rhi;
  explicit Consts(u64_t prime) : p(prime), rlo(n64_recip_lo(prime)), rhi(~0ull / prime) {}
};

TEST(N64Residue, EveryPrimeHasTheFormTheReductionNeeds) {
  std::vector<u64_t> primes = all_primes();
  EXPECT_EQ(primes.size(), 46u);
  for (u64_t p : primes) {
    EXPECT_EQ(p & 0xffffffffu, 1u) << p;
    EXPECT_GT(p, 1ull << 62);
    EXPECT_LT(p, 1ull << 63);
    u64_t rhi = ~0ull / p;
    // Because 2^62 < p < 2^63, 2^64/p lies between 2 and 4, so rhi is 2 or 3.
    EXPECT_TRUE(rhi == 2 || rhi == 3);
    // Fermat witnesses of a few bases (GMP checks primality in vesk)
    for (u64_t a : std::vector<u64_t>{2, 3, 5, 7}) EXPECT_EQ(pow_mod(a, p - 1, p), 1u) << p;
  }
}

TEST(N64Residue, ProductsAndCompanionsMatchTheReference) {
  Rng rng;
  int rounds = sizeof(void*) == 4 ? 20 : 400;
  for (u64_t p : test_primes()) {
    Consts k(p);
    // edge values first, then random ones
    std::vector<u64_t> xs = {0, 1, 2, p - 1, p - 2, (p - 1) / 2};
    for (int i = 0; i < rounds; i++) xs.push_back(rng.below(p));
    for (u64_t x : xs) {
      u64_t c = n64_companion(x, k.rlo, k.rhi, p);
      ASSERT_EQ(c, companion(x, p)) << p << " " << x;
      // any 64-bit t, including the largest ones
      for (u64_t t : std::vector<u64_t>{0, 1, 2 * p - 1, ~0ull, rng.next(), rng.below(2 * p)}) {
        // The twiddle product may be lazy, below 2p, and must be congruent to t·x for any 64-bit
        // t, ~0 included.
        u64_t r = twiddle_mul(t, x, c, p);
        ASSERT_LT(r, 2 * p);
        ASSERT_EQ(r % p, mul_mod(t % p, x, p)) << p << " " << t << " " << x;
        // n64_mul_shoup must give the fully reduced form of the same product.
        ASSERT_EQ(n64_mul_shoup(t, x, c, p), r % p);
      }
      u64_t y = rng.next();
      // y is any 64-bit word, not reduced below p; the result is lazy, below 2p.
      u64_t z = n64_mul_residues(x, y, k.rlo, k.rhi, p);
      ASSERT_LT(z, 2 * p);
      ASSERT_EQ(z % p, mul_mod(x, y % p, p));
      u64_t hi = n64_mulhi(x, y);
      u64_t expect_hi;
      mul_wide(x, y, expect_hi);
      ASSERT_EQ(hi, expect_hi);
    }
    // These equal floor(x·2^64/p) for x = 0, 1 and p − 1; the last is 2^64 − rhi − 1 as a wrapped
    // 64-bit value.
    EXPECT_EQ(n64_companion(0, k.rlo, k.rhi, p), 0u);
    EXPECT_EQ(n64_companion(1, k.rlo, k.rhi, p), k.rhi);
    EXPECT_EQ(n64_companion(p - 1, k.rlo, k.rhi, p), 0 - k.rhi - 1);
    // (p − 1)² ≡ 1, returned in its lazy form p + 1.
    EXPECT_EQ(n64_mul_residues(p - 1, p - 1, k.rlo, k.rhi, p), p + 1);
    // w = 1: t or t - p
    u64_t t = 2 * p - 1;
    // t = 2p − 1 times 1 leaves t or t − p, both ≡ p − 1.
    EXPECT_EQ(twiddle_mul(t, 1, k.rhi, p) % p, t - p);
  }
}

TEST(N64Residue, SumsDifferencesAndButterflies) {
  Rng rng(7);
  for (u64_t p : test_primes()) {
    Consts k(p);
    u64_t a = rng.below(p);
    EXPECT_EQ(n64_add_mod(a, p - a, p), 0u);
    EXPECT_EQ(n64_sub_mod(a, a, p), 0u);
    EXPECT_EQ(n64_reduce_lazy(2 * p - 1, p), p - 1);
    // the listed corner cases
    u64_t x = p - 1, y = p - 1;
    // Sum 2p − 2 ≡ p − 2, difference 0.
    n64_fwd_butterfly(x, y, p);
    EXPECT_EQ(x, p - 2);
    EXPECT_EQ(y, 0u);
    x = p - 1, y = p - 1;
    u64_t w = rng.below(p), wc = companion(w, p);
    n64_fwd_butterfly(x, y, w, wc, p);
    EXPECT_EQ(x, p - 2);
    EXPECT_EQ(y, 0u);
    // 0 + (p − 1) = p − 1 and 0 − (p − 1) ≡ 1.
    x = 0, y = p - 1;
    n64_fwd_butterfly(x, y, p);
    EXPECT_EQ(x, p - 1);
    EXPECT_EQ(y, 1u);
    x = 2 * p - 1, y = 2 * p - 1;
    // Lazy inputs 2p − 1 give the lazy outputs 2p − 2 and p.
    n64_inv_butterfly(x, y, p);
    EXPECT_EQ(x, 2 * p - 2);
    EXPECT_EQ(y, p);
    // forward then inverse with the inverse twiddle: 2x and 2y
    for (int i = 0; i < 50; i++) {
      u64_t x0 = rng.below(p), y0 = rng.below(p);
      // v is nonzero so its inverse exists; v^(p − 2) is that inverse by Fermat.
      u64_t v = rng.below(p - 1) + 1, iv = pow_mod(v, p - 2, p);
      x = x0, y = y0;
      n64_fwd_butterfly(x, y, v, companion(v, p), p);
      ASSERT_EQ(x, add_mod(x0, y0, p));
      ASSERT_EQ(y, mul_mod(add_mod(x0, p - y0, p), v, p));
      n64_inv_butterfly(x, y, iv, companion(iv, p), p);
      ASSERT_LT(x, 2 * p);
      ASSERT_LT(y, 2 * p);
      // The inverse butterfly undoes the twiddle and forms sum and difference: (x0 + y0) ± (x0 −
      // y0) gives 2x0 and 2y0.
      ASSERT_EQ(x % p, add_mod(x0, x0, p));
      ASSERT_EQ(y % p, add_mod(y0, y0, p));
    }
  }
}

}  // namespace
