// The forward and inverse passes of the 48-bit NTT above the in-table depth
// (column steps with twiddle states, then the in-table kernels): forward
// against a plain DFT of the block per prime, forward then the product with
// a transformed impulse against a plain cyclic shift times N', the square
// against the product with itself, and the AVX2 kernels against the portable
// ones.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/c17/c17_forward_passes.h"
#include "multiply/c17/c17_inverse_passes.h"
#include "tests/multiply/c17/naive_residues.h"
#include "tests/multiply/c17/packed_block.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace kzp;
using namespace c17test;

struct Case {
  u32_t f, m, A, B;
  std::vector<u32_t> levels;
};
// One column step (a = 4 .. 8), two (a = 9: 5 levels, then 2 more above the
// in-table depth 3).
const Case cases[] = {
    {4, 1, 3, 5, {4, 6, 9}},
    {5, 3, 3, 6, {7}},
    {6, 5, 4, 6, {5, 6}},
    {9, 7, 3, 7, {5, 8}},
};

// Work memory of one task: 2^B + 1 unpacked rows, f*2^B twiddle records.
struct Work {
  Aligned scratch;
  std::vector<C17_TwiddleRecord> twiddles;
  explicit Work(const C17_TableEntry& e)
      : scratch((((u64_t)1 << e.depth_b) + 1) * 4 * e.padded_vectors), twiddles((u64_t)e.prime_count << e.depth_b) {}
};

void copy(Block& to, const Block& from) { std::memcpy(to.data.p, from.data.p, from.rows * from.row_words * 8); }

void random_block(Block& b, std::mt19937_64& rng) {
  for (u32_t i = 0; i < b.e.prime_count; i++) {
    Words x(b.N);
    for (u64_t& v : x) v = rng() % prime_of(b.e, i);
    if (i == 0) x[0] = prime_of(b.e, i) - 1;
    b.set_prime(i, x);
  }
}

void check_split(const Entry& E, u32_t a) {
  const C17_TableEntry& e = E.e;
  SCOPED_TRACE(testing::Message() << E.K->name << " f " << e.prime_count << " m " << e.m << " a " << a);
  std::mt19937_64 rng(a * 31 + e.m);
  Work w(e);
  Block x(e, a), X(e, a);
  random_block(x, rng);
  copy(X, x);
  C17_forward_split(*E.K, &e, a, w.scratch.p, X.data.p, w.twiddles.data());
  for (u32_t i = 0; i < e.prime_count; i++) {
    const u64_t p = prime_of(e, i), root = block_root(e, i, a);
    const Words in = x.prime_points(i);
    for (int c = 0; c < 16; c++) {
      const u64_t pos = c == 0 ? 0 : c == 1 ? x.N - 1 : rng() % x.N, r = pos / x.R, P = pos % x.R;
      const u64_t wk = nv::pow(root, frequency_of(x, r, P), p);
      u64_t acc = 0, t = 1;
      for (u64_t n = 0; n < x.N; n++, t = nv::mul(t, wk, p)) acc = (acc + nv::mul(in[n], t, p)) % p;
      ASSERT_EQ(X.get(i, r, P), acc) << "prime " << i << " row " << r << " position " << P;
    }
  }

  const u64_t z = rng() % x.N;
  Block D(e, a), Dcopy(e, a), Y(e, a);
  for (u32_t i = 0; i < e.prime_count; i++) D.set(i, z / x.R, z % x.R, 1);
  C17_forward_split(*E.K, &e, a, w.scratch.p, D.data.p, w.twiddles.data());
  copy(Dcopy, D);
  copy(Y, X);
  C17_inverse_split(*E.K, &e, a, w.scratch.p, Y.data.p, D.data.p, w.twiddles.data());
  ASSERT_TRUE(D.same_bits(Dcopy)) << "the second operand was written";
  for (u32_t i = 0; i < e.prime_count; i++) {
    const u64_t p = prime_of(e, i);
    const Words src = x.prime_points(i), got = Y.prime_points(i);
    for (u64_t n = 0; n < x.N; n++)
      ASSERT_EQ(got[n], nv::mul(src[(n + x.N - z) % x.N], x.N % p, p)) << "prime " << i << " point " << n;
  }

  Block S(e, a), M(e, a);
  copy(S, X);
  copy(M, X);
  C17_inverse_split(*E.K, &e, a, w.scratch.p, S.data.p, nullptr, w.twiddles.data());
  C17_inverse_split(*E.K, &e, a, w.scratch.p, M.data.p, X.data.p, w.twiddles.data());
  ASSERT_TRUE(S.same_bits(M)) << "square and product with itself differ";
}

