// Block finishes against the textbook transforms across rows followed by the row
// kernels: forward (DIF levels, then the forward row kernel), inverse (square or
// product row kernel, then DIT levels), for every block depth up to the in-table
// depth, so that the unrolled 2- and 3-level forms and the recursive splits of
// 4 and more levels are all taken.
#include <gtest/gtest.h>
#include <vector>
#include "multiply/ntt64/n64_block_finish.h"
#include "n64_fixture.h"
#include "n64_naive.h"
#include "n64_rows_ref.h"

using namespace kzp;
using namespace n64test;

namespace {

const bool kSmall = sizeof(void*) == 4;

struct Shape {
  u32_t f, m;
  s32_t depth;
};

std::vector<Shape> shapes() {
  if (kSmall) return {{3, 1, 5}};
  return {{3, 1, 8}, {5, 3, 6}, {9, 7, 7}, {4, 5, 6}};
}

// A block of 2^a rows between two guard rows, the slot's block scratch.
struct BlockBuf {
  const N64_TableEntry* e;
  u64_t rows, row;
  Words buf, scratch;
  BlockBuf(const N64_TableEntry* e_, u32_t a)
      : e(e_),
        rows((u64_t)1 << a),
        row(e_->all_primes_vectors * 4),
        buf(row * (rows + 2)),
        scratch(e_->block_span * 4) {}
  u64_t* block() { return buf.v + row; }
  void fill(Rng& rng) {
    for (u64_t i = 0; i < buf.n; i++) buf.v[i] = rng.next();
    for (u64_t i = 0; i < rows * row; i++)
      block()[i] = rng.below(e->prime_block((u32_t)(i / e->row_vectors / 4 % e->f))->p);
  }
};

TEST(N64BlockFinish, ForwardMatchesRowDifThenRowKernels) {
  Rng rng(101);
  for (Shape s : shapes()) {
    BuiltEntry be(s.f, s.m, s.depth);
    const N64_TableEntry* e = be.entry;
    for (u32_t a = 2; a <= e->dmin; a++) {
      SCOPED_TRACE(testing::Message() << "f=" << s.f << " m=" << s.m << " a'=" << a);
      BlockBuf X(e, a);
      X.fill(rng);
      std::vector<u64_t> before(X.buf.v, X.buf.v + X.buf.n);
      std::vector<Rows> ref(e->f);
      for (u32_t j = 0; j < e->f; j++) {
        Rows x = get_rows(e, X.block(), j, X.rows);
        dif_rows(e, j, x, a);
        ref[j] = row_forward(e, j, x);
      }
      N64_forward_finish(e, a, X.scratch.v, X.block());
      for (u32_t j = 0; j < e->f; j++) ASSERT_EQ(get_rows(e, X.block(), j, X.rows), ref[j]) << "prime " << j;
      // the guard rows stay as they were
      for (u64_t i = 0; i < X.row; i++) {
        ASSERT_EQ(X.buf.v[i], before[i]);
        ASSERT_EQ(X.buf.v[X.buf.n - 1 - i], before[X.buf.n - 1 - i]);
      }
    }
  }
}

TEST(N64BlockFinish, InverseMatchesRowKernelsThenRowDit) {
  Rng rng(102);
  for (Shape s : shapes()) {
    BuiltEntry be(s.f, s.m, s.depth);
    const N64_TableEntry* e = be.entry;
    for (u32_t a = 2; a <= e->dmin; a++)
      for (bool product : {false, true}) {
        if (kSmall && product && a > 3) continue;
        SCOPED_TRACE(testing::Message() << "f=" << s.f << " m=" << s.m << " a'=" << a << " product=" << product);
        BlockBuf X(e, a), Y(e, a);
        X.fill(rng);
        Y.fill(rng);
        std::vector<u64_t> y_before(Y.buf.v, Y.buf.v + Y.buf.n), x_before(X.buf.v, X.buf.v + X.buf.n);
        std::vector<Rows> ref(e->f);
        for (u32_t j = 0; j < e->f; j++) {
          Rows x = get_rows(e, X.block(), j, X.rows);
          Rows y = get_rows(e, Y.block(), j, Y.rows);
          ref[j] = row_inverse(e, j, x, product ? &y : nullptr);
          dit_rows(e, j, ref[j], a);
        }
        if (product)
          N64_inverse_fmul_finish(e, a, X.scratch.v, X.block(), Y.block());
        else
          N64_inverse_fsqr_finish(e, a, X.scratch.v, X.block());
        for (u32_t j = 0; j < e->f; j++) {
          u64_t p = e->prime_block(j)->p;
          Rows got = get_rows(e, X.block(), j, X.rows);
          for (u64_t i = 0; i < got.size(); i++) {
            ASSERT_LT(got[i], 2 * p);
            ASSERT_EQ(got[i] % p, ref[j][i]) << "prime " << j << " point " << i;
          }
        }
        ASSERT_EQ(std::vector<u64_t>(Y.buf.v, Y.buf.v + Y.buf.n), y_before);
        for (u64_t i = 0; i < X.row; i++) {
          ASSERT_EQ(X.buf.v[i], x_before[i]);
          ASSERT_EQ(X.buf.v[X.buf.n - 1 - i], x_before[X.buf.n - 1 - i]);
        }
      }
  }
}

// The in-place split on padded full rows (the single-block layout: row r of
// prime j at padded row r*f + j) is the same DIF / DIT on every prime's column.
TEST(N64BlockFinish, ScratchSplitsOnInterleavedPrimes) {
  Rng rng(103);
  BuiltEntry be(3, kSmall ? 1 : 3, kSmall ? 5 : 6);
  const N64_TableEntry* e = be.entry;
  const u64_t R = e->row_points, pw = e->row_stride * 4;
  for (u32_t a = 2; a <= (kSmall ? 3u : 5u); a++)
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << "a=" << a << " inverse=" << inverse);
      const u64_t rows = (u64_t)1 << a;
      Words S(pw * rows * e->f);
      std::vector<Rows> ref(e->f, Rows(rows * R));
      for (u64_t r = 0; r < rows; r++)
        for (u32_t j = 0; j < e->f; j++)
          for (u64_t k = 0; k < R; k++)
            S.v[(r * e->f + j) * pw + k] = ref[j][r * R + k] = rng.below(e->prime_block(j)->p);
      for (u32_t j = 0; j < e->f; j++) {
        if (inverse) {
          dit_rows(e, j, ref[j], a);
          N64_inv_scratch_split(e->prime_block(j), a, e->f, S.v + j * pw, a, 0);
        } else {
          dif_rows(e, j, ref[j], a);
          N64_fwd_scratch_split(e->prime_block(j), a, e->f, S.v + j * pw, a, 0);
        }
        u64_t p = e->prime_block(j)->p;
        for (u64_t r = 0; r < rows; r++)
          for (u64_t k = 0; k < R; k++) ASSERT_EQ(S.v[(r * e->f + j) * pw + k] % p, ref[j][r * R + k]);
      }
    }
}

}  // namespace
