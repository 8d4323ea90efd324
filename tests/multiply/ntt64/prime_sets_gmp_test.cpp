// The prime sets checked with GMP: primality, forms, root orders, CRT constants.
#include <gmp.h>
#include <mpfr.h>
#include <gtest/gtest.h>
#include <set>
#include "multiply/ntt64/n64_prime_sets.h"

using namespace kzp;

namespace {

// Imports one 64-bit word in native byte order (count 1, word size 8, endian 0, no nails) into z.
void set_u64(mpz_t z, u64_t v) { mpz_import(z, 1, -1, 8, 0, 0, &v); }
// Imports n 64-bit words with the least significant word first (order −1), matching how the prime
// sets store multiword constants.
void set_words(mpz_t z, const u64_t* w, int n) { mpz_import(z, n, -1, 8, 0, 0, w); }

TEST(N64PrimeSets, PrimesRootsAndCrtConstants) {
  mpz_t p, a, e, P, Q, t;
  mpz_inits(p, a, e, P, Q, t, nullptr);
  std::set<u64_t> distinct;
  // Covers the 28 sets, f from 3 to 9 and odd m from 1 to 7.
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      SCOPED_TRACE(testing::Message() << "f=" << f << " m=" << m);
      const N64_PrimeSet* s = n64_prime_set(f, m);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->f, f);
      EXPECT_EQ(s->m, m);
      mpz_set_ui(P, 1);
      for (u32_t i = 0; i < f; i++) {
        u64_t pi = s->primes[i];
        distinct.insert(pi);
        set_u64(p, pi);
        EXPECT_GT(mpz_probab_prime_p(p, 40), 0) << pi;
        EXPECT_GT(pi, 1ull << 62);
        EXPECT_LT(pi, 1ull << 63);
        // Low 32 bits equal to 1 and p − 1 divisible by 2^50 are the forms checked here for every
        // prime.
        EXPECT_EQ(pi & 0xffffffffu, 1u);
        EXPECT_GE(__builtin_ctzll(pi - 1), 50);
        // exact order m*2^kmax: w^N = 1, w^(N/2) != 1, w^(N/m) != 1
        u64_t N = (u64_t)m << s->kmax;
        set_u64(a, s->roots[i]);
        set_u64(e, N);
        // The order of the root divides N, so it is exactly N unless it divides N/q for a prime q
        // of N; those primes are 2 and m (1, 3, 5 or 7), hence the two "not 1" checks.
        mpz_powm(t, a, e, p);
        EXPECT_EQ(mpz_cmp_ui(t, 1), 0);
        set_u64(e, N / 2);
        mpz_powm(t, a, e, p);
        EXPECT_NE(mpz_cmp_ui(t, 1), 0);
        if (m > 1) {
          set_u64(e, N / m);
          mpz_powm(t, a, e, p);
          EXPECT_NE(mpz_cmp_ui(t, 1), 0);
        }
        // The stored value must be the inverse of 2m modulo p.
        set_u64(t, s->inv_2m[i]);
        mpz_mul_ui(t, t, 2 * m);
        mpz_mod(t, t, p);
        EXPECT_EQ(mpz_cmp_ui(t, 1), 0);
        mpz_mul(P, P, p);
      }
      set_words(Q, s->product, f);
      EXPECT_EQ(mpz_cmp(P, Q), 0);
      // e_i = 1 mod p_i, 0 mod the others, below P
      for (u32_t i = 0; i < f; i++) {
        // Row i of the basis is f words, the CRT idempotent for prime i.
        set_words(a, s->basis + i * f, f);
        EXPECT_LT(mpz_cmp(a, P), 0);
        for (u32_t j = 0; j < f; j++) {
          set_u64(p, s->primes[j]);
          mpz_mod(t, a, p);
          EXPECT_EQ(mpz_cmp_ui(t, i == j ? 1 : 0), 0) << i << " " << j;
        }
      }
      // scale = 2^(64f)/P to nearest
      mpfr_t r;
      mpfr_init2(r, 53);
      mpz_set_ui(t, 1);
      mpz_mul_2exp(t, t, 64 * f);
      mpq_t q;
      mpq_init(q);
      mpq_set_num(q, t);
      mpq_set_den(q, P);
      mpq_canonicalize(q);
      // The rational is rounded once to 53 bits, so the double matches 2^(64f)/P to nearest
      // without double rounding.
      mpfr_set_q(r, q, MPFR_RNDN);
      EXPECT_EQ(mpfr_get_d(r, MPFR_RNDN), s->scale);
      mpq_clear(q);
      mpfr_clear(r);
    }
  // Sets share primes: 28 sets use only 46 distinct ones.
  EXPECT_EQ(distinct.size(), 46u);
  mpz_clears(p, a, e, P, Q, t, nullptr);
}

TEST(N64PrimeSets, ReciprocalOfEveryPrime) {
  mpz_t p, t;
  mpz_inits(p, t, nullptr);
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      const N64_PrimeSet* s = n64_prime_set(f, m);
      for (u32_t i = 0; i < f; i++) {
        set_u64(p, s->primes[i]);
        mpz_set_ui(t, 1);
        mpz_mul_2exp(t, t, 128);
        mpz_fdiv_q(t, t, p);
        // With 2^62 < p, floor(2^128/p) splits into a high word floor((2^64 − 1)/p) and the low
        // word n64_recip_lo; the high word is exact because odd p never divides 2^64.
        u64_t w[2] = {n64_recip_lo(s->primes[i]), ~0ull / s->primes[i]};
        mpz_t r;
        mpz_init(r);
        set_words(r, w, 2);
        EXPECT_EQ(mpz_cmp(r, t), 0);
        mpz_clear(r);
      }
    }
  mpz_clears(p, t, nullptr);
}

TEST(N64PrimeSets, LookupByAlgorithmIndex) {
  const N64_PrimeSet* const* all = ntt_prime_sets();
  // Only indices 48 to 75 are filled: 7 values of f times 4 of m, at 48 + (f − 3)·4 + m/2; f = 7,
  // m = 5 gives 66.
  for (int i = 0; i < 104; i++) EXPECT_EQ(all[i] != nullptr, i >= 48 && i < 76) << i;
  EXPECT_EQ(all[48 + (7 - 3) * 4 + 5 / 2], n64_prime_set(7, 5));
  EXPECT_EQ(n64_prime_set(2, 1), nullptr);
  EXPECT_EQ(n64_prime_set(3, 2), nullptr);
}

}  // namespace
