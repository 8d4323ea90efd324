// The output stage's scale and recombination against GMP: point values drawn
// within P/2 of zero (P the product of the entry's primes), their residues
// times m*2^k as the inverse leaves them, lazy; scale_row and crt must give
// back the value in f digits 48 bits apart, digits 0 .. f-2 within
// 2^47 + 2^5 of zero, and a redundancy word that is the OR of the top
// digits' magnitudes. AVX2 and portable give the same words.
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/multiply/c17/packed_block.h"

namespace {

using namespace kzp;
using c17test::Aligned;
using c17test::Entry;
using c17test::prime_of;

struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  ~Mpz() { mpz_clear(v); }
};

u64_t mod_u64(const mpz_t x, u64_t p) {
  Mpz r;
  mpz_set_ui(r.v, 0);
  mpz_import(r.v, 1, -1, 8, 0, 0, &p);
  mpz_mod(r.v, x, r.v);  // nonnegative
  u64_t out = 0;
  mpz_export(&out, nullptr, -1, 8, 0, 0, r.v);
  return out;
}

struct Shape {
  u32_t f, m, k;
};
const Shape shapes[] = {{4, 1, 9}, {5, 3, 12}, {6, 5, 7}, {7, 7, 10}, {8, 1, 20}, {9, 5, 11}};

enum Kind { RANDOM, NEAR_QUARTER, SMALL, ZERO, MINUS_ONE };
const char* const kind_names[] = {"random", "near P/4", "small", "zero", "minus one"};

TEST(C17Crt, RowsRecombineToTheValuesModuloP) {
  for (const Shape& s : shapes) {
    for (int portable = 0; portable < 2; portable++) {
      Entry E(s.f, s.m, 3, 7, portable != 0);
      const C17_TableEntry& e = E.e;
      const C17_TableKernels& K = portable ? c17_table_kernels_portable() : c17_table_kernels_avx2();
      const u64_t R = e.points, f = s.f;
      Mpz P, half, N, x, t;
      mpz_set_ui(P.v, 1);
      for (u32_t i = 0; i < f; i++) {
        u64_t p = prime_of(e, i);
        mpz_import(t.v, 1, -1, 8, 0, 0, &p);
        mpz_mul(P.v, P.v, t.v);
      }
      mpz_fdiv_q_2exp(half.v, P.v, 1);
      mpz_set_ui(N.v, s.m);
      mpz_mul_2exp(N.v, N.v, s.k);
      gmp_randstate_t rs;
      gmp_randinit_default(rs);
      gmp_randseed_ui(rs, f * 10 + s.m);
      std::mt19937_64 rng(f);
      for (int kind = RANDOM; kind <= MINUS_ONE; kind++) {
        SCOPED_TRACE(testing::Message() << K.name << " f " << f << " m " << s.m << " " << kind_names[kind]);
        std::vector<Mpz> vals(R);
        Aligned row(4 * e.padded_vectors_all);
        for (u64_t n = 0; n < R; n++) {
          mpz_t& v = vals[n].v;
          switch (kind) {
            case RANDOM: mpz_urandomm(v, rs, P.v), mpz_sub(v, v, half.v); break;
            case NEAR_QUARTER:  // +-P/4: the transforms keep their values a factor 2 below P/2
              mpz_fdiv_q_2exp(v, P.v, 2), mpz_sub_ui(v, v, rng() % 1000);
              if (n & 1) mpz_neg(v, v);
              break;
            case SMALL: mpz_set_si(v, (long)(rng() % 2001) - 1000); break;
            case ZERO: mpz_set_ui(v, 0); break;
            case MINUS_ONE: mpz_set_si(v, -1); break;
          }
          mpz_mul(t.v, v, N.v);
          for (u32_t i = 0; i < f; i++) {
            const u64_t p = prime_of(e, i);
            // lazy: anywhere in (-8p, 8p)
            const s64_t lazy = (s64_t)mod_u64(t.v, p) + ((s64_t)(rng() % 15) - 7) * (s64_t)p;
            row.p[4 * i * e.padded_vectors + n] = (u64_t)lazy;
          }
        }
        K.scale_row(&e, s.k, row.p);
        std::vector<s64_t> planes(f * R);
        const u64_t red = K.crt[f - 4](&e, row.p, planes.data());
        u64_t want_red = 0;
        for (u64_t n = 0; n < R; n++) {
          mpz_set_si(x.v, planes[(f - 1) * R + n]);
          for (u32_t j = f - 1; j-- > 0;) {
            const s64_t d = planes[j * R + n];
            ASSERT_LE(d < 0 ? -d : d, ((s64_t)1 << 47) + 32) << "digit " << j << " point " << n;
            mpz_mul_2exp(x.v, x.v, 48);
            if (d >= 0) mpz_add_ui(x.v, x.v, (unsigned long)d); else mpz_sub_ui(x.v, x.v, (unsigned long)-d);
          }
          ASSERT_EQ(mpz_cmp(x.v, vals[n].v), 0) << "point " << n;
          const s64_t top = planes[(f - 1) * R + n];
          want_red |= (u64_t)(top ^ (top >> 63));
        }
        EXPECT_EQ(red, want_red);
        if (kind == ZERO || kind == MINUS_ONE || kind == SMALL) {
          EXPECT_EQ(red, 0u);
        }
      }
      gmp_randclear(rs);
    }
  }
}

}  // namespace
