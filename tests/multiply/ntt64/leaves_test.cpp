// Column leaves and the radix split: against a naive column transform, against a
// level-by-level application of the twiddle rule with independently computed
// roots, and forward followed by inverse.
#include <gtest/gtest.h>
#include <cstdlib>
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_leaves.h"
#include "n64_fixture.h"
#include "n64_naive.h"

using namespace kzp;
using namespace n64test;

namespace {

// Computes (a - b) mod p as a + (p - b); both inputs are below p at every call here.
u64_t sub(u64_t a, u64_t b, u64_t p) { return add_mod(a, p - b, p); }

// Reverses the low bits of x, e.g. reverse(1, 3) = 4 and reverse(6, 3) = 3; the forward leaves
// leave frequency jj in this row.
u32_t reverse(u32_t x, u32_t bits) {
  u32_t r = 0;
  for (u32_t i = 0; i < bits; i++) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

// Rows of one prime in work-row layout: rows*s rows of C + 1 vectors.
struct Rows {
  // n is the row count and stride the words per row: C vectors of four points plus one spare
  // vector, which must stay untouched.
  u64_t n, stride;
  u64_t* v;
  // The byte count is 32 * rows * (C + 1), a multiple of the 32-byte alignment that aligned_alloc
  // requires.
  Rows(u64_t rows, u64_t C) : n(rows), stride(4 * (C + 1)), v((u64_t*)std::aligned_alloc(32, rows * 4 * (C + 1) * 8)) {}
  ~Rows() { std::free(v); }
  u64_t* row(u64_t r) const { return v + r * stride; }
};

// Holds one prime of an entry built at depth 7, with its point and vector counts per row, the
// longest length N and the root whose powers give every omega.
struct LeafSetup {
  BuiltEntry be;
  const N64_PrimeBlock* b;
  u64_t p, R, C, N, root;
  LeafSetup(u32_t f, u32_t m, u32_t j) : be(f, m, 7) {
    b = be.entry->prime_block(j);
    p = b->p;
    R = b->row_points;
    C = b->row_vectors;
    N = be.entry->longest;
    root = be.entry->set.get()->roots[j];
  }
  // omega(n) for n dividing N
  u64_t omega(u64_t n) const { return pow_mod(root, N / n, p); }
};

// The rule of every leaf, level by level, with twiddles from pow_mod.
void reference_leaf(const LeafSetup& S, std::vector<std::vector<u64_t>>& X, u32_t a, bool inv, bool points, u32_t L,
                    u64_t c) {
  u64_t p = S.p;
  // One level pairs rows g + j and g + j + h with h = 2^(a-1-l), e.g. a = 3 gives h = 4 at l = 0
  // and h = 1 at l = 2; forward subtracts and then twiddles, inverse twiddles first.
  auto level = [&](u32_t l) {
    u32_t h = 1u << (a - 1 - l);
    for (u32_t g = 0; g < (1u << a); g += 2 * h)
      for (u32_t j = 0; j < h; j++) {
        // The leaf is column c of a transform over 2^L rows, so pair j takes twiddle index i = c +
        // j * 2^(L-a), e.g. L = 5, a = 3, c = 5, j = 1 gives 9.
        u64_t i = c + ((u64_t)j << (L - a));
        auto& x = X[g + j];
        auto& y = X[g + j + h];
        // the twiddle of point k: root^(i*R + k) (point tables) or root^i (level tables)
        u64_t root = points ? S.omega(S.R << (L - l)) : S.omega(1ull << (L - l));
        // By Fermat, root^(p-2) is the inverse of root, since p is prime.
        if (inv) root = pow_mod(root, p - 2, p);
        // Point tables start at root^(i*R) and advance by root at each point k; level tables keep
        // root^i for the whole row.
        u64_t w = pow_mod(root, points ? i * S.R : i, p);
        for (u64_t k = 0; k < S.R; k++, w = points ? ref_mul(w, root, p) : w) {
          // Inputs are reduced first because inverse inputs may reach 2p - 1.
          u64_t u = x[k] % p, v = y[k] % p;
          if (!inv) {
            x[k] = add_mod(u, v, p);
            y[k] = ref_mul(sub(u, v, p), w, p);
          } else {
            v = ref_mul(v, w, p);
            x[k] = add_mod(u, v, p);
            y[k] = sub(u, v, p);
          }
        }
      }
  };
  if (!inv) {
    for (u32_t l = 0; l < a; l++) level(l);
  } else {
    // The inverse runs the levels from a - 1 down to 0, undoing the forward order.
    for (u32_t l = a; l-- > 0;) level(l);
  }
}

using LevelLeaf = void (*)(const N64_PrimeBlock*, u64_t*, u64_t, u32_t);
using OffsetLeaf = void (*)(const N64_PrimeBlock*, u64_t*, u64_t, u32_t, u64_t);

// kind 0 leaves take no offset; kinds 1 and 2 take the column offset c, and kind 2 also scales the
// twiddle by a power per point.
struct LeafCase {
  u32_t a;
  bool inv;
  int kind;  // 0 plain, 1 offset, 2 points
  LevelLeaf plain;
  OffsetLeaf offset;
};
// Twelve entries: radix 4 and 8, forward and inverse, in each of the three kinds.
const LeafCase LEAVES[] = {
    {2, false, 0, NTT64_fwd_r4, nullptr},    {2, false, 1, nullptr, NTT64_fwd_r4_tw},
    {3, false, 0, NTT64_fwd_r8, nullptr},    {3, false, 1, nullptr, NTT64_fwd_r8_tw},
    {2, true, 0, NTT64_inv_r4, nullptr},     {2, true, 1, nullptr, NTT64_inv_r4_tw},
    {3, true, 0, NTT64_inv_r8, nullptr},     {3, true, 1, nullptr, NTT64_inv_r8_tw},
    {2, false, 2, nullptr, NTT64_fwd_r4_pt}, {3, false, 2, nullptr, NTT64_fwd_r8_pt},
    {2, true, 2, nullptr, NTT64_inv_r4_pt},  {3, true, 2, nullptr, NTT64_inv_r8_pt},
};

// Only kind 0 uses the plain pointer; the other kinds use the offset one.
void run_leaf(const LeafCase& lc, const LeafSetup& S, u64_t* data, u64_t s, u32_t L, u64_t c) {
  if (lc.kind == 0)
    lc.plain(S.b, data, s, L);
  else
    lc.offset(S.b, data, s, L, c);
}

void check_leaves(u32_t f, u32_t m, u32_t j, Rng& rng) {
  LeafSetup S(f, m, j);
  SCOPED_TRACE(testing::Message() << "m=" << m << " p=" << S.p);
  u64_t p = S.p;
  for (const LeafCase& lc : LEAVES) {
    SCOPED_TRACE(testing::Message() << "a=" << lc.a << " inv=" << lc.inv << " kind=" << lc.kind);
    u32_t rows = 1u << lc.a;
    // L = a, c = 0 for the plain leaves; otherwise a deeper level and an offset,
    // the largest allowed among them
    struct P {
      u32_t L;
      u64_t c;
      u64_t s;
    } params[] = {{lc.a, 0, 1}, {lc.a + 3, lc.kind == 0 ? 0u : 5u, 2}, {lc.a + 2, lc.kind == 0 ? 0u : 3u, 1}};
    for (auto pr : params) {
      Rows data(rows * pr.s, S.C);
      std::vector<std::vector<u64_t>> X(rows, std::vector<u64_t>(S.R));
      for (u64_t r = 0; r < rows * pr.s; r++)
        for (u64_t k = 0; k < 4 * (S.C + 1); k++) data.row(r)[k] = 0xdead;
      for (u32_t r = 0; r < rows; r++)
        for (u64_t k = 0; k < S.R; k++) {
          // Every seventh point takes the top of the input range: p - 1 forward, 2p - 1 inverse.
          u64_t v = k % 7 == 3 ? (lc.inv ? 2 * p - 1 : p - 1) : rng.below(lc.inv ? 2 * p : p);
          X[r][k] = v;
          data.row(r * pr.s)[k] = v;
        }
      run_leaf(lc, S, data.v, pr.s, pr.L, pr.c);
      reference_leaf(S, X, lc.a, lc.inv, lc.kind == 2, pr.L, pr.c);
      for (u64_t r = 0; r < rows * pr.s; r++) {
        bool mine = r % pr.s == 0;
        for (u64_t k = 0; k < 4 * (S.C + 1); k++) {
          u64_t got = data.row(r)[k];
          if (!mine || k >= S.R) {
            ASSERT_EQ(got, 0xdeadu) << "row " << r << " point " << k;  // pads and foreign rows untouched
          } else {
            // Forward outputs must lie below p and inverse ones below 2p; both are compared with
            // the reference mod p.
            ASSERT_LT(got, lc.inv ? 2 * p : p);
            ASSERT_EQ(got % p, X[r / pr.s][k]) << "L=" << pr.L << " c=" << pr.c << " row " << r << " point " << k;
          }
        }
      }
    }
  }
  // with L = a and c = 0: the column transform in bit-reversed rows
  for (u32_t a = 2; a <= 3; a++) {
    u32_t rows = 1u << a;
    Rows data(rows, S.C);
    std::vector<std::vector<u64_t>> X(rows, std::vector<u64_t>(S.R));
    for (u32_t r = 0; r < rows; r++)
      for (u64_t k = 0; k < S.R; k++) data.row(r)[k] = X[r][k] = rng.below(p);
    Rows pts(rows, S.C);
    std::memcpy(pts.v, data.v, rows * pts.stride * 8);
    (a == 2 ? NTT64_fwd_r4 : NTT64_fwd_r8)(S.b, data.v, 1, a);
    (a == 2 ? NTT64_fwd_r4_pt : NTT64_fwd_r8_pt)(S.b, pts.v, 1, a, 0);
    // w has order rows and psi has order R * 2^a, so the point leaf's row gets Y times psi^(k*jj)
    // at point k.
    u64_t w = S.omega(rows), psi = S.omega(S.R << a);
    for (u32_t jj = 0; jj < rows; jj++)
      for (u64_t k = 0; k < S.R; k++) {
        u64_t Y = 0;
        for (u32_t r = 0; r < rows; r++) Y = add_mod(Y, ref_mul(X[r][k], pow_mod(w, r * jj, p), p), p);
        // With a = 3, frequency 1 is found in row 4.
        ASSERT_EQ(data.row(reverse(jj, a))[k], Y);
        ASSERT_EQ(pts.row(reverse(jj, a))[k], ref_mul(Y, pow_mod(psi, k * jj, p), p));
      }
  }
}

TEST(N64Leaves, EveryLeafFollowsTheTwiddleRule) {
  Rng rng(23);
  if (sizeof(void*) == 4) {
    check_leaves(3, 1, 0, rng);
    return;
  }
  for (u32_t m = 1; m <= 7; m += 2) check_leaves(4, m, m / 2, rng);
}

#if defined(TARNEX_X64)
// Both kernel sets run every radix, direction and kind on 16 rows with stride 2, L = 6 and offset
// 3, and must agree word for word, pads included.
TEST(N64Leaves, VectorFormsEqualThePortableOnes) {
  Rng rng(29);
  LeafSetup S(9, 5, 6);
  for (u32_t radix : {4u, 8u})
    for (bool inv : {false, true})
      for (int kind = 0; kind < 3; kind++) {
        Rows x(16, S.C), y(16, S.C);
        for (u64_t i = 0; i < 16 * x.stride; i++) x.v[i] = y.v[i] = rng.below(inv ? 2 * S.p : S.p);
        n64_kernels_avx2().leaf(radix, inv, kind, S.b, x.v, 2, 6, 3);
        n64_kernels_portable().leaf(radix, inv, kind, S.b, y.v, 2, 6, 3);
        ASSERT_EQ(std::memcmp(x.v, y.v, 16 * x.stride * 8), 0) << radix << inv << kind;
      }
}
#endif

// For each a from 2 up, the forward split must give the bit-reversed column DFT, and the inverse
// must then give rows times the input, below 2p.
TEST(N64RadixSplit, WholeColumnTransformsAndTheirInverse) {
  Rng rng(31);
  LeafSetup S(3, 3, 1);
  u64_t p = S.p;
  u32_t top = sizeof(void*) == 4 ? 4 : 7;
  for (u32_t a = 2; a <= top; a++) {
    SCOPED_TRACE(a);
    u32_t rows = 1u << a;
    Rows data(rows, S.C);
    std::vector<std::vector<u64_t>> X(rows, std::vector<u64_t>(S.R));
    for (u32_t r = 0; r < rows; r++)
      for (u64_t k = 0; k < S.R; k++) data.row(r)[k] = X[r][k] = rng.below(p);
    NTT64_fwd_radix_split(S.b, a, 1, data.v, a, 0);
    u64_t w = S.omega(rows);
    for (u32_t jj = 0; jj < rows; jj++)
      for (u64_t k = 0; k < S.R; k += 37) {
        u64_t Y = 0;
        // The exponent is taken mod rows since w^rows = 1; only every 37th point is checked to
        // keep the cubic sum cheap.
        for (u32_t r = 0; r < rows; r++) Y = add_mod(Y, ref_mul(X[r][k], pow_mod(w, (u64_t)r * jj % rows, p), p), p);
        ASSERT_EQ(data.row(reverse(jj, a))[k], Y) << jj << " " << k;
      }
    NTT64_inv_radix_split(S.b, a, 1, data.v, a, 0);
    for (u32_t r = 0; r < rows; r++)
      for (u64_t k = 0; k < S.R; k++) {
        ASSERT_LT(data.row(r)[k], 2 * p);
        // The inverse does not scale, so the input comes back multiplied by rows.
        ASSERT_EQ(data.row(r)[k] % p, ref_mul(X[r][k], rows, p));
      }
  }
  // a sub-transform with an offset: part of a transform over 2^L rows
  {
    // A 16-row block that sits at index 2 of a 64-row transform.
    u32_t a = 4, L = 6;
    u64_t idx = 2;
    Rows data(16, S.C);
    std::vector<std::vector<u64_t>> X(16, std::vector<u64_t>(S.R));
    for (u32_t r = 0; r < 16; r++)
      for (u64_t k = 0; k < S.R; k++) data.row(r)[k] = X[r][k] = rng.below(p);
    NTT64_fwd_radix_split(S.b, a, 1, data.v, L, idx);
    // level k pairs rows 2^(a-k) apart with entry idx + r'*2^(L-a) of level L-k+1
    for (u32_t k = 1; k <= a; k++) {
      u32_t h = 1u << (a - k);
      for (u32_t g = 0; g < 16; g += 2 * h)
        for (u32_t r = 0; r < h; r++) {
          // Level k twiddles pair r with omega of order 2^(L-k+1) raised to idx + r * 2^(L-a),
          // e.g. k = 1, r = 3 gives exponent 2 + 12 = 14.
          u64_t w = pow_mod(S.omega(1ull << (L - k + 1)), idx + ((u64_t)r << (L - a)), p);
          for (u64_t q = 0; q < S.R; q++) {
            u64_t u = X[g + r][q], v = X[g + r + h][q];
            X[g + r][q] = add_mod(u, v, p);
            X[g + r + h][q] = ref_mul(sub(u, v, p), w, p);
          }
        }
    }
    for (u32_t r = 0; r < 16; r++)
      for (u64_t k = 0; k < S.R; k++) ASSERT_EQ(data.row(r)[k], X[r][k]);
  }
}

}  // namespace
