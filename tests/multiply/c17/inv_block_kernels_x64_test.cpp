// The inverse block kernels of the 48-bit NTT against a plain inverse
// transform per prime and point: the radix levels and the packing leaves on
// any column from lanes anywhere within 4p, the row kernel on a block of a
// twiddle pass, the whole-block kernels against the row kernel and a plain
// packing, and the block entry undoing the forward one up to 2^L; the
// rows, spare vectors and twiddle rows they must leave or move on, and the
// portable kernels against the AVX2 ones (residues in the scratch, bits in
// the packed rows).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "multiply/c17/c17_inv_block_kernels.h"
#include "tests/multiply/c17/packed_block.h"

namespace {

using namespace kzp;
namespace nv = c17naive;
using c17test::Aligned;
using c17test::Block;
using c17test::Entry;
using c17test::prime_of;

// The root of order 2^b of prime i, and the root of order R*2^b.
u64_t pow2_root(const C17_TableEntry& e, u32_t i, u32_t b) {
  return nv::pow(e.prime_set->roots[i], (u64_t)e.m << (e.prime_set->kmax - b), prime_of(e, i));
}
u64_t row_root(const C17_TableEntry& e, u32_t i, u32_t b) {
  return nv::pow(e.prime_set->roots[i], (u64_t)1 << (e.prime_set->kmax - e.shift - b), prime_of(e, i));
}

// Point q of output k of the last a levels of a 2^b-row inverse at column
// j, from the residues z[t] of its input rows at that point.
u64_t inverse_point(const std::vector<u64_t>& z, u64_t omega, u32_t a, u32_t b, u64_t j, u64_t k, u64_t p) {
  const u64_t back = nv::inv(omega, p), mask = ((u64_t)1 << b) - 1;
  u64_t sum = 0;
  for (u64_t t = 0; t < z.size(); t++) {
    const u64_t e = ((j + (k << (b - a))) * nv::rev((u32_t)t, a)) & mask;
    sum = (sum + nv::mul(z[t], nv::pow(back, e, p), p)) % p;
  }
  return sum;
}

// A lane within 4p, the ends of the range often.
u64_t lazy_lane(std::mt19937_64& rng, u64_t p) {
  const u64_t x = rng() % 8, bound = 4 * p;
  if (x == 0) return bound;
  if (x == 1) return (u64_t)0 - bound;
  return (u64_t)((s64_t)(rng() % (2 * bound + 1)) - (s64_t)bound);
}

// Scratch rows s*(R/4 + 1) vectors apart: the first R words of row k are
// the call's, everything else (spare vectors, rows between) must stay.
struct Scratch {
  u64_t rw, s, rows, R;
  Aligned mem;
  std::vector<u64_t> before;
  Scratch(const C17_TableEntry& e, u64_t n, u64_t s_)
      : rw(4 * e.padded_vectors), s(s_), rows(n), R(e.points), mem(n * s_ * 4 * e.padded_vectors) {}
  u64_t* row(u64_t k) const { return mem.p + k * s * rw; }
  u64_t words() const { return rows * s * rw; }
  void fill(std::mt19937_64& rng, u64_t p) {
    for (u64_t w = 0; w < words(); w++) mem.p[w] = lazy_lane(rng, p);
    before.assign(mem.p, mem.p + words());
  }
  void copy_from(const Scratch& o) {
    std::memcpy(mem.p, o.mem.p, words() * 8);
    before = o.before;
  }
  bool call_word(u64_t w) const { return w % (s * rw) < R; }
  // The residues of the input rows at point q.
  std::vector<u64_t> input_at(u64_t q, u64_t p) const {
    std::vector<u64_t> z(rows);
    for (u64_t t = 0; t < rows; t++) z[t] = nv::residue(before[t * s * rw + q], p);
    return z;
  }
  void expect_others_kept() const {
    for (u64_t w = 0; w < words(); w++)
      if (!call_word(w)) {
        ASSERT_EQ(mem.p[w], before[w]) << "word " << w << " outside the call's rows";
      }
  }
  void expect_within(u64_t bound) const {
    for (u64_t k = 0; k < rows; k++)
      for (u64_t q = 0; q < R; q++) ASSERT_LE(std::llabs(nv::value(row(k)[q])), (long long)bound) << k << " " << q;
  }
};

// The points each check looks at: both ends of a row and a few between.
std::vector<u64_t> some_points(u64_t R) { return {0, 1, 4, 13, R / 2 + 3, R - 1}; }

struct Entries {
  Entry m1{4, 1, 3, 8, false}, m3{4, 3, 3, 8, false};
};
const Entries& entries() {
  static const Entries E;
  return E;
}

struct RadixCase {
  u32_t a, b;
  u64_t j;
};
// Two and three levels whole and at a column; the splits 2 + 2, 3 + 2 (the
// inner 3 first), 3 + 3 and 4 + 3 (the inner 4 split again).
const RadixCase radix_cases[] = {{2, 2, 0}, {2, 5, 0}, {2, 5, 6}, {3, 3, 0}, {3, 6, 0}, {3, 6, 5}, {4, 4, 0},
                                 {4, 7, 7}, {5, 5, 0}, {5, 7, 3}, {6, 6, 0}, {6, 8, 1}, {7, 7, 0}, {7, 8, 1}};

TEST(C17InvBlockKernels, RadixIsTheLevelRuleOnAnyColumnFromLanesWithin4p) {
  for (const Entry* E : {&entries().m1, &entries().m3})
    for (const RadixCase& c : radix_cases) {
      const C17_TableEntry& e = E->e;
      const u32_t i = 2;
      const C17_PrimeBlock* pb = e.prime_blocks + i;
      const u64_t p = pb->prime, n = (u64_t)1 << c.a;
      SCOPED_TRACE(testing::Message() << "m " << e.m << " a " << c.a << " b " << c.b << " column " << c.j);
      std::mt19937_64 rng(c.a * 1009 + c.b * 31 + c.j + e.m);
      Scratch X(e, n, 2), Y(e, n, 2);
      X.fill(rng, p);
      Y.copy_from(X);
      C17_inv_radix(pb, c.a, 2, X.mem.p, c.b, c.j);
      c17_inv_block_kernels_portable().radix(pb, c.a, 2, Y.mem.p, c.b, c.j);
      const u64_t omega = pow2_root(e, i, c.b);
      for (u64_t q : some_points(e.points)) {
        const std::vector<u64_t> z = X.input_at(q, p);
        for (u64_t k = 0; k < n; k++)
          ASSERT_EQ(nv::residue(X.row(k)[q], p), inverse_point(z, omega, c.a, c.b, c.j, k, p))
              << "row " << k << " point " << q;
      }
      for (u64_t w = 0; w < X.words(); w++)
        if (X.call_word(w)) {
          ASSERT_EQ(nv::residue(X.mem.p[w], p), nv::residue(Y.mem.p[w], p)) << "portable, word " << w;
        }
      X.expect_within(4 * p);
      Y.expect_within(4 * p);
      X.expect_others_kept();
      Y.expect_others_kept();
    }
}

// Canonical random residues in every row and prime of a block.
void fill(Block& X, u64_t seed) {
  std::mt19937_64 rng(seed);
  for (u32_t i = 0; i < X.e.prime_count; i++)
    for (u64_t r = 0; r < X.rows; r++)
      for (u64_t q = 0; q < X.R; q++) X.set(i, r, q, rng() % prime_of(X.e, i));
}

TEST(C17InvBlockKernels, PackLevelsPackTheRadixLevelsCanonicalAndTouchNoOtherRow) {
  for (const Entry* E : {&entries().m1, &entries().m3})
    for (const RadixCase& c : radix_cases) {
      if (c.a > 6) continue;
      const C17_TableEntry& e = E->e;
      const u32_t i = 1;
      const C17_PrimeBlock* pb = e.prime_blocks + i;
      const u64_t p = pb->prime, n = (u64_t)1 << c.a, t = 2;
      SCOPED_TRACE(testing::Message() << "m " << e.m << " a " << c.a << " b " << c.b << " column " << c.j);
      std::mt19937_64 rng(c.a * 7 + c.b * 131 + c.j + e.m);
      Scratch X(e, n, 2), Y(e, n, 2);
      X.fill(rng, p);
      Y.copy_from(X);
      // Prime i's rows 0, t, 2t, ... of the block are written, nothing else.
      Block P(e, c.a + 1), Q(e, c.a + 1), before(e, c.a + 1);
      fill(P, c.a + c.j);
      std::memcpy(Q.data.p, P.data.p, P.rows * P.row_words * 8);
      std::memcpy(before.data.p, P.data.p, P.rows * P.row_words * 8);
      C17_inv_pack_levels(&e, pb, c.a, X.mem.p, 2, P.prime_row(0, i), t, c.b, c.j);
      c17_inv_block_kernels_portable().pack_levels(&e, pb, c.a, Y.mem.p, 2, Q.prime_row(0, i), t, c.b, c.j);
      ASSERT_TRUE(P.same_bits(Q)) << "portable";
      const u64_t omega = pow2_root(e, i, c.b);
      for (u64_t q : some_points(e.points)) {
        const std::vector<u64_t> z = X.input_at(q, p);
        for (u64_t k = 0; k < n; k++)
          ASSERT_EQ(P.get(i, k * t, q), inverse_point(z, omega, c.a, c.b, c.j, k, p)) << "row " << k << " point " << q;
      }
      for (u32_t j = 0; j < e.prime_count; j++)
        for (u64_t r = 0; r < P.rows; r++) {
          if (j == i && r % t == 0) {
            for (u64_t q = 0; q < P.R; q++) ASSERT_LT(P.get(j, r, q), p);
            continue;
          }
          ASSERT_EQ(std::memcmp(P.prime_row(r, j), before.prime_row(r, j), 8 * 4 * e.packed_vectors), 0)
              << "prime " << j << " row " << r;
        }
      X.expect_others_kept();
    }
}

struct RowCase {
  u32_t L, b;
  u64_t d;
};
// Two and three levels (the r8 leaf), and the splits 2 + 2, 2 + 3, 3 + 3,
// each for block 0 and a later block of its pass.
const RowCase row_cases[] = {{2, 2, 0}, {2, 5, 3}, {3, 3, 0}, {3, 6, 5}, {4, 4, 0}, {4, 6, 2}, {5, 7, 1}, {6, 6, 0}};

TEST(C17InvBlockKernels, UnpackLevelsUndoTheTwiddlesAndLevelsOfTheirBlock) {
  for (const Entry* E : {&entries().m1, &entries().m3})
    for (const RowCase& c : row_cases) {
      const C17_TableEntry& e = E->e;
      const u64_t n = (u64_t)1 << c.L, t = 3, s = 2, R = e.points;
      SCOPED_TRACE(testing::Message() << "m " << e.m << " L " << c.L << " b " << c.b << " block " << c.d);
      Block P(e, c.L + 2);
      fill(P, c.L * 3 + c.d + e.m);
      std::vector<C17_TwiddleRecord> rows((u64_t)e.prime_count << c.L), twin((u64_t)e.prime_count << c.L),
          next((u64_t)e.prime_count << c.L);
      C17_TwiddleState state, state_twin, state_next;
      C17_twiddles_inv(state, rows.data(), e, c.b, c.L, c.d);
      C17_twiddles_inv(state_twin, twin.data(), e, c.b, c.L, c.d);
      C17_twiddles_inv(state_next, next.data(), e, c.b, c.L, c.d + 1);
      for (u32_t i : {0u, 3u}) {
        const C17_PrimeBlock* pb = e.prime_blocks + i;
        const u64_t p = pb->prime;
        std::mt19937_64 rng(i);
        Scratch X(e, n, s), Y(e, n, s);
        X.fill(rng, p);
        Y.copy_from(X);
        C17_inv_unpack_levels(&e, pb, c.L, X.mem.p, s, P.prime_row(0, i), t, rows.data() + ((u64_t)i << c.L));
        c17_inv_block_kernels_portable().unpack_levels(&e, pb, c.L, Y.mem.p, s, P.prime_row(0, i), t,
                                                       twin.data() + ((u64_t)i << c.L));
        const u64_t w = row_root(e, i, c.b);
        for (u64_t q : some_points(R))
          for (u64_t k = 0; k < n; k++) {
            u64_t want = 0;
            for (u64_t r = 0; r < n; r++) {
              const u64_t ex = (R * (c.d + (k << (c.b - c.L))) + q) * nv::rev((u32_t)r, c.L);
              want = (want + nv::mul(P.get(i, r * t, q), nv::inv(nv::pow(w, ex, p), p), p)) % p;
            }
            ASSERT_EQ(nv::residue(X.row(k)[q], p), want) << "prime " << i << " row " << k << " point " << q;
          }
        for (u64_t x = 0; x < X.words(); x++)
          if (X.call_word(x)) {
            ASSERT_EQ(nv::residue(X.mem.p[x], p), nv::residue(Y.mem.p[x], p)) << "portable " << x;
          }
        X.expect_within(4 * p);
        Y.expect_within(4 * p);
        X.expect_others_kept();
        // Each twiddle row moved on by R/4 vectors: the state of the next block.
        for (u64_t r = 0; r < n; r++) {
          const u64_t at = ((u64_t)i << c.L) + r;
          ASSERT_EQ(std::memcmp(rows[at].running, next[at].running, 32), 0) << "twiddle row " << r;
          ASSERT_EQ(std::memcmp(twin[at].running, next[at].running, 32), 0) << "portable twiddle row " << r;
        }
      }
    }
}

// One prime's packed rows of a block (rows k*c) written as the pack pass
// writes them: the canonical residues of scratch rows 0 .. n - 1.
void pack_plainly(Block& B, u32_t i, const Scratch& X, u64_t n, u64_t c, u64_t p) {
  for (u64_t k = 0; k < n; k++)
    for (u64_t q = 0; q < X.R; q++) B.set(i, k * c, q, nv::residue(X.row(k)[q], p));
}

TEST(C17InvBlockKernels, WholeBlocksAreTheRowKernelThenThePackPassForEveryPrime) {
  for (const Entry* E : {&entries().m1, &entries().m3})
    for (u32_t L : {2u, 3u})
      for (u64_t c : {(u64_t)1, (u64_t)2})
        for (u64_t d : {(u64_t)0, (u64_t)5}) {
          const C17_TableEntry& e = E->e;
          const u64_t n = (u64_t)1 << L;
          SCOPED_TRACE(testing::Message() << "m " << e.m << " L " << L << " stride " << c << " block " << d);
          Block A(e, L + 1), B(e, L + 1), W(e, L + 1);
          fill(A, L + c + d);
          std::memcpy(B.data.p, A.data.p, A.rows * A.row_words * 8);
          std::memcpy(W.data.p, A.data.p, A.rows * A.row_words * 8);
          const u64_t records = (u64_t)e.prime_count << L;
          std::vector<C17_TwiddleRecord> ra(records), rb(records), rw(records);
          C17_TwiddleState sa, sb, sw;
          C17_twiddles_inv(sa, ra.data(), e, 6, L, d);
          C17_twiddles_inv(sb, rb.data(), e, 6, L, d);
          C17_twiddles_inv(sw, rw.data(), e, 6, L, d);
          Scratch X(e, n, 1);
          (L == 2 ? C17_inv_block_r4 : C17_inv_block_r8)(&e, X.mem.p, A.data.p, c, sa);
          const C17_InvBlockKernels& P = c17_inv_block_kernels_portable();
          (L == 2 ? P.block_r4 : P.block_r8)(&e, X.mem.p, W.data.p, c, &sw);
          for (u32_t i = 0; i < e.prime_count; i++) {
            C17_inv_unpack_levels(&e, e.prime_blocks + i, L, X.mem.p, 1, B.prime_row(0, i), c,
                                  rb.data() + ((u64_t)i << L));
            pack_plainly(B, i, X, n, c, prime_of(e, i));
          }
          ASSERT_TRUE(A.same_bits(B));
          ASSERT_TRUE(A.same_bits(W)) << "portable";
          ASSERT_EQ(std::memcmp(ra.data(), rb.data(), records * sizeof(C17_TwiddleRecord)), 0);
          ASSERT_EQ(std::memcmp(ra.data(), rw.data(), records * sizeof(C17_TwiddleRecord)), 0) << "portable";
        }
}

TEST(C17InvBlockKernels, TheInverseBlockUndoesTheForwardBlockUpTo2L) {
  struct Case {
    u32_t L, b;
    u64_t d, c;
  };
  // The whole-block kernels (L = 2, 3) and the row and column passes (L = 4
  // splits 2 + 2, 5 into 3 row and 2 column levels, 6 into 3 + 3).
  const Case cases[] = {{2, 2, 0, 1}, {2, 4, 3, 2}, {3, 5, 1, 1}, {4, 4, 0, 1},
                        {4, 6, 2, 2}, {5, 7, 9, 1}, {6, 6, 0, 2}, {6, 8, 3, 1}};
  for (const Entry* E : {&entries().m1, &entries().m3})
    for (const Case& c : cases) {
      const C17_TableEntry& e = E->e;
      SCOPED_TRACE(testing::Message() << "m " << e.m << " L " << c.L << " of " << c.b << " block " << c.d << " stride "
                                      << c.c);
      const u32_t lc = c.c == 2 ? 1 : 0;
      Block X(e, c.L + lc), Y(e, c.L + lc), Z(e, c.L + lc);
      fill(X, c.L * 5 + c.d + e.m);
      std::memcpy(Y.data.p, X.data.p, X.rows * X.row_words * 8);
      Aligned scratch(4 * e.rows_vectors_b);
      std::vector<C17_TwiddleRecord> records(e.prime_rows_b);
      C17_TwiddleState state;
      C17_twiddles_fwd(state, records.data(), e, c.b, c.L, c.d);
      C17_fwd_block(&e, c.L, scratch.p, Y.data.p, c.c, state);
      std::memcpy(Z.data.p, Y.data.p, Y.rows * Y.row_words * 8);
      C17_twiddles_inv(state, records.data(), e, c.b, c.L, c.d);
      C17_inv_block(&e, c.L, scratch.p, Y.data.p, c.c, state);
      C17_twiddles_inv(state, records.data(), e, c.b, c.L, c.d);
      c17_table_kernels_portable().inv_block(&e, c.L, scratch.p, Z.data.p, c.c, &state);
      ASSERT_TRUE(Y.same_bits(Z)) << "portable";
      for (u32_t i = 0; i < e.prime_count; i++) {
        // The block's rows (every c-th) scaled, the rows between untouched.
        const u64_t p = prime_of(e, i), scale = ((u64_t)1 << c.L) % p;
        for (u64_t r = 0; r < X.rows; r++)
          for (u64_t q = 0; q < X.R; q++)
            ASSERT_EQ(Y.get(i, r, q), r % c.c == 0 ? nv::mul(X.get(i, r, q), scale, p) : X.get(i, r, q))
                << "prime " << i << " row " << r;
      }
    }
}

}  // namespace
