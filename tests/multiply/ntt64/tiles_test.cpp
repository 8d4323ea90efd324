// Length-specific kernels and tiles of the 64-bit NTT against naive O(n^2)
// references, through stage doubles: forward results, inverse results, the rows
// loaded and the rows handed to the output stage (which, in what order, the OR of
// their tops), the memory left alone; the AVX2 and portable instances against each
// other.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <vector>
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_length_kernels.h"
#include "multiply/ntt64/n64_tiles.h"
#include "multiply/ntt64/n64_twiddles.h"
#include "platform/console/console.h"
#include "tiles_fixture.h"

using namespace kzp;
using namespace n64test;

namespace {

struct Shape {
  u32_t f, m;
};

// The shapes and the deepest block of the kernel tests; entries deep enough for
// level g + 1 = d + 3.
std::vector<Shape> shapes() {
  if (kSmall) return {{3, 1}};
  return {{3, 1}, {5, 3}, {7, 5}, {9, 7}};
}
u32_t deepest() { return kSmall ? 4 : 6; }

// A tile buffer of `rows` tile rows filled with a marker.
struct TileBuf {
  const N64_TableEntry* e;
  u64_t rs;
  Buf b;
  TileBuf(const N64_TableEntry* e_, u64_t rows)
      : e(e_), rs(e_->all_primes_stride * 4), b(rows * e_->all_primes_stride * 4) {
    for (u64_t i = 0; i < b.n; i++) b.v[i] = 0x7700000000000000ull + i;
  }
  u64_t* row(u64_t t) { return b.v + t * rs; }
  u64_t& at(u64_t t, u32_t j, u64_t n) { return b.v[t * rs + j * e->row_stride * 4 + n]; }
};

// The order in which a set of 2^d rows (places base + k*step) reaches the output
// stage: ascending up to three levels; deeper sets go out as the 2^t interleaved
// sets of their outer levels, t = d - floor(d/2).
void output_order(u32_t d, u64_t base, u64_t step, std::vector<u64_t>& out) {
  if (d <= 3) {
    for (u64_t k = 0; k < (1ull << d); k++) out.push_back(base + k * step);
    return;
  }
  u32_t t = d - d / 2;
  for (u64_t i = 0; i < (1ull << t); i++) output_order(d / 2, base + i * step, step << t, out);
}

std::vector<u64_t> sorted(std::vector<u64_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// ---------------------------------------------------------------------------
// Forward length-specific kernels.

// NTT64_fwd_unrolled on block rows 1, 3, 5, ... of a tile buffer (the rows between
// stay as they were), loading operand rows 3, 5, 7, ... of which the last few lie
// past the operand's end.
TEST(N64LengthKernels, ForwardFollowsTheBlockRule) {
  Rng rng(21);
  for (Shape s : shapes()) {
    BuiltEntry be(s.f, s.m, (s32_t)deepest() + 3);
    const N64_TableEntry* e = be.entry;
    std::vector<u64_t> points = check_points(e);
    for (u32_t d = 2; d <= deepest(); d++) {
      const u64_t rows = 1ull << d;
      struct GX {
        u32_t g;
        u64_t x;
      };
      for (GX gx : {GX{d, 0}, GX{d + 2, 1}, GX{d + 2, 3}})
        for (bool neg : {false, true}) {
          SCOPED_TRACE(testing::Message() << "f=" << s.f << " m=" << s.m << " d=" << d << " g=" << gx.g << " x=" << gx.x
                                          << (neg ? " negacyclic" : " cyclic"));
          Operand op(e, 3 + 2 * rows - 4, rng);  // the last two block rows past the end
          Buf scratch(e->all_primes_stride * 4);
          Loader ld{&op, scratch.v, {}};
          TileBuf T(e, 2 * rows + 1);
          std::vector<u64_t> before(T.b.v, T.b.v + T.b.n);
          NTT64_fwd_unrolled(e, !neg, n64_row_loader(&ld), 3, 2, d, T.row(1), 2, gx.g, gx.x, scratch.v);
          std::vector<u64_t> expect_log;
          for (u64_t t = 0; t < rows; t++) expect_log.push_back(3 + 2 * t);
          if (d <= 3)
            ASSERT_EQ(ld.log, expect_log);
          else
            ASSERT_EQ(sorted(ld.log), expect_log);
          ASSERT_FALSE(ld.bad_scratch);
          for (u32_t j = 0; j < e->f; j++) {
            std::vector<std::vector<u64_t>> in(rows, std::vector<u64_t>(e->row_points));
            for (u64_t t = 0; t < rows; t++)
              for (u64_t n = 0; n < e->row_points; n++) in[t][n] = op.get(3 + 2 * t, j, n);
            auto ref = ref_forward(e, j, d, Place{gx.g, gx.x, neg, false, 0, 0}, in, points);
            for (u64_t r = 0; r < rows; r++) {
              for (u64_t n : points)
                ASSERT_EQ(T.at(1 + 2 * r, j, n), ref[r][n]) << "row " << r << " prime " << j << " point " << n;
              for (int l = 0; l < 4; l++) ASSERT_EQ(T.at(1 + 2 * r, j, e->row_points + l), kSpare);
            }
          }
          for (u64_t r = 0; r <= 2 * rows; r += 2)
            for (u64_t i = 0; i < T.rs; i++)
              ASSERT_EQ(T.b.v[r * T.rs + i], before[r * T.rs + i]) << "untouched row " << r;
        }
    }
  }
}

// The kernels by name: the index-0 kernel and the general kernel at index 0 give
// identical rows; the dispatcher sends d = 2, 3 to them; a block made only of rows
// past the operand's end stays zero.
TEST(N64LengthKernels, ForwardKernelsByName) {
  Rng rng(22);
  BuiltEntry be(4, 3, 7);
  const N64_TableEntry* e = be.entry;
  using Plain = void (*)(const N64_TableEntry*, const N64_RowLoader&, u64_t, u64_t, u64_t*, u64_t, u32_t, void*);
  using Twiddled =
      void (*)(const N64_TableEntry*, const N64_RowLoader&, u64_t, u64_t, u64_t*, u64_t, u32_t, u64_t, void*);
  struct K {
    Plain plain;
    Twiddled tw;
    u32_t d;
    bool neg;
  };
  const K kernels[] = {{NTT64_fwd_in4, NTT64_fwd_in4_tw, 2, false},
                       {NTT64_fwd_in4_n, NTT64_fwd_in4_n_tw, 2, true},
                       {NTT64_fwd_in8, NTT64_fwd_in8_tw, 3, false},
                       {NTT64_fwd_in8_n, NTT64_fwd_in8_n_tw, 3, true}};
  Operand op(e, 16, rng);
  Buf scratch(e->all_primes_stride * 4);
  for (const K& k : kernels) {
    const u64_t rows = 1ull << k.d;
    TileBuf A(e, rows), B(e, rows), C(e, rows), Z(e, rows);
    Loader la{&op, scratch.v, {}}, lb{&op, scratch.v, {}}, lc{&op, scratch.v, {}}, lz{&op, scratch.v, {}};
    k.plain(e, n64_row_loader(&la), 2, 1, A.row(0), 1, 5, scratch.v);
    k.tw(e, n64_row_loader(&lb), 2, 1, B.row(0), 1, 5, 0, scratch.v);
    NTT64_fwd_unrolled(e, !k.neg, n64_row_loader(&lc), 2, 1, k.d, C.row(0), 1, 5, 0, scratch.v);
    ASSERT_EQ(0, std::memcmp(A.b.v, B.b.v, A.b.n * 8)) << k.d << " " << k.neg;
    ASSERT_EQ(0, std::memcmp(A.b.v, C.b.v, A.b.n * 8)) << k.d << " " << k.neg;
    k.tw(e, n64_row_loader(&lz), 16, 1, Z.row(0), 1, 5, 3, scratch.v);
    for (u64_t t = 0; t < rows; t++)
      for (u32_t j = 0; j < e->f; j++)
        for (u64_t n = 0; n < e->row_points; n++) ASSERT_EQ(Z.at(t, j, n), 0u);
  }
}

// ---------------------------------------------------------------------------
// Inverse length-specific kernels.

// NTT64_inv_unrolled on rows 0, 2, 4, ... of a tile buffer holding values below
// 2p: every row reaches the stage once, in the set order, with the residues of
// the naive inverse; the result is the OR of the tops of the rows inside the
// product.
TEST(N64LengthKernels, InverseUndoesTheBlockRule) {
  Rng rng(23);
  for (Shape s : shapes()) {
    BuiltEntry be(s.f, s.m, (s32_t)deepest() + 3);
    const N64_TableEntry* e = be.entry;
    std::vector<u64_t> points = check_points(e);
    for (u32_t d = 2; d <= deepest(); d++) {
      const u64_t rows = 1ull << d;
      struct GX {
        u32_t g;
        u64_t x;
      };
      for (GX gx : {GX{d, 0}, GX{d + 2, 1}, GX{d + 2, 2}})
        for (bool neg : {false, true}) {
          SCOPED_TRACE(testing::Message() << "f=" << s.f << " m=" << s.m << " d=" << d << " g=" << gx.g << " x=" << gx.x
                                          << (neg ? " negacyclic" : " cyclic"));
          TileBuf T(e, 2 * rows);
          std::vector<std::vector<std::vector<u64_t>>> in(e->f);
          for (u32_t j = 0; j < e->f; j++) {
            u64_t p = e->set.get()->primes[j];
            in[j].assign(rows, std::vector<u64_t>(e->row_points));
            for (u64_t r = 0; r < rows; r++)
              for (u64_t n = 0; n < e->row_points; n++) in[j][r][n] = T.at(2 * r, j, n) = rng.below(2 * p);
          }
          Buf scratch(e->all_primes_stride * 4);
          const u64_t first = 5, step = 3, end = first + step * (rows - 2);  // the last two rows past the end
          Collector col(e, scratch.v, first + step * rows, end);
          u64_t top =
              NTT64_inv_unrolled(e, !neg, n64_row_storer(&col), first, step, d, T.row(0), 2, gx.g, gx.x, scratch.v);
          std::vector<u64_t> order;
          output_order(d, first, step, order);
          ASSERT_EQ(col.log, order);
          ASSERT_FALSE(col.out_of_range || col.bad_scratch || col.twice);
          u64_t expect_top = 0;
          for (u64_t k = 0; k < rows; k++)
            if (first + k * step < end) expect_top |= Collector::top_of(first + k * step);
          ASSERT_EQ(top, expect_top);
          for (u32_t j = 0; j < e->f; j++) {
            auto ref = ref_inverse(e, j, d, Place{gx.g, gx.x, neg, false, 0, 0}, in[j], points);
            for (u64_t k = 0; k < rows; k++)
              for (u64_t n : points)
                ASSERT_EQ(col.rows[first + k * step][j * e->row_points + n], ref[k][n])
                    << "row " << k << " prime " << j << " point " << n;
          }
        }
    }
  }
}

// The inverse kernels by name: index-0 kernels and the general ones at index 0
// hand the same residues to the stage; rows past the product give 0.
TEST(N64LengthKernels, InverseKernelsByName) {
  Rng rng(24);
  BuiltEntry be(5, 1, 7);
  const N64_TableEntry* e = be.entry;
  using Plain = u64_t (*)(const N64_TableEntry*, const N64_RowStorer&, u64_t, u64_t, u64_t*, u64_t, u32_t, void*);
  using Twiddled =
      u64_t (*)(const N64_TableEntry*, const N64_RowStorer&, u64_t, u64_t, u64_t*, u64_t, u32_t, u64_t, void*);
  struct K {
    Plain plain;
    Twiddled tw;
    u32_t d;
  };
  const K kernels[] = {{NTT64_inv_out4, NTT64_inv_out4_tw, 2},
                       {NTT64_inv_out4_n, NTT64_inv_out4_n_tw, 2},
                       {NTT64_inv_out8, NTT64_inv_out8_tw, 3},
                       {NTT64_inv_out8_n, NTT64_inv_out8_n_tw, 3}};
  Buf scratch(e->all_primes_stride * 4);
  for (const K& k : kernels) {
    const u64_t rows = 1ull << k.d;
    TileBuf A(e, rows), B(e, rows);
    for (u64_t i = 0; i < A.b.n; i++) A.b.v[i] = B.b.v[i] = rng.below(e->set.get()->primes[0]);
    Collector ca(e, scratch.v, rows, rows), cb(e, scratch.v, rows, 0);
    u64_t ta = k.plain(e, n64_row_storer(&ca), 0, 1, A.row(0), 1, 5, scratch.v);
    u64_t tb = k.tw(e, n64_row_storer(&cb), 0, 1, B.row(0), 1, 5, 0, scratch.v);
    EXPECT_NE(ta, 0u);
    EXPECT_EQ(tb, 0u);
    ASSERT_EQ(ca.rows, cb.rows) << k.d;
  }
}

// ---------------------------------------------------------------------------
// Tiles.

struct TileCase {
  u32_t b;    // row levels of the state
  u64_t B;    // column of the state
  u64_t col;  // first operand / output row of the column
  u64_t stride;
};

std::vector<TileCase> tile_cases(u32_t c) {
  if (kSmall) return {{c, 0, 0, 1}, {c + 1, 1, 1, 2}};
  return {{c, 0, 0, 1}, {c + 2, 3, 5, 3}, {c + 1, 1, 1, 2}};
}

// One forward tile against the reference: the column's rows in the transform
// buffer (other rows untouched), each operand row loaded once (in order for the
// leaves), the running twiddles moved on to the next column.
void check_forward_tile(const N64_TableEntry* e, u32_t c, bool neg, TileCase tc, Rng& rng) {
  SCOPED_TRACE(testing::Message() << "f=" << e->f << " m=" << e->m << " c=" << c << " b=" << tc.b << " B=" << tc.B
                                  << " col=" << tc.col << " stride=" << tc.stride << (neg ? " negacyclic" : " cyclic"));
  const u64_t rows = 1ull << c;
  const u64_t total = tc.col + rows * tc.stride;
  Operand op(e, total - tc.stride, rng);  // the column's last row lies past the end
  Slot slot(e);
  Loader ld{&op, slot.stage.v, {}};
  Data D(e, total);
  std::vector<u64_t> before(D.buf.v, D.buf.v + D.buf.n);
  N64_TwiddleState st;
  (neg ? NTT64_twiddles_fwd_n : NTT64_twiddles_fwd)(&st, slot.records.v, e, tc.b, c, tc.B);
  NTT64_fwd_tile(e, !neg, &ld, tc.col, c, slot.tile.v, D.row(tc.col), tc.stride, &st, slot.stage.v);
  std::vector<u64_t> expect_log;
  for (u64_t t = 0; t < rows; t++) expect_log.push_back(tc.col + t * tc.stride);
  if (c <= 3)
    ASSERT_EQ(ld.log, expect_log);
  else
    ASSERT_EQ(sorted(ld.log), expect_log);
  std::vector<u64_t> points = check_points(e);
  for (u32_t j = 0; j < e->f; j++) {
    std::vector<std::vector<u64_t>> in(rows, std::vector<u64_t>(e->row_points));
    for (u64_t t = 0; t < rows; t++)
      for (u64_t n = 0; n < e->row_points; n++) in[t][n] = op.get(tc.col + t * tc.stride, j, n);
    auto ref = ref_forward(e, j, c, Place{c, 0, neg, true, tc.b, tc.B}, in, points);
    for (u64_t r = 0; r < rows; r++)
      for (u64_t n : points)
        ASSERT_EQ(D.at(tc.col + r * tc.stride, j, n), ref[r][n]) << "row " << r << " prime " << j << " point " << n;
  }
  for (u64_t r = 0; r < total; r++)
    if (r < tc.col || (r - tc.col) % tc.stride != 0) {
      for (u64_t i = 0; i < D.words; i++) ASSERT_EQ(D.buf.v[r * D.words + i], before[r * D.words + i]) << "row " << r;
    }
  if (tc.B + 1 < (1ull << tc.b)) {
    Buf fresh(40 * (e->f << c));
    N64_TwiddleState next;
    (neg ? NTT64_twiddles_fwd_n : NTT64_twiddles_fwd)(&next, fresh.v, e, tc.b, c, tc.B + 1);
    for (u32_t j = 0; j < e->f; j++)
      for (u32_t i = 0; i < (1u << c); i++)
        for (int t = 0; t < 8; t++) ASSERT_EQ(st.record(j, i).running[t], next.record(j, i).running[t]);
  }
}

TEST(N64Tiles, ForwardTileAgainstNaiveColumn) {
  Rng rng(25);
  struct Depth {
    Shape s;
    s32_t depth;
  };
  std::vector<Depth> list = {{{3, 1}, 10}, {{5, 3}, 9}, {{7, 5}, 10}, {{9, 7}, 10}};
  if (kSmall) list = {{{3, 1}, 6}};
  for (Depth dp : list) {
    BuiltEntry be(dp.s.f, dp.s.m, dp.depth);
    const N64_TableEntry* e = be.entry;
    u32_t top = std::min<u32_t>(e->levels, kSmall ? 4 : 8);  // 8: the length kernels split too
    for (u32_t c = 2; c <= top; c++)
      for (bool neg : {false, true})
        for (TileCase tc : tile_cases(c)) {
          check_forward_tile(e, c, neg, tc, rng);
          if (::testing::Test::HasFatalFailure()) return;
        }
  }
}

// One inverse tile against the reference: transform-buffer rows of any 64-bit
// values, the residues of the naive inverse at the stage, rows in the required
// order, the OR of the tops of the rows inside the product, the buffer unchanged.
void check_inverse_tile(const N64_TableEntry* e, u32_t c, bool neg, TileCase tc, Rng& rng) {
  SCOPED_TRACE(testing::Message() << "f=" << e->f << " m=" << e->m << " c=" << c << " b=" << tc.b << " B=" << tc.B
                                  << " col=" << tc.col << " stride=" << tc.stride << (neg ? " negacyclic" : " cyclic"));
  const u64_t rows = 1ull << c;
  const u64_t total = tc.col + rows * tc.stride;
  Slot slot(e);
  Data D(e, total);
  for (u64_t i = 0; i < D.buf.n; i++) D.buf.v[i] = rng.next();
  std::vector<u64_t> before(D.buf.v, D.buf.v + D.buf.n);
  N64_TwiddleState st;
  (neg ? NTT64_twiddles_inv_n : NTT64_twiddles_inv)(&st, slot.records.v, e, tc.b, c, tc.B);
  const u64_t end = total - 2 * tc.stride;  // the last two rows past the product
  Collector col(e, slot.stage.v, total, end);
  u64_t top = NTT64_inv_tile(e, !neg, &col, tc.col, c, slot.tile.v, D.row(tc.col), tc.stride, &st, slot.stage.v);
  std::vector<u64_t> order;
  if (c <= 3)
    output_order(c, tc.col, tc.stride, order);
  else
    for (u64_t i = 0; i < (1ull << (c - c / 2)); i++)
      output_order(c / 2, tc.col + i * tc.stride, tc.stride << (c - c / 2), order);
  ASSERT_EQ(col.log, order);
  ASSERT_FALSE(col.out_of_range || col.bad_scratch || col.twice);
  u64_t expect_top = 0;
  for (u64_t t = 0; t < rows; t++)
    if (tc.col + t * tc.stride < end) expect_top |= Collector::top_of(tc.col + t * tc.stride);
  ASSERT_EQ(top, expect_top);
  ASSERT_EQ(0, std::memcmp(D.buf.v, before.data(), D.buf.n * 8)) << "the transform buffer changed";
  std::vector<u64_t> points = check_points(e);
  for (u32_t j = 0; j < e->f; j++) {
    std::vector<std::vector<u64_t>> in(rows, std::vector<u64_t>(e->row_points));
    for (u64_t r = 0; r < rows; r++)
      for (u64_t n = 0; n < e->row_points; n++) in[r][n] = D.at(tc.col + r * tc.stride, j, n);
    auto ref = ref_inverse(e, j, c, Place{c, 0, neg, true, tc.b, tc.B}, in, points);
    for (u64_t t = 0; t < rows; t++)
      for (u64_t n : points)
        ASSERT_EQ(col.rows[tc.col + t * tc.stride][j * e->row_points + n], ref[t][n])
            << "row " << t << " prime " << j << " point " << n;
  }
}

TEST(N64Tiles, InverseTileAgainstNaiveColumn) {
  Rng rng(26);
  struct Depth {
    Shape s;
    s32_t depth;
  };
  std::vector<Depth> list = {{{3, 1}, 10}, {{6, 7}, 10}, {{9, 5}, 10}};
  if (kSmall) list = {{{3, 1}, 6}};
  for (Depth dp : list) {
    BuiltEntry be(dp.s.f, dp.s.m, dp.depth);
    const N64_TableEntry* e = be.entry;
    u32_t top = std::min<u32_t>(e->levels, kSmall ? 4 : 8);
    for (u32_t c = 2; c <= top; c++)
      for (bool neg : {false, true})
        for (TileCase tc : tile_cases(c)) {
          check_inverse_tile(e, c, neg, tc, rng);
          if (::testing::Test::HasFatalFailure()) return;
        }
  }
}

// Forward tile then inverse tile with the matching setups: every row comes back
// as 2^c times the operand row; a column that lies wholly past the product
// returns 0.
TEST(N64Tiles, RoundTripScalesByTheRowCount) {
  Rng rng(27);
  BuiltEntry be(kSmall ? 3 : 8, kSmall ? 1 : 3, kSmall ? 6 : 10);
  const N64_TableEntry* e = be.entry;
  for (u32_t c = 2; c <= std::min<u32_t>(e->levels, kSmall ? 4 : 7); c++)
    for (bool neg : {false, true}) {
      SCOPED_TRACE(testing::Message() << "c=" << c << (neg ? " negacyclic" : " cyclic"));
      const u64_t rows = 1ull << c, stride = 2, col = 1, total = col + rows * stride;
      Operand op(e, total, rng);
      Slot slot(e);
      Loader ld{&op, slot.stage.v, {}};
      Data D(e, total);
      N64_TwiddleState st;
      (neg ? NTT64_twiddles_fwd_n : NTT64_twiddles_fwd)(&st, slot.records.v, e, c + 1, c, 1);
      NTT64_fwd_tile(e, !neg, &ld, col, c, slot.tile.v, D.row(col), stride, &st, slot.stage.v);
      (neg ? NTT64_twiddles_inv_n : NTT64_twiddles_inv)(&st, slot.records.v, e, c + 1, c, 1);
      Collector out(e, slot.stage.v, total, 0);
      EXPECT_EQ(0u, NTT64_inv_tile(e, !neg, &out, col, c, slot.tile.v, D.row(col), stride, &st, slot.stage.v));
      for (u64_t t = 0; t < rows; t++)
        for (u32_t j = 0; j < e->f; j++) {
          u64_t p = e->set.get()->primes[j];
          for (u64_t n = 0; n < e->row_points; n++)
            ASSERT_EQ(out.rows[col + t * stride][j * e->row_points + n],
                      ref_mul(op.get(col + t * stride, j, n), rows, p))
                << t << " " << j << " " << n;
        }
    }
}

#if defined(TARNEX_X64)
// The AVX2 and portable instances give the same bits: transform rows, records,
// tile buffers and the rows handed to the stage.
TEST(N64Tiles, PortableAndAvx2Agree) {
  Rng rng(28);
  for (Shape s : {Shape{3, 1}, Shape{6, 7}, Shape{9, 5}}) {
    BuiltEntry be(s.f, s.m, 11);
    const N64_TableEntry* e = be.entry;
    for (u32_t c = 2; c <= std::min<u32_t>(e->levels, 8); c++)
      for (bool neg : {false, true}) {
        SCOPED_TRACE(testing::Message() << "f=" << s.f << " c=" << c << (neg ? " negacyclic" : " cyclic"));
        const u64_t rows = 1ull << c, total = rows * 2;
        Operand op(e, total, rng);
        Slot sx(e), sy(e);
        Loader lx{&op, sx.stage.v, {}}, ly{&op, sy.stage.v, {}};
        Data X(e, total), Y(e, total);
        N64_TwiddleState tx, ty;
        (neg ? NTT64_twiddles_fwd_n : NTT64_twiddles_fwd)(&tx, sx.records.v, e, c + 1, c, 1);
        (neg ? NTT64_twiddles_fwd_n : NTT64_twiddles_fwd)(&ty, sy.records.v, e, c + 1, c, 1);
        n64_kernels_portable().fwd_tile(e, !neg, n64_row_loader(&lx), 1, c, sx.tile.v, X.row(1), 2, &tx, sx.stage.v);
        n64_kernels_avx2().fwd_tile(e, !neg, n64_row_loader(&ly), 1, c, sy.tile.v, Y.row(1), 2, &ty, sy.stage.v);
        ASSERT_EQ(0, std::memcmp(X.buf.v, Y.buf.v, X.buf.n * 8));
        ASSERT_EQ(0, std::memcmp(sx.records.v, sy.records.v, 320 * (s.f << c)));
        ASSERT_EQ(0, std::memcmp(sx.tile.v, sy.tile.v, (rows * e->all_primes_stride * 4) * 8));
        for (u64_t i = 0; i < X.buf.n; i++) X.buf.v[i] = Y.buf.v[i] = rng.next();
        (neg ? NTT64_twiddles_inv_n : NTT64_twiddles_inv)(&tx, sx.records.v, e, c + 1, c, 1);
        (neg ? NTT64_twiddles_inv_n : NTT64_twiddles_inv)(&ty, sy.records.v, e, c + 1, c, 1);
        Collector cx(e, sx.stage.v, total, total), cy(e, sy.stage.v, total, total);
        u64_t ox = n64_kernels_portable().inv_tile(e, !neg, n64_row_storer(&cx), 1, c, sx.tile.v, X.row(1), 2, &tx,
                                                   sx.stage.v);
        u64_t oy =
            n64_kernels_avx2().inv_tile(e, !neg, n64_row_storer(&cy), 1, c, sy.tile.v, Y.row(1), 2, &ty, sy.stage.v);
        ASSERT_EQ(ox, oy);
        ASSERT_EQ(cx.log, cy.log);
        ASSERT_EQ(cx.rows, cy.rows);
        ASSERT_EQ(0, std::memcmp(sx.records.v, sy.records.v, 320 * (s.f << c)));
      }
    // the splitters on their own, at a non-zero index of a deeper level
    for (u32_t d = 2; d <= 7; d++)
      for (bool neg : {false, true}) {
        Operand op(e, 1ull << d, rng);
        Buf scratch(e->all_primes_stride * 4);
        Loader lx{&op, scratch.v, {}}, ly{&op, scratch.v, {}};
        TileBuf A(e, 1ull << d), B(e, 1ull << d);
        n64_kernels_portable().fwd_unrolled(e, !neg, n64_row_loader(&lx), 0, 1, d, A.row(0), 1, d + 2, 3, scratch.v);
        n64_kernels_avx2().fwd_unrolled(e, !neg, n64_row_loader(&ly), 0, 1, d, B.row(0), 1, d + 2, 3, scratch.v);
        ASSERT_EQ(0, std::memcmp(A.b.v, B.b.v, A.b.n * 8)) << d << " " << neg;
        Collector cx(e, scratch.v, 1ull << d, 1ull << d), cy(e, scratch.v, 1ull << d, 1ull << d);
        n64_kernels_portable().inv_unrolled(e, !neg, n64_row_storer(&cx), 0, 1, d, A.row(0), 1, d + 2, 3, scratch.v);
        n64_kernels_avx2().inv_unrolled(e, !neg, n64_row_storer(&cy), 0, 1, d, B.row(0), 1, d + 2, 3, scratch.v);
        ASSERT_EQ(cx.rows, cy.rows) << d << " " << neg;
      }
  }
}
#endif

// The console's output, sent to standard error where a death test reads it.
struct StderrSink : Console::OutputSink {
  void write(const char* data, upL_t bytes) override { std::fwrite(data, 1, bytes, stderr); }
  void set_attribute(int) override {}
};
void to_stderr() {
  static StderrSink sink;
  Console::set_output_sink(&sink);
}

// Fewer than two levels stop the negacyclic setups and the tiles.
TEST(N64TilesDeathTest, FewerThanTwoLevelsStop) {
  BuiltEntry be(3, 1, 5);
  const N64_TableEntry* e = be.entry;
  Slot slot(e);
  N64_TwiddleState st;
  EXPECT_EXIT(to_stderr(); NTT64_twiddles_fwd_n(&st, slot.records.v, e, 4, 1, 0), testing::ExitedWithCode(1),
                           "Invalid Function Parameters:");
  EXPECT_EXIT(to_stderr(); NTT64_twiddles_inv_n(&st, slot.records.v, e, 4, 1, 0), testing::ExitedWithCode(1),
                           "Invalid Function Parameters:");
  NTT64_twiddles_fwd(&st, slot.records.v, e, 4, 2, 0);
  Rng rng(29);
  Operand op(e, 4, rng);
  Loader ld{&op, slot.stage.v, {}};
  Data D(e, 4);
  EXPECT_EXIT(to_stderr(); NTT64_fwd_tile(e, true, &ld, 0, 1, slot.tile.v, D.row(0), 1, &st, slot.stage.v),
                           testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

}  // namespace
