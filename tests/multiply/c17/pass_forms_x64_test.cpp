// Whole products through every form of the passes over packed transform
// rows: the single block, the one-task tiles and splits (tiles within the
// tile depth and beyond it), and the parallel tasks with 1, 2, 3 and 8
// slots, cyclic and weighted (negacyclic) transforms of operands whose
// product fits, square and product. Small sizes against a schoolbook
// product; every form against the others word for word and against the
// product modulo 2^61 - 1.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/c17/c17_level_tasks.h"
#include "platform/parallel/frameworks.h"
#include "tests/multiply/c17/packed_block.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace kzp;
using c17test::Aligned;
using c17test::Block;
using c17test::Entry;

// The words of x * y, the naive way.
constexpr auto schoolbook = &multest::naive_mul<u32_t>;

// The value of the words modulo 2^61 - 1.
u64_t mod61(const std::vector<u32_t>& x) {
  const u64_t M = ((u64_t)1 << 61) - 1;
  unsigned __int128 v = 0;
  for (size_t i = x.size(); i-- > 0;) v = ((v << 32) + x[i]) % M;
  return (u64_t)v;
}

enum Form { Single, Serial, Parallel };

// The work memory of `tasks` slots and one transform's forms over it.
struct Rig {
  const C17_TableEntry& e;
  u32_t a, t;
  u64_t tasks;
  Aligned scratch, work;
  std::vector<C17_TwiddleRecord> twiddles;
  SpawnParallelizer spawn;
  Rig(const C17_TableEntry& e_, u32_t a_, u32_t t_, u64_t tasks_)
      : e(e_),
        a(a_),
        t(t_),
        tasks(tasks_),
        scratch(tasks_ * 4 * e_.rows_vectors_b),
        work(tasks_ * 4 * e_.stage_vectors),
        twiddles(tasks_ * e_.prime_rows_b) {}

  void forward(Form form, u8_t cyclic, const std::vector<u32_t>& x, Block& X) {
    C17_InputStageStorage place;
    const C17_InputStage* in = make_C17_InputStage(&place, &e, x.data(), x.size());
    const u64_t count = (u64_t)1 << (a - t);
    switch (form) {
      case Single: return C17_forward_single(&e, in, a, scratch.p, X.data.p, work.p);
      case Serial: return C17_forward_serial(&e, cyclic, in, a, t, scratch.p, X.data.p, twiddles.data(), work.p);
      case Parallel: {
        C17_fwd_column_task columns(&e, cyclic, in, 0, t, scratch.p, X.data.p, count, 1, a, 0, 0, twiddles.data(),
                                    work.p);
        run_in_parallel_2d(spawn, columns, 0, count, 0, tasks);
        C17_fwd_block_task blocks(&e, a - t, scratch.p, X.data.p, twiddles.data(), &spawn);
        run_in_parallel_2d(spawn, blocks, 0, (u64_t)1 << t, 0, tasks);
      }
    }
  }
  // The product (square when Y is null) into n words; the redundancy word in
  // r. wrap: 0 the linear product (which must fit), 1 modulo 2^(32n) - 1, -1
  // modulo 2^(32n) + 1 (its flag in wrap).
  std::vector<u32_t> inverse(Form form, u8_t cyclic, Block& X, const Block* Y, u64_t n, u64_t& r, int& wrap) {
    std::vector<u32_t> z(n);
    // Every row a seam block of its own: the tasks hand rows over in any order.
    std::vector<s64_t> seams(vst_seam_area_bytes(e.prime_count, a) / 8);
    C17_OutputStageStorage place;
    C17_OutputStage* out =
        make_C17_OutputStage(&place, &e, VST_Window{z.data(), 0, n}, e.shift + a, a, seams.data(), a);
    const u64_t* B = Y ? Y->data.p : nullptr;
    const u64_t count = (u64_t)1 << (a - t);
    switch (form) {
      case Single:
        r = B ? C17_inverse_fmul_single(&e, out, a, scratch.p, X.data.p, B, work.p)
              : C17_inverse_fsqr_single(&e, out, a, scratch.p, X.data.p, work.p);
        break;
      case Serial:
        r = B ? C17_inverse_fmul_serial(&e, cyclic, out, a, t, scratch.p, X.data.p, B, twiddles.data(), work.p)
              : C17_inverse_fsqr_serial(&e, cyclic, out, a, t, scratch.p, X.data.p, twiddles.data(), work.p);
        break;
      case Parallel:
        if (B) {
          C17_mul_block_task blocks(&e, a - t, scratch.p, X.data.p, B, twiddles.data(), &spawn);
          run_in_parallel_2d(spawn, blocks, 0, (u64_t)1 << t, 0, tasks);
        } else {
          C17_sqr_block_task blocks(&e, a - t, scratch.p, X.data.p, twiddles.data(), &spawn);
          run_in_parallel_2d(spawn, blocks, 0, (u64_t)1 << t, 0, tasks);
        }
        r = C17_inverse_outer(&e, cyclic, out, 0, t, count, scratch.p, X.data.p, count, a, 0, twiddles.data(), work.p,
                              &spawn, tasks);
    }
    if (wrap == 0)
      EXPECT_EQ(out->finish_linear(), 0);
    else
      wrap = wrap > 0 ? out->finish_cyclic() : out->finish_negacyclic();
    out->~C17_OutputStage();
    return z;
  }
  std::vector<u32_t> product(Form form, u8_t cyclic, const std::vector<u32_t>& x, const std::vector<u32_t>* y, u64_t n,
                             u64_t& r, int wrap = 0) {
    Block X(e, a), Y(e, a);
    forward(form, cyclic, x, X);
    if (y) forward(form, cyclic, *y, Y);
    return inverse(form, cyclic, X, y ? &Y : nullptr, n, r, wrap);
  }
};

