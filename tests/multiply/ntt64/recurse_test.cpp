// Recursive column drivers of the 64-bit NTT: one tile, a split into tiles and
// blocks, and a split whose inner levels exceed the block depth, for whole
// transforms (B = c) and columns of larger ones (B > c, index > 0), cyclic and
// negacyclic. Forward against the naive column transform; inverse after forward
// gives every operand row back times 2^c, each row handed to the stage once.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "multiply/ntt64/n64_recurse.h"
#include "multiply/ntt64/n64_twiddles.h"
#include "tiles_fixture.h"

using namespace kzp;
using namespace n64test;

namespace {

struct Case {
  u32_t c;      // levels of the column
  u32_t B;      // levels of the transform
  u64_t index;  // the column's twiddle index
  u64_t col, stride;
};

void check_recursion(const N64_TableEntry* e, Case k, bool neg, Rng& rng, u32_t ref_primes, u64_t ref_points) {
  SCOPED_TRACE(testing::Message() << "f=" << e->f << " m=" << e->m << " c=" << k.c << " B=" << k.B
                                  << " index=" << k.index << " col=" << k.col << " stride=" << k.stride
                                  << (neg ? " negacyclic" : " cyclic"));
  const u64_t rows = 1ull << k.c, total = k.col + rows * k.stride;
  Operand op(e, total - 3 * k.stride, rng);  // the column's last three rows past the end
  Slot slot(e);
  Loader ld{&op, slot.stage.v, {}};
  Data D(e, total);
  std::vector<u64_t> before(D.buf.v, D.buf.v + D.buf.n);
  NTT64_fwd_recurse(e, !neg, &ld, k.col, k.c, slot.tile.v, D.row(k.col), k.stride, k.B, k.index, slot.records.v,
                    slot.stage.v);
  std::vector<u64_t> expect_log;
  for (u64_t t = 0; t < rows; t++) expect_log.push_back(k.col + t * k.stride);
  std::vector<u64_t> log = ld.log;
  std::sort(log.begin(), log.end());
  ASSERT_EQ(log, expect_log) << "every row of the column loaded once";
  ASSERT_FALSE(ld.bad_scratch);

  std::vector<u64_t> points = check_points(e);
  if (points.size() > ref_points) {
    std::vector<u64_t> few;
    for (u64_t i = 0; i < ref_points; i++) few.push_back(points[i * points.size() / ref_points]);
    few.back() = e->row_points - 1;
    points = few;
  }
  for (u32_t j = 0; j < std::min(ref_primes, e->f); j++) {
    std::vector<std::vector<u64_t>> in(rows, std::vector<u64_t>(e->row_points));
    for (u64_t t = 0; t < rows; t++)
      for (u64_t n : points) in[t][n] = op.get(k.col + t * k.stride, j, n);
    auto ref = ref_forward(e, j, k.c, Place{k.c, 0, neg, true, k.B, k.index}, in, points);
    for (u64_t r = 0; r < rows; r++)
      for (u64_t n : points)
        ASSERT_EQ(D.at(k.col + r * k.stride, j, n), ref[r][n]) << "row " << r << " prime " << j << " point " << n;
  }
  for (u64_t r = 0; r < total; r++)
    if (r < k.col || (r - k.col) % k.stride != 0) {
      for (u64_t i = 0; i < D.words; i++) ASSERT_EQ(D.buf.v[r * D.words + i], before[r * D.words + i]) << "row " << r;
    }

  const u64_t end = total - 2 * k.stride;
  Collector out(e, slot.stage.v, total, end);
  u64_t top = NTT64_inv_recurse(e, !neg, &out, k.col, k.c, slot.tile.v, D.row(k.col), k.stride, k.B, k.index,
                                slot.records.v, slot.stage.v);
  log = out.log;
  std::sort(log.begin(), log.end());
  ASSERT_EQ(log, expect_log) << "every row handed to the stage once";
  ASSERT_FALSE(out.out_of_range || out.bad_scratch || out.twice);
  u64_t expect_top = 0;
  for (u64_t t = 0; t < rows; t++)
    if (k.col + t * k.stride < end) expect_top |= Collector::top_of(k.col + t * k.stride);
  ASSERT_EQ(top, expect_top);
  for (u64_t t = 0; t < rows; t++)
    for (u32_t j = 0; j < e->f; j++) {
      u64_t p = e->set.get()->primes[j];
      for (u64_t n = 0; n < e->row_points; n++)
        ASSERT_EQ(out.rows[k.col + t * k.stride][j * e->row_points + n],
                  ref_mul(op.get(k.col + t * k.stride, j, n), rows, p))
            << "row " << t << " prime " << j << " point " << n;
    }
}

// An entry of depth 5 with three primes: tile depth 3, block depth 5. c = 3 is
// one tile; 4 and 6 split into tiles and blocks; 9 splits into 3 outer levels and
// 6 inner ones, beyond the block depth.
TEST(N64Recursion, ColumnsAgainstNaiveTransform) {
  Rng rng(31);
  BuiltEntry be(3, 1, 5);
  const N64_TableEntry* e = be.entry;
  ASSERT_EQ(e->levels, 3u);
  std::vector<Case> cases = {{3, 3, 0, 0, 1}, {3, 5, 2, 1, 4}, {4, 4, 0, 0, 1}, {4, 6, 3, 2, 4},
                             {6, 6, 0, 0, 1}, {6, 7, 1, 1, 2}, {9, 9, 0, 0, 1}, {9, 10, 1, 1, 2}};
  if (kSmall) cases = {{3, 3, 0, 0, 1}, {4, 6, 3, 2, 4}, {6, 7, 1, 1, 2}};
  for (Case k : cases)
    for (bool neg : {false, true}) {
      bool big = k.c > 6;
      check_recursion(e, k, neg, rng, big ? 1 : 3, big ? 3 : 1000);
      if (::testing::Test::HasFatalFailure()) return;
    }
}

// Other shapes: more primes and odd row radices, tile depth 3 again, block depth
// 6 and 7.
TEST(N64Recursion, OtherShapes) {
  Rng rng(32);
  struct Shape {
    u32_t f, m;
    s32_t depth;
  };
  std::vector<Shape> list = {{5, 5, 6}, {9, 7, 7}, {6, 3, 6}};
  std::vector<Case> cases = {{5, 5, 0, 0, 1}, {7, 9, 3, 3, 2}};
  if (kSmall) list = {{5, 5, 6}}, cases = {{5, 6, 1, 1, 2}};
  for (Shape s : list) {
    BuiltEntry be(s.f, s.m, s.depth);
    const N64_TableEntry* e = be.entry;
    for (Case k : cases)
      for (bool neg : {false, true}) {
        check_recursion(e, k, neg, rng, 2, 24);
        if (::testing::Test::HasFatalFailure()) return;
      }
  }
}

}  // namespace
