// Forward and inverse drivers of the 64-bit NTT in memory, through test stages
// that load and collect residues directly:
// - every forward path (single block, serial, parallel over 2, 3 and 8 slots on
//   the "none" and push-pool frameworks; cyclic and negacyclic) leaves the buffer
//   of the textbook in-place DIF over the rows followed by the row kernels;
// - inverse after forward with the pointwise square or product returns N times
//   the naive cyclic or negacyclic convolution on every path, with the OR of the
//   row tops;
// - the parallel splits of a block deeper than the block depth equal the
//   sequential ones; the column pass hands every output chunk to one slot in
//   increasing row order;
// - the block operations of an out-of-core batch: square_block and
//   multiply_block on blocks that are whole transforms give the convolutions,
//   for any slot count; forward_input and the splits give the forward transform.
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <vector>
#include "multiply/ntt64/n64_block_passes.h"
#include "multiply/ntt64/n64_forward.h"
#include "multiply/ntt64/n64_inverse.h"
#include "n64_fixture.h"
#include "n64_naive.h"
#include "n64_rows_ref.h"
#include "platform/parallel/frameworks.h"

using namespace kzp;
using namespace n64test;

namespace {

const bool kSmall = sizeof(void*) == 4;

// Loads rows of a residue operand: point n of prime j is x[j][n].
struct ResidueLoader {
  const N64_TableEntry* e;
  const std::vector<Rows>* x;
  void load(u64_t* row, u64_t index, void*) const {
    const u64_t R = e->row_points;
    for (u32_t j = 0; j < e->f; j++) std::memcpy(row + j * e->row_stride * 4, &(*x)[j][index * R], R * 8);
  }
};

// Collects finished rows, reduced, and the order in which each slot (told by its
// output row) received them. Distinct rows and distinct slots only: safe across
// threads.
struct RowCollector {
  const N64_TableEntry* e;
  u64_t* rows_base;
  std::vector<Rows> out;
  std::vector<std::vector<u64_t>> order;
  RowCollector(const N64_TableEntry* e_, u64_t rows, u64_t* base, u64_t slots)
      : e(e_), rows_base(base), out(e_->f, Rows(rows * e_->row_points, ~0ull)), order(slots) {}
  static u64_t top_of(u64_t index) { return (index * 0x9E3779B1ull) & 0xFFFFFFFFFFull; }
  u64_t convert_row(u64_t* row, u64_t index, void* scratch) {
    const u64_t R = e->row_points;
    for (u32_t j = 0; j < e->f; j++) {
      u64_t p = e->prime_block(j)->p;
      for (u64_t k = 0; k < R; k++) out[j][index * R + k] = row[j * e->row_stride * 4 + k] % p;
    }
    order[((u64_t*)scratch - rows_base) / (e->all_primes_stride * 4)].push_back(index);
    return top_of(index);
  }
};

// The per-slot areas of a transform: block scratch, row area, twiddle work.
struct Areas {
  Words scratch, rows, work;
  Areas(const N64_TableEntry* e, u64_t slots)
      : scratch(e->block_span * 4 * slots),
        rows(e->all_primes_stride * 4 * slots),
        work(40 * e->all_primes_rows * slots) {}
};

struct Case {
  u32_t f, m;
  s32_t depth;
  u32_t a;
};

std::vector<Case> cases() {
  if (kSmall) return {{3, 1, 6, 4}, {3, 1, 5, 5}};
  return {{3, 1, 6, 4}, {4, 3, 5, 7}, {3, 1, 5, 9}, {5, 5, 7, 6}, {9, 7, 7, 5}};
}

// A path of the drivers: single block (tasks 0), or the parallel driver with a
// task count on a framework.
struct Path {
  u64_t tasks;
  bool pool;
};
std::vector<Path> paths() {
  std::vector<Path> v = {{0, false}, {1, false}};
  for (u64_t t : {2, 3, 8}) {
    v.push_back({t, false});
    v.push_back({t, true});
  }
  return v;
}

struct Transform {
  const N64_TableEntry* e;
  u32_t a, g;
  u64_t rows, R, N;
  Transform(const N64_TableEntry* e_, u32_t a_) : e(e_), a(a_) {
    g = std::min<u32_t>(e->levels, a - 2);
    rows = (u64_t)1 << a;
    R = e->row_points;
    N = rows * R;
  }
  bool single_allowed() const { return a <= e->levels && a <= e->dmin; }
  u64_t slots(u64_t tasks) const { return std::min<u64_t>(std::max<u64_t>(tasks, 1), (u64_t)1 << (a - g)); }
};

// Random residues, or a few nonzero points (cheap naive convolutions).
std::vector<Rows> operand(const N64_TableEntry* e, u64_t N, Rng& rng, u64_t nonzero) {
  std::vector<Rows> x(e->f, Rows(N, 0));
  if (nonzero == 0) {
    for (u32_t j = 0; j < e->f; j++)
      for (u64_t n = 0; n < N; n++) x[j][n] = rng.below(e->prime_block(j)->p);
    return x;
  }
  for (u64_t i = 0; i < nonzero; i++) {
    u64_t n = rng.below(N);
    for (u32_t j = 0; j < e->f; j++) x[j][n] = rng.below(e->prime_block(j)->p);
  }
  return x;
}

// The forward reference of prime j: the weights psi^n (negacyclic), the DIF
// across rows, the row kernels.
Rows forward_ref(const Transform& t, u32_t j, const Rows& x, bool cyclic) {
  const u64_t p = t.e->prime_block(j)->p;
  Rows y = x;
  if (!cyclic) {
    u64_t psi = set_root(t.e, j, t.e->row_shift + t.a + 1, false), w = 1;
    for (u64_t n = 0; n < t.N; n++, w = ref_mul(w, psi, p)) y[n] = ref_mul(y[n], w, p);
  }
  dif_rows(t.e, j, y, t.a);
  return row_forward(t.e, j, y);
}

// Runs one forward path into T.
void run_forward(const Transform& t, Path path, bool cyclic, const std::vector<Rows>& x, u64_t* T,
                 BasicParallelizer& none, BasicParallelizer& pool) {
  ResidueLoader loader{t.e, &x};
  N64_RowLoader stage = n64_row_loader(&loader);
  u64_t h = t.slots(path.tasks);
  Areas A(t.e, h);
  if (path.tasks == 0)
    N64_forward_single(t.e, stage, t.a, A.scratch.v, T, A.rows.v);
  else
    N64_forward_parallel(t.e, cyclic ? 1 : 0, stage, t.a, t.g, A.scratch.v, T, A.work.v, A.rows.v,
                         path.pool ? &pool : &none, h);
}

struct Frameworks {
  NoParallelizer none;
  PushPoolParallelizer pool;
  Frameworks() { pool.start(); }
};

TEST(N64Drivers, ForwardPathsMatchTheTextbookTransform) {
  Rng rng(201);
  Frameworks fw;
  for (Case k : cases()) {
    BuiltEntry be(k.f, k.m, k.depth);
    Transform t(be.entry, k.a);
    const u64_t words = t.rows * t.e->all_primes_vectors * 4;
    for (bool cyclic : {true, false}) {
      std::vector<Rows> x = operand(t.e, t.N, rng, 0);
      std::vector<Rows> ref(t.e->f);
      for (u32_t j = 0; j < t.e->f; j++) ref[j] = forward_ref(t, j, x[j], cyclic);
      for (Path path : paths()) {
        if (path.tasks == 0 && !(cyclic && t.single_allowed())) continue;
        SCOPED_TRACE(testing::Message() << "f=" << k.f << " m=" << k.m << " a=" << k.a << " cyclic=" << cyclic
                                        << " tasks=" << path.tasks << " pool=" << path.pool);
        Words T(words);
        run_forward(t, path, cyclic, x, T.v, fw.none, fw.pool);
        for (u32_t j = 0; j < t.e->f; j++) ASSERT_EQ(get_rows(t.e, T.v, j, t.rows), ref[j]) << "prime " << j;
      }
    }
  }
}

// Naive cyclic (sign +1) or negacyclic (-1) convolution of one prime, times N.
Rows naive_convolution(const Transform& t, u32_t j, const Rows& x, const Rows& y, bool cyclic) {
  const u64_t p = t.e->prime_block(j)->p, N = t.N;
  Rows c(N, 0);
  std::vector<u64_t> nx, ny;
  for (u64_t n = 0; n < N; n++) {
    if (x[n]) nx.push_back(n);
    if (y[n]) ny.push_back(n);
  }
  for (u64_t u : nx)
    for (u64_t v : ny) {
      u64_t w = ref_mul(x[u], y[v], p), n = u + v;
      if (n >= N) {
        n -= N;
        if (!cyclic) w = (p - w) % p;
      }
      c[n] = add_mod(c[n], w, p);
    }
  for (u64_t n = 0; n < N; n++) c[n] = ref_mul(c[n], N % p, p);
  return c;
}

TEST(N64Drivers, InverseAfterForwardGivesTheConvolution) {
  Rng rng(202);
  Frameworks fw;
  for (Case k : cases()) {
    BuiltEntry be(k.f, k.m, k.depth);
    Transform t(be.entry, k.a);
    const u64_t words = t.rows * t.e->all_primes_vectors * 4;
    // dense operands where the naive product is cheap enough, sparse otherwise
    const u64_t nonzero = !kSmall && t.N * t.N * t.e->f <= (1ull << 26) ? 0 : 24;
    for (bool cyclic : {true, false})
      for (bool product : {false, true}) {
        std::vector<Rows> x = operand(t.e, t.N, rng, nonzero);
        std::vector<Rows> y = product ? operand(t.e, t.N, rng, nonzero) : x;
        std::vector<Rows> ref(t.e->f);
        for (u32_t j = 0; j < t.e->f; j++) ref[j] = naive_convolution(t, j, x[j], y[j], cyclic);
        Words TX(words), TY(words);
        run_forward(t, {1, false}, cyclic, x, TX.v, fw.none, fw.pool);
        if (product) run_forward(t, {1, false}, cyclic, y, TY.v, fw.none, fw.pool);
        u64_t expected_top = 0;
        for (u64_t r = 0; r < t.rows; r++) expected_top |= RowCollector::top_of(r);
        for (Path path : paths()) {
          if (path.tasks == 0 && !(cyclic && t.single_allowed())) continue;
          SCOPED_TRACE(testing::Message()
                       << "f=" << k.f << " m=" << k.m << " a=" << k.a << " cyclic=" << cyclic << " product=" << product
                       << " tasks=" << path.tasks << " pool=" << path.pool);
          Words T(words);
          std::memcpy(T.v, TX.v, words * 8);
          std::vector<u64_t> u_before(TY.v, TY.v + words);
          u64_t h = t.slots(path.tasks);
          Areas A(t.e, h);
          RowCollector collector(t.e, t.rows, A.rows.v, h);
          N64_RowStorer stage = n64_row_storer(&collector);
          BasicParallelizer* f = path.pool ? (BasicParallelizer*)&fw.pool : &fw.none;
          u64_t top;
          if (path.tasks == 0)
            top = product ? N64_inverse_fmul_single(t.e, stage, t.a, A.scratch.v, T.v, TY.v, A.rows.v)
                          : N64_inverse_fsqr_single(t.e, stage, t.a, A.scratch.v, T.v, A.rows.v);
          else
            top = product ? N64_inverse_fmul_parallel(t.e, cyclic, stage, t.a, t.g, A.scratch.v, T.v, TY.v, A.work.v,
                                                      A.rows.v, f, h)
                          : N64_inverse_fsqr_parallel(t.e, cyclic, stage, t.a, t.g, A.scratch.v, T.v, A.work.v,
                                                      A.rows.v, f, h);
          EXPECT_EQ(top, expected_top);
          for (u32_t j = 0; j < t.e->f; j++) ASSERT_EQ(collector.out[j], ref[j]) << "prime " << j;
          ASSERT_EQ(std::vector<u64_t>(TY.v, TY.v + words), u_before);
          // every row exactly once
          u64_t seen = 0;
          for (auto& o : collector.order) seen += o.size();
          ASSERT_EQ(seen, t.rows);
        }
      }
  }
}

// A block deeper than the block depth shared by several slots: the parallel
// splits give the sequential ones' words.
TEST(N64Drivers, ParallelSplitsEqualTheSequentialOnes) {
  Rng rng(203);
  Frameworks fw;
  BuiltEntry be(3, 1, 5);
  const N64_TableEntry* e = be.entry;
  for (u32_t a : {6u, kSmall ? 6u : 8u})
    for (int kind = 0; kind < 3; kind++)
      for (u64_t n : {2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << "a'=" << a << " kind=" << kind << " slots=" << n);
        const u64_t words = ((u64_t)1 << a) * e->all_primes_vectors * 4;
        Words X(words), Y(words), U(words);
        for (u64_t i = 0; i < words; i++) {
          u64_t p = e->prime_block((u32_t)(i / e->row_vectors / 4 % e->f))->p;
          X.v[i] = rng.below(p);
          U.v[i] = rng.below(p);
        }
        std::memcpy(Y.v, X.v, words * 8);
        Areas one(e, 1), many(e, n);
        if (kind == 0) {
          N64_forward_split(e, a, one.scratch.v, X.v, one.work.v);
          N64_forward_split_parallel(e, a, many.scratch.v, Y.v, many.work.v, &fw.pool, n);
        } else if (kind == 1) {
          N64_inverse_fsqr_split(e, a, one.scratch.v, X.v, one.work.v);
          N64_inverse_fsqr_split_parallel(e, a, many.scratch.v, Y.v, many.work.v, &fw.pool, n);
        } else {
          N64_inverse_fmul_split(e, a, one.scratch.v, X.v, U.v, one.work.v);
          N64_inverse_fmul_split_parallel(e, a, many.scratch.v, Y.v, U.v, many.work.v, &fw.pool, n);
        }
        ASSERT_EQ(0, std::memcmp(X.v, Y.v, words * 8));
      }
}

// Three tasks over eight columns: columns 0 .. 3 on the first slot, 4 .. 5 and
// 6 .. 7 on the others; each slot takes its rows column after column, so the
// rows v*8 + i of a run of columns arrive in increasing order from one slot.
TEST(N64Drivers, ColumnPassKeepsChunksOnOneSlotInOrder) {
  Frameworks fw;
  BuiltEntry be(3, 1, 5);
  const N64_TableEntry* e = be.entry;
  const u32_t a = 5, c = 2;
  const u64_t B = 8, words = ((u64_t)1 << a) * e->all_primes_vectors * 4;
  Words T(words);
  Areas A(e, 3);
  RowCollector collector(e, (u64_t)1 << a, A.rows.v, 3);
  N64_RowStorer stage = n64_row_storer(&collector);
  N64_inverse_outer(e, 1, stage, 0, c, B, A.scratch.v, T.v, B, a, 0, A.work.v, A.rows.v, &fw.pool, 3);
  std::vector<std::vector<u64_t>> columns = {{0, 1, 2, 3}, {4, 5}, {6, 7}};
  for (u64_t s = 0; s < 3; s++) {
    std::vector<u64_t> expected;
    for (u64_t i : columns[s])
      for (u64_t v = 0; v < 4; v++) expected.push_back(v * B + i);
    std::vector<u64_t> got = collector.order[s];
    // within one column the tile may order its rows as it likes; columns follow
    // one another
    for (u64_t q = 0; q < got.size(); q += 4) std::sort(got.begin() + q, got.begin() + q + 4);
    EXPECT_EQ(got, expected) << "slot " << s;
  }
}

// A batch of n blocks, each a whole transform of 2^L rows: square_block leaves
// N times each block's cyclic self-convolution (inverse row levels done, row
// kernels' inverse unscaled), multiply_block the product with B, on any slot count.
TEST(N64BlockPassBlocks, SquareAndMultiplyBlocksGiveConvolutions) {
  Rng rng(204);
  Frameworks fw;
  BuiltEntry be(3, 1, kSmall ? 5 : 6);
  const N64_TableEntry* e = be.entry;
  const u32_t L = kSmall ? 4 : 6;
  const u64_t n = 3;
  Transform t(e, L);
  const u64_t block_words = t.rows * e->all_primes_vectors * 4;
  // the operands: sparse, every block its own
  std::vector<std::vector<Rows>> xs, ys;
  for (u64_t c = 0; c < n; c++) {
    xs.push_back(operand(e, t.N, rng, 16));
    ys.push_back(operand(e, t.N, rng, 16));
  }
  auto put = [&](u64_t* T, const std::vector<std::vector<Rows>>& v) {
    for (u64_t c = 0; c < n; c++)
      for (u64_t r = 0; r < t.rows; r++)
        for (u32_t j = 0; j < e->f; j++)
          std::memcpy(T + c * block_words + (r * e->f + j) * e->row_vectors * 4, &v[c][j][r * t.R], t.R * 8);
  };
  for (bool product : {false, true})
    for (u64_t slots : {1, 2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << "product=" << product << " slots=" << slots);
      Words A(block_words * n), B(block_words * n);
      put(A.v, xs);
      put(B.v, ys);
      Areas areas(e, slots);
      N64_PassContext ctx{};
      ctx.block_scratch = areas.scratch.v;
      ctx.twiddle_work = areas.work.v;
      ctx.cyclic = 1;
      BasicParallelizer& f = slots == 3 ? (BasicParallelizer&)fw.none : (BasicParallelizer&)fw.pool;
      if (product)
        n64_multiply_block(e, L, n, A.v, B.v, f, slots, ctx);
      else
        n64_square_block(e, L, n, A.v, f, slots, ctx);
      for (u64_t c = 0; c < n; c++)
        for (u32_t j = 0; j < e->f; j++) {
          Rows ref = naive_convolution(t, j, xs[c][j], product ? ys[c][j] : xs[c][j], true);
          Rows got = get_rows(e, A.v + c * block_words, j, t.rows);
          u64_t p = e->prime_block(j)->p;
          for (u64_t i = 0; i < t.N; i++) ASSERT_EQ(got[i] % p, ref[i]) << "block " << c << " prime " << j;
        }
    }
  // an empty batch runs nothing
  Areas areas(e, 1);
  N64_PassContext ctx{};
  ctx.block_scratch = areas.scratch.v;
  ctx.twiddle_work = areas.work.v;
  n64_square_block(e, L, 0, nullptr, fw.none, 1, ctx);
  n64_multiply_block(e, L, 0, nullptr, nullptr, fw.none, 1, ctx);
}

// The input pass over all columns of a transform, then the splits of its blocks,
// is the whole forward transform (cyclic and negacyclic), for any slot count.
TEST(N64BlockPassBlocks, ForwardInputThenSplitsIsTheForwardTransform) {
  Rng rng(205);
  Frameworks fw;
  BuiltEntry be(4, 3, 5);
  Transform t(be.entry, kSmall ? 5 : 7);
  const N64_TableEntry* e = t.e;
  const u64_t C = (u64_t)1 << (t.a - t.g), words = t.rows * e->all_primes_vectors * 4;
  for (bool cyclic : {true, false}) {
    std::vector<Rows> x = operand(e, t.N, rng, 0);
    std::vector<Rows> ref(e->f);
    for (u32_t j = 0; j < e->f; j++) ref[j] = forward_ref(t, j, x[j], cyclic);
    ResidueLoader loader{e, &x};
    for (u64_t slots : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "cyclic=" << cyclic << " slots=" << slots);
      Words T(words);
      Areas areas(e, slots);
      N64_PassContext ctx{};
      ctx.block_scratch = areas.scratch.v;
      ctx.twiddle_work = areas.work.v;
      ctx.row_buffer = areas.rows.v;
      ctx.cyclic = cyclic ? 1 : 0;
      n64_forward_input(e, t.g, C, n64_row_loader(&loader), T.v, t.a, 0, fw.pool, slots, ctx);
      for (u64_t c = 0; c < ((u64_t)1 << t.g); c++)
        N64_forward_split(e, t.a - t.g, areas.scratch.v, T.v + c * C * e->all_primes_vectors * 4, areas.work.v);
      for (u32_t j = 0; j < e->f; j++) ASSERT_EQ(get_rows(e, T.v, j, t.rows), ref[j]) << "prime " << j;
    }
  }
}

// The single-block paths need at least 4 row levels.
TEST(N64DriversDeathTest, SingleBlockBelowFourLevelsStops) {
  BuiltEntry be(3, 1, 5);
  const N64_TableEntry* e = be.entry;
  Transform t(e, 3);
  Words T(t.rows * e->all_primes_vectors * 4);
  Areas A(e, 1);
  Rng rng(206);
  std::vector<Rows> x = operand(e, t.N, rng, 4);
  ResidueLoader loader{e, &x};
  RowCollector collector(e, t.rows, A.rows.v, 1);
  EXPECT_EXIT(N64_forward_single(e, n64_row_loader(&loader), 3, A.scratch.v, T.v, A.rows.v), testing::ExitedWithCode(1),
              "");
  EXPECT_EXIT(N64_inverse_fsqr_single(e, n64_row_storer(&collector), 3, A.scratch.v, T.v, A.rows.v),
              testing::ExitedWithCode(1), "");
  EXPECT_EXIT(N64_inverse_fmul_single(e, n64_row_storer(&collector), 3, A.scratch.v, T.v, T.v, A.rows.v),
              testing::ExitedWithCode(1), "");
}

}  // namespace