struct Case {
  u32_t f, m, A, B, a;
  bool square;
};
// Tile depth 3 (block depth 5 or 6, so the tiles of a - 2 levels recurse)
// and 4 to 6 (block depth 8: the single block up to the in-table and tile
// depth).
const Case cases[] = {{4, 1, 5, 8, 5, false},
                      {6, 3, 5, 8, 4, true},
                      {9, 5, 4, 8, 4, false},
                      {4, 1, 3, 5, 7, false},
                      {5, 7, 3, 6, 6, true}};

TEST(C17PassForms, EveryFormGivesTheSchoolbookProduct) {
  for (const Case& c : cases)
    for (u8_t cyclic : {(u8_t)1, (u8_t)0}) {
      Entry E(c.f, c.m, c.A, c.B, false);
      const C17_TableEntry& e = E.e;
      const u64_t n = C17_input_words_per_row(e.prime_count, e.points) << c.a;
      std::mt19937_64 rng(c.f * 64 + c.m * 8 + c.a);
      std::vector<u32_t> x(n / 2 - 3), y(n / 2 - 5);
      for (auto& w : x) w = (u32_t)rng();
      for (auto& w : y) w = c.a % 2 ? ~0u : (u32_t)rng();
      const std::vector<u32_t>& yy = c.square ? x : y;
      std::vector<u32_t> want = schoolbook(x, yy);
      want.resize(n);
      for (u32_t t : {2u, std::min(e.tile_depth, c.a - 2), c.a - 2})
        for (Form form : {Single, Serial, Parallel})
          for (u64_t tasks : {(u64_t)1, (u64_t)3}) {
            const bool single_fits = c.a <= e.depth_a && c.a <= e.tile_depth && cyclic;
            if (form == Single && !(t == 2 && tasks == 1 && single_fits)) continue;
            if (form != Parallel && tasks != 1) continue;
            SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " a " << c.a << " t " << t << " form "
                                            << form << " tasks " << tasks << (cyclic ? " cyclic" : " negacyclic"));
            Rig rig(e, c.a, t, tasks);
            u64_t r = 0;
            const std::vector<u32_t> z = rig.product(form, cyclic, x, c.square ? nullptr : &y, n, r);
            for (u64_t i = 0; i < n; i++) ASSERT_EQ(z[i], want[i]) << "word " << i;
            EXPECT_LT(r, (u64_t)1 << 47);
          }
    }
}

TEST(C17PassForms, TasksOneTwoThreeAndEightGiveTheSameWords) {
  // 2^9 rows: 4 tile columns of 7 levels (above the tile depth) or 2^7
  // columns of 2 levels, blocks of 7 levels above the block depth split
  // again over the slots of one block.
  Entry E(4, 1, 3, 5, false);
  const C17_TableEntry& e = E.e;
  const u32_t a = 9;
  const u64_t n = C17_input_words_per_row(e.prime_count, e.points) << a;
  std::mt19937_64 rng(99);
  std::vector<u32_t> x(n / 2 - 1), y(n / 2 - 7);
  for (auto& w : x) w = (u32_t)rng();
  for (auto& w : y) w = (u32_t)rng();
  const u64_t M = ((u64_t)1 << 61) - 1, want = (u64_t)((unsigned __int128)mod61(x) * mod61(y) % M);
  for (u8_t cyclic : {(u8_t)1, (u8_t)0})
    for (u32_t t : {2u, 7u}) {
      std::vector<u32_t> first;
      u64_t first_r = 0;
      for (u64_t tasks : {(u64_t)1, (u64_t)2, (u64_t)3, (u64_t)8}) {
        SCOPED_TRACE(testing::Message() << "t " << t << " tasks " << tasks << (cyclic ? " cyclic" : " negacyclic"));
        Rig rig(e, a, t, tasks);
        u64_t r = 0;
        const std::vector<u32_t> z = rig.product(tasks == 1 ? Serial : Parallel, cyclic, x, &y, n, r);
        if (tasks == 1) {
          EXPECT_EQ(mod61(z), want);
          first = z, first_r = r;
        } else {
          EXPECT_TRUE(z == first);
          EXPECT_EQ(r, first_r);
        }
      }
    }
}

