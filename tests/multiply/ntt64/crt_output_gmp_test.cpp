// CRT output kernels against an exact recombination with GMP for every prime set:
// random residues and worst-case residues (p - 1, and p - 1 with zeros).
#include <gmp.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_crt_output.h"
#include "n64_naive.h"

using namespace kzp;
using namespace n64test;

namespace {

// Imports one 64-bit word as a nonnegative integer, since mpz_set_ui takes an unsigned long, which
// may be only 32 bits.
void set_u64(mpz_t z, u64_t v) { mpz_import(z, 1, -1, 8, 0, 0, &v); }

// The limbs of V (two's complement, f limbs) as a signed integer.
void from_limbs(mpz_t z, const u64_t* limbs, u32_t f) {
  // Limbs come least significant first. A set sign bit in the top limb subtracts 2^(64f), so f = 3
  // limbs of all ones give -1.
  mpz_import(z, f, -1, 8, 0, 0, limbs);
  if ((s64_t)limbs[f - 1] < 0) {
    mpz_t w;
    mpz_init(w);
    mpz_ui_pow_ui(w, 2, 64 * f);
    mpz_sub(z, z, w);
    mpz_clear(w);
  }
}

TEST(N64CrtOutputGmp, ExactRecombinationForEverySet) {
  Rng rng(31);
  mpz_t P, half, margin, X, t, V, got, top;
  mpz_inits(P, half, margin, X, t, V, got, top, nullptr);
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      SCOPED_TRACE(testing::Message() << "f=" << f << " m=" << m);
      const N64_PrimeSet* s = n64_prime_set(f, m);
      N64_TableEntry e;
      std::memset(&e, 0, sizeof(e));
      e.init(s, 0, 0);
      u64_t R = e.row_points, stride = e.row_stride * 4;
      u64_t* res = (u64_t*)std::aligned_alloc(32, f * stride * 8);
      u64_t* out = (u64_t*)std::aligned_alloc(32, f * R * 8);
      u64_t* out2 = (u64_t*)std::aligned_alloc(32, f * R * 8);
      mpz_set_ui(P, 1);
      // P is the product of the set's f primes.
      for (u32_t r = 0; r < f; r++) set_u64(t, s->primes[r]), mpz_mul(P, P, t);
      mpz_fdiv_q_2exp(half, P, 1);
      // half = floor(P/2) bounds the signed range. margin = floor(P/2^14) marks the band near ±P/2
      // whose points are not checked.
      mpz_fdiv_q_2exp(margin, P, 14);
      for (int kind = 0; kind < 3; kind++) {
        for (u32_t r = 0; r < f; r++)
          for (u64_t n = 0; n < R; n++) {
            u64_t p = s->primes[r];
            // kind 0 draws random residues, kind 1 uses p - 1 everywhere, and kind 2 alternates p
            // - 1 and 0 by the parity of n + r.
            res[r * stride + n] = kind == 0 ? rng.below(p) : kind == 1 ? p - 1 : (n + r) % 2 ? p - 1 : 0;
          }
        u64_t tops[2] = {n64_crt_kernel_of(n64_kernels_portable(), f)(&e, n64_crt_constants(&e), res, out),
                         n64_crt_kernel_of(n64_kernels_avx2(), f)(&e, n64_crt_constants(&e), res, out2)};
        // Both instances must write the same limbs byte for byte.
        ASSERT_EQ(0, std::memcmp(out, out2, f * R * 8));
        u64_t want_top = 0;
        bool skipped = false;
        for (u64_t n = 0; n < R; n++) {
          // V: the representative of sum x_r e_r modulo P nearest to zero
          mpz_set_ui(X, 0);
          for (u32_t r = 0; r < f; r++) {
            // Basis vector r is f limbs. X is the sum of basis_r times residue r; V is then
            // reduced mod P and moved into (-P/2, P/2].
            mpz_import(t, f, -1, 8, 0, 0, s->basis + r * f);
            set_u64(V, res[r * stride + n]);
            mpz_addmul(X, t, V);
          }
          mpz_fdiv_r(V, X, P);
          if (mpz_cmp(V, half) > 0) mpz_sub(V, V, P);
          mpz_abs(t, V);
          mpz_sub(t, half, t);
          if (mpz_cmp(t, margin) < 0) {  // at the edge either representative is right
            // One skipped point also drops the row-top check for the whole row, because that
            // point's top depends on which representative the kernel picked.
            skipped = true;
            continue;
          }
          u64_t limbs[9];
          // Limb l of point n sits at out[l * R + n].
          for (u32_t l = 0; l < f; l++) limbs[l] = out[l * R + n];
          from_limbs(got, limbs, f);
          ASSERT_EQ(0, mpz_cmp(got, V)) << "point " << n << " kind " << kind;
          // the row top: V >> 64(f-1), or (-V - 1) >> 64(f-1)
          if (mpz_sgn(V) < 0)
            mpz_neg(top, V), mpz_sub_ui(top, top, 1);
          else
            mpz_set(top, V);
          // For negative V, -V - 1 equals ~V in two's complement, so the shift gives the
          // complemented top limb; want_top ORs these over all points.
          mpz_fdiv_q_2exp(top, top, 64 * (f - 1));
          want_top |= mpz_get_ui(top);
        }
        if (!skipped) {
          EXPECT_EQ(tops[0], want_top);
          EXPECT_EQ(tops[1], want_top);
        }
      }
      std::free(res);
      std::free(out);
      std::free(out2);
    }
  mpz_clears(P, half, margin, X, t, V, got, top, nullptr);
}

}  // namespace
