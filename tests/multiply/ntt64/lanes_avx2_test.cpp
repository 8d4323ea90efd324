// The vector residue arithmetic against the portable one, lane by lane.
#include <gtest/gtest.h>
#include <cstdlib>
#include "multiply/ntt64/n64_lanes_avx2.h"
#include "multiply/ntt64/n64_residue.h"
#include "n64_fixture.h"
#include "n64_naive.h"

using namespace kzp;
using namespace n64test;

namespace {

// Aligned to 32 bytes so that get and set can use the aligned AVX2 load and store; the four words
// are the four lanes that every check compares one by one.
struct alignas(32) Vec {
  u64_t l[4];
  __m256i get() const { return _mm256_load_si256((const __m256i*)l); }
  void set(__m256i v) { _mm256_store_si256((__m256i*)l, v); }
};

// Swaps the 32-bit halves of a word, e.g. 0x0000000100000002 becomes 0x0000000200000001; the
// vector routines take each twiddle and its companion a second time in this swapped form.
u64_t sw(u64_t x) { return (x << 32) | (x >> 32); }

// For every f from 3 to 9, odd m from 1 to 7 and every prime of the entry, 64 rounds of four
// random lanes each run every vector operation and compare it with the scalar operation on the
// same prime.
TEST(N64Lanes, VectorOperationsMatchThePortableOnes) {
  Rng rng(41);
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      BuiltEntry be(f, m, 7);
      for (u32_t j = 0; j < f; j++) {
        const N64_PrimeBlock* b = be.entry->prime_block(j);
        // The scalar residue product takes the first reciprocal words explicitly, while the vector
        // one reads them from the lanes object built from the same header.
        u64_t p = b->p, rlo = b->header.recip_lo[0], rhi = b->header.recip_hi[0];
        N64_Lanes k(b->header);
        for (int round = 0; round < 64; round++) {
          Vec t, w, x, y, c, out;
          for (int i = 0; i < 4; i++) {
            // edge values in the first rounds
            t.l[i] = round == 0 ? (i == 0 ? 0 : i == 1 ? ~0ull : i == 2 ? 2 * p - 1 : p) : rng.next();
            // Round 0 puts the edge values 0, all ones, 2p - 1 and p into t; round 1 puts 0, p - 1
            // and 1 into w.
            w.l[i] = round == 1 ? (i == 0 ? 0 : i == 1 ? p - 1 : 1) : rng.below(p);
            x.l[i] = rng.below(p);
            // y lies below 2p, the range that the lazy reduction and the inverse butterfly's first
            // input accept.
            y.l[i] = rng.below(2 * p);
            // The companion comes from the scalar helper, so the n64v_companion check below tests
            // the vector form against it.
            c.l[i] = companion(w.l[i], p);
          }
          Vec w_sw, c_sw;
          for (int i = 0; i < 4; i++) w_sw.l[i] = sw(w.l[i]), c_sw.l[i] = sw(c.l[i]);
          out.set(n64v_twiddle_mul(t.get(), w.get(), w_sw.get(), c.get(), c_sw.get(), k));
          for (int i = 0; i < 4; i++) ASSERT_EQ(out.l[i], twiddle_mul(t.l[i], w.l[i], c.l[i], p));
          out.set(n64v_companion(w.get(), k));
          for (int i = 0; i < 4; i++) ASSERT_EQ(out.l[i], c.l[i]);
          out.set(n64v_mulhi(t.get(), w.get(), w_sw.get()));
          for (int i = 0; i < 4; i++) ASSERT_EQ(out.l[i], n64_mulhi(t.l[i], w.l[i]));
          out.set(n64v_mul_residues(x.get(), t.get(), k));
          for (int i = 0; i < 4; i++) ASSERT_EQ(out.l[i], n64_mul_residues(x.l[i], t.l[i], rlo, rhi, p));
          // Montgomery product: below 2p and congruent to t*w/2^64 (checked as
          // r*2^64 = t*w mod p in 128-bit arithmetic); t = 0 and w = 0 give 0.
          out.set(n64v_redc_mul(t.get(), w.get(), k));
          for (int i = 0; i < 4; i++) {
            ASSERT_LT(out.l[i], 2 * p);
            // The shift by 64 is done in 128 bits and reduced mod p, so r * 2^64 mod p is exact
            // and is compared with t * w mod p.
            unsigned __int128 lhs = ((unsigned __int128)(out.l[i] % p) << 64) % p;
            ASSERT_EQ((u64_t)lhs, (u64_t)((unsigned __int128)t.l[i] * w.l[i] % p));
          }
          out.set(n64v_add_mod(x.get(), w.get(), k));
          for (int i = 0; i < 4; i++) ASSERT_EQ(out.l[i], n64_add_mod(x.l[i], w.l[i], p));
          out.set(n64v_sub_mod(x.get(), w.get(), k));
          for (int i = 0; i < 4; i++) ASSERT_EQ(out.l[i], n64_sub_mod(x.l[i], w.l[i], p));
          out.set(n64v_reduce_lazy(y.get(), k));
          for (int i = 0; i < 4; i++) ASSERT_EQ(out.l[i], n64_reduce_lazy(y.l[i], p));
          // butterflies
          __m256i a = x.get(), bb = w.get();
          n64v_fwd_butterfly(a, bb, w.get(), w_sw.get(), c.get(), c_sw.get(), k);
          Vec ra, rb;
          ra.set(a), rb.set(bb);
          for (int i = 0; i < 4; i++) {
            u64_t u = x.l[i], v = w.l[i];
            n64_fwd_butterfly(u, v, w.l[i], c.l[i], p);
            ASSERT_EQ(ra.l[i], u);
            ASSERT_EQ(rb.l[i], v);
          }
          // The inverse butterfly starts from y and t, and the scalar one is given the same pair
          // lane by lane.
          a = y.get(), bb = t.get();
          n64v_inv_butterfly(a, bb, w.get(), w_sw.get(), c.get(), c_sw.get(), k);
          ra.set(a), rb.set(bb);
          for (int i = 0; i < 4; i++) {
            u64_t u = y.l[i], v = t.l[i];
            n64_inv_butterfly(u, v, w.l[i], c.l[i], p);
            ASSERT_EQ(ra.l[i], u);
            ASSERT_EQ(rb.l[i], v);
          }
        }
      }
    }
}

}  // namespace