// The 2n product words folded to n: modulo 2^(32n) - 1 (sign 1) or
// 2^(32n) + 1 (sign -1), carries out of the top brought back at word 0.
std::vector<u32_t> fold(const std::vector<u32_t>& z, u64_t n, int sign) {
  std::vector<s64_t> acc(n);
  for (u64_t i = 0; i < n; i++) acc[i] = (s64_t)z[i] + sign * (s64_t)z[i + n];
  for (int round = 0; round < 4; round++) {
    s64_t carry = 0;
    for (u64_t i = 0; i < n; i++) {
      const s64_t t = acc[i] + carry;
      acc[i] = t & 0xffffffff;
      carry = t >> 32;
    }
    acc[0] += sign * carry;
  }
  return std::vector<u32_t>(acc.begin(), acc.end());
}

// Operands of the transform's full length: the cyclic transform gives the
// product modulo 2^(32n) - 1, the weighted one modulo 2^(32n) + 1.
TEST(C17PassForms, FullLengthOperandsWrapAroundCyclicallyAndNegacyclically) {
  Entry E(5, 3, 5, 8, false);  // in-table depth 5, tile depth 5
  const C17_TableEntry& e = E.e;
  const u32_t a = 5;
  const u64_t n = C17_input_words_per_row(e.prime_count, e.points) << a;
  std::mt19937_64 rng(5);
  std::vector<u32_t> x(n), y(n);
  for (auto& w : x) w = (u32_t)rng();
  for (auto& w : y) w = (u32_t)rng();
  const std::vector<u32_t> z = schoolbook(x, y);
  for (u8_t cyclic : {(u8_t)1, (u8_t)0}) {
    const std::vector<u32_t> want = fold(z, n, cyclic ? 1 : -1);
    for (Form form : {Single, Serial, Parallel}) {
      if (form == Single && !cyclic) continue;
      SCOPED_TRACE(testing::Message() << "form " << form << (cyclic ? " cyclic" : " negacyclic"));
      Rig rig(e, a, 3, form == Parallel ? 3 : 1);
      u64_t r = 0;
      const std::vector<u32_t> got = rig.product(form, cyclic, x, &y, n, r, cyclic ? 1 : -1);
      for (u64_t i = 0; i < n; i++) ASSERT_EQ(got[i], want[i]) << "word " << i;
    }
  }
}

// A bit flipped in one packed residue between the forward and the inverse
// spreads over every point of its prime, and the output stage's redundancy
// word reaches the caller through the tiles, the recursive tiles and the
// halves of the outer inverse.
TEST(C17PassForms, AFlippedBitReachesTheRedundancyWord) {
  Entry E(4, 1, 3, 5, false);  // tile depth 3
  const C17_TableEntry& e = E.e;
  const u32_t a = 7;
  const u64_t n = C17_input_words_per_row(e.prime_count, e.points) << a;
  std::mt19937_64 rng(7);
  std::vector<u32_t> x(n / 2), y(n / 2);
  for (auto& w : x) w = (u32_t)rng();
  for (auto& w : y) w = (u32_t)rng();
  struct Run {
    Form form;
    u32_t t;
    u64_t tasks;
  };
  for (const Run& run : {Run{Serial, 2, 1}, Run{Serial, 5, 1}, Run{Parallel, 2, 3}, Run{Parallel, 5, 3}})
    for (bool flip : {false, true}) {
      SCOPED_TRACE(testing::Message() << "form " << run.form << " t " << run.t << " tasks " << run.tasks
                                      << (flip ? " flipped" : ""));
      Rig rig(e, a, run.t, run.tasks);
      Block X(e, a), Y(e, a);
      rig.forward(run.form, 1, x, X);
      rig.forward(run.form, 1, y, Y);
      if (flip) X.data.p[37 * X.row_words + 5] ^= (u64_t)1 << 20;
      u64_t r = 0;
      int wrap = 0;
      rig.inverse(run.form, 1, X, &Y, n, r, wrap);
      if (flip)
        EXPECT_GE(r, (u64_t)1 << 40);
      else
        EXPECT_LT(r, (u64_t)1 << 20);
    }
}

// The single block holds every row of every prime in the scratch and does
// its levels from the row-level tables: a transform deeper than the in-table
// depth would read past them, one deeper than the tile depth past the
// scratch.
TEST(C17PassForms, ASingleBlockBeyondItsTablesIsRefused) {
  Entry E(4, 1, 4, 8, false);  // in-table depth 4, tile depth 6
  const C17_TableEntry& e = E.e;
  Rig rig(e, 5, 2, 1);
  Block X(e, 5);
  std::vector<u32_t> x(16, 1);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        rig.forward(Single, 1, x, X);
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        C17_inverse_fsqr_single(&e, nullptr, 5, rig.scratch.p, X.data.p, rig.work.p);
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

}  // namespace