TEST(C17Passes, SplitForwardIsTheDftAndInversesShift) {
  for (const Case& c : cases)
    for (bool portable : {false, true}) {
      const Entry E(c.f, c.m, c.A, c.B, portable);
      for (u32_t a : c.levels) check_split(E, a);
    }
}

// The same blocks through both kernel tables give the same packed rows, and
// the named passes (the program's kernels) give them too.
TEST(C17Passes, Avx2MatchesPortable) {
  for (const Case& c : cases) {
    const Entry V(c.f, c.m, c.A, c.B, false), S(c.f, c.m, c.A, c.B, true);
    Work w(V.e);
    for (u32_t a : c.levels) {
      SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " a " << a);
      std::mt19937_64 rng(a);
      Block x(V.e, a), y(V.e, a), xs(S.e, a), ys(S.e, a), xn(V.e, a);
      random_block(x, rng);
      random_block(y, rng);
      copy(xs, x), copy(ys, y), copy(xn, x);
      C17_forward_split(*V.K, &V.e, a, w.scratch.p, x.data.p, w.twiddles.data());
      C17_forward_split(*S.K, &S.e, a, w.scratch.p, xs.data.p, w.twiddles.data());
      C17_forward_split(&V.e, a, w.scratch.p, xn.data.p, w.twiddles.data());
      ASSERT_TRUE(x.same_bits(xs)) << "forward";
      ASSERT_TRUE(x.same_bits(xn)) << "named forward";
      C17_forward_split(*V.K, &V.e, a, w.scratch.p, y.data.p, w.twiddles.data());
      C17_forward_split(*S.K, &S.e, a, w.scratch.p, ys.data.p, w.twiddles.data());
      copy(xn, x);
      C17_inverse_fmul_split(&V.e, a, w.scratch.p, xn.data.p, y.data.p, w.twiddles.data());
      C17_inverse_split(*V.K, &V.e, a, w.scratch.p, x.data.p, y.data.p, w.twiddles.data());
      C17_inverse_split(*S.K, &S.e, a, w.scratch.p, xs.data.p, ys.data.p, w.twiddles.data());
      ASSERT_TRUE(x.same_bits(xs)) << "product";
      ASSERT_TRUE(x.same_bits(xn)) << "named product";
    }
  }
}

// Fewer than 4 levels above the in-table depth, and a column step deeper
// than the block depth or than its twiddle state, are broken preconditions.
TEST(C17Passes, BrokenPreconditionsAreRefused) {
  const Entry E(4, 1, 2, 5, false);
  Work w(E.e);
  Block x(E.e, 3);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        C17_forward_split(&E.e, 3, w.scratch.p, x.data.p, w.twiddles.data());
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        C17_inverse_fsqr_split(&E.e, 3, w.scratch.p, x.data.p, w.twiddles.data());
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
  Block deep(E.e, 6);
  C17_TwiddleState state;
  C17_twiddles_fwd(state, w.twiddles.data(), E.e, 6, 4, 0);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        C17_fwd_block(&E.e, 6, w.scratch.p, deep.data.p, 1, state);
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        C17_inv_block(&E.e, 3, w.scratch.p, deep.data.p, 8, state);
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

}  // namespace
