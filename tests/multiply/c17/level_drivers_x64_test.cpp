// The drivers over any number of row levels: the radix levels of one prime
// on unpacked rows (AVX2 and portable, against the level rule), the level
// drivers above the block depth and the tile drivers above the tile depth
// (against the plain formula of their levels and twiddles, undone by their
// inverses up to 2^L), and the tasks' ranges against their single indices.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "multiply/c17/c17_level_drivers.h"
#include "multiply/c17/c17_level_tasks.h"
#include "multiply/c17/c17_tile_driver.h"
#include "tests/multiply/c17/packed_block.h"
#include "tests/multiply/c17/residue_stage.h"

namespace {

using namespace kzp;
namespace nv = c17naive;
using c17test::Aligned;
using c17test::Block;
using c17test::Entry;
using c17test::prime_of;

u64_t mod(s64_t x, u64_t p) {
  const s64_t r = x % (s64_t)p;
  return (u64_t)(r < 0 ? r + (s64_t)p : r);
}
// The root of order 2^b * m^z of prime j (z = 0: the power-of-two root; z = 1
// with b counting the row levels too: the root of order R*2^(b - s)).
u64_t root_pow2(const C17_TableEntry& e, u32_t j, u32_t b) {
  const u64_t p = prime_of(e, j);
  return nv::pow(e.prime_set->roots[j], (u64_t)e.m << (e.prime_set->kmax - b), p);
}
u64_t root_rows(const C17_TableEntry& e, u32_t j, u32_t levels) {
  return nv::pow(e.prime_set->roots[j], (u64_t)1 << (e.prime_set->kmax - e.shift - levels), prime_of(e, j));
}

TEST(C17RadixLevels, FollowTheLevelRuleOnEveryColumnAndTheTwinsAgree) {
  Entry E(4, 3, 3, 8, false);
  const C17_TableEntry& e = E.e;
  const C17_PrimeBlock* pb = e.prime_blocks + 1;
  const u64_t p = pb->prime, R = e.points, rw = 4 * e.padded_vectors, s = 2;
  for (u32_t a = 2; a <= 7; a++)
    for (u32_t b : {a, a + 1})
      for (u64_t j : {(u64_t)0, ((u64_t)1 << (b - a)) - 1})
        for (bool forward : {true, false}) {
          SCOPED_TRACE(testing::Message() << "a " << a << " b " << b << " column " << j << (forward ? " fwd" : " inv"));
          const u64_t n = (u64_t)1 << a;
          Aligned x(n * s * rw), y(n * s * rw);
          std::mt19937_64 rng(a * 131 + b * 17 + j);
          for (u64_t w = 0; w < n * s * rw; w++) x.p[w] = (u64_t)((s64_t)(rng() % (4 * p)) - 2 * (s64_t)p);
          for (u64_t w = 0; w < n * s * rw; w++) y.p[w] = x.p[w];
          const std::vector<u64_t> before(x.p, x.p + n * s * rw);
          (forward ? c17_block_kernels_avx2().fwd_radix : c17_inv_block_kernels_avx2().radix)(pb, a, s, x.p, b, j);
          (forward ? c17_block_kernels_portable().fwd_radix : c17_inv_block_kernels_portable().radix)(pb, a, s, y.p, b,
                                                                                                      j);
          const u64_t omega = root_pow2(e, 1, b), step = (u64_t)1 << (b - a);
          for (u64_t k = 0; k < n; k++)
            for (u64_t q = 0; q < R; q += (q % 11 == 0 ? 1 : 13)) {
              u64_t want = 0;
              for (u64_t t = 0; t < n; t++) {
                const u64_t z = nv::residue(before[t * s * rw + q], p);
                const u64_t e_ =
                    forward ? (j + t * step) * nv::rev((u32_t)k, a) : (j + k * step) * nv::rev((u32_t)t, a);
                const u64_t w = nv::pow(omega, e_ % ((u64_t)1 << b), p);
                want = (want + nv::mul(z, forward ? w : nv::inv(w, p), p)) % p;
              }
              const u64_t got = x.p[k * s * rw + q], twin = y.p[k * s * rw + q];
              ASSERT_EQ(nv::residue(got, p), want) << "row " << k << " point " << q;
              ASSERT_EQ(nv::residue(twin, p), want) << "portable, row " << k << " point " << q;
              ASSERT_LT(std::llabs(nv::value(got)), (long long)(3 * p));
              ASSERT_LT(std::llabs(nv::value(twin)), (long long)(3 * p));
            }
          // Rows in between and the pad vectors keep their contents.
          for (u64_t k = 0; k < n; k++)
            for (u64_t w = 4 * e.vectors; w < s * rw; w++) ASSERT_EQ(x.p[k * s * rw + w], before[k * s * rw + w]);
        }
}

// Canonical random residues in every row of a block.
void fill(Block& X, u64_t seed) {
  std::mt19937_64 rng(seed);
  for (u32_t i = 0; i < X.e.prime_count; i++) {
    const u64_t p = prime_of(X.e, i);
    for (u64_t r = 0; r < X.rows; r++)
      for (u64_t q = 0; q < X.R; q++) X.set(i, r, q, rng() % p);
  }
}

// A few rows and points of the forward formula: output row r (k = rev_L(r))
// at point q is w^((D*R + q)*k) * sum_t x_t[q] u^(t*k), w of order R*2^Bs,
// u = w^(R*2^(Bs-L)).
void expect_forward(const Block& X, const Block& out, u32_t L, u32_t Bs, u64_t D) {
  const C17_TableEntry& e = X.e;
  for (u32_t j = 0; j < e.prime_count; j += 3) {
    const u64_t p = prime_of(e, j), w = root_rows(e, j, Bs), u = nv::pow(w, X.R << (Bs - L), p);
    for (u64_t r : {(u64_t)0, (u64_t)1, X.rows / 2 + 1, X.rows - 1})
      for (u64_t q : {(u64_t)0, (u64_t)3, X.R - 1}) {
        const u64_t k = nv::rev((u32_t)r, L);
        u64_t sum = 0;
        for (u64_t t = 0; t < X.rows; t++) sum = (sum + nv::mul(X.get(j, t, q), nv::pow(u, t * k, p), p)) % p;
        ASSERT_EQ(out.get(j, r, q), nv::mul(sum, nv::pow(w, (D * X.R + q) * k, p), p))
            << "prime " << j << " row " << r << " point " << q;
      }
  }
}

TEST(C17LevelDrivers, AboveTheBlockDepthTheyAreTheFirstLevelsOfThePassAndTheInverseUndoesThem) {
  // Block depth 5: 7 levels split 5 + 2, 12 levels 5 + 7 and the 7 again.
  Entry E(4, 1, 3, 5, false);
  const C17_TableEntry& e = E.e;
  struct Case {
    u32_t L, Bs;
    u64_t D;
  };
  const Case cases[] = {{4, 4, 0}, {7, 7, 0}, {7, 9, 3}, {12, 12, 0}, {12, 13, 1}};
  Aligned scratch(4 * e.rows_vectors_b);
  std::vector<C17_TwiddleRecord> twiddles(e.prime_rows_b);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L " << c.L << " of " << c.Bs << " block " << c.D);
    Block X(e, c.L), Y(e, c.L);
    fill(X, c.L * 7 + c.D);
    std::memcpy(Y.data.p, X.data.p, X.rows * X.row_words * 8);
    C17_fwd_levels(&e, c.L, scratch.p, Y.data.p, 1, c.Bs, c.D, twiddles.data());
    expect_forward(X, Y, c.L, c.Bs, c.D);
    C17_inv_levels(&e, c.L, scratch.p, Y.data.p, 1, c.Bs, c.D, twiddles.data());
    for (u32_t j = 0; j < e.prime_count; j++) {
      const u64_t p = prime_of(e, j), scale = ((u64_t)1 << c.L) % p;
      for (u64_t r = 0; r < X.rows; r++)
        for (u64_t q = 0; q < X.R; q++)
          ASSERT_EQ(Y.get(j, r, q), nv::mul(X.get(j, r, q), scale, p)) << "prime " << j << " row " << r;
    }
  }
}

using Stage = c17test::ResidueStage;
using c17test::stage_value;

TEST(C17TileRecursion, AnyDepthFromTheInputStageIsTheFormulaOfItsLevels) {
  // Tile depth 3 under block depth 5 (tiles of 3 levels, blocks or level
  // drivers for the rest), and tile depth 8 (a tile's column part of 4
  // levels split again).
  struct Case {
    u32_t A, B, L, Bs;
    u64_t D;
  };
  const Case cases[] = {{3, 5, 4, 4, 0}, {3, 5, 7, 7, 0}, {3, 5, 9, 9, 0}, {3, 5, 7, 8, 1}, {3, 10, 8, 8, 0}};
  for (const Case& c : cases)
    for (u8_t cyclic : {(u8_t)1, (u8_t)0}) {
      if (!cyclic && c.Bs != c.L) continue;
      SCOPED_TRACE(testing::Message() << "B " << c.B << " L " << c.L << " of " << c.Bs << " block " << c.D
                                      << (cyclic ? " cyclic" : " negacyclic"));
      Entry E(4, 1, c.A, c.B, false);
      const C17_TableEntry& e = E.e;
      Block X(e, c.L);
      Aligned scratch(4 * e.rows_vectors_b), extra(4 * e.stage_vectors);
      std::vector<C17_TwiddleRecord> twiddles(e.prime_rows_b);
      Stage stage(e);
      const u64_t pos = 5;
      C17_fwd_recurse(&e, cyclic, &stage, pos, c.L, scratch.p, X.data.p, 1, c.Bs, c.D, twiddles.data(), extra.p);
      for (u32_t j = 0; j < e.prime_count; j += 3) {
        const u64_t p = prime_of(e, j), w = root_rows(e, j, c.Bs + (cyclic ? 0 : 1));
        const u64_t u = nv::pow(w, X.R << (c.Bs - c.L), p);
        for (u64_t r : {(u64_t)0, (u64_t)1, X.rows / 2 + 1, X.rows - 1})
          for (u64_t q : {(u64_t)0, (u64_t)3, X.R - 1}) {
            const u64_t k = nv::rev((u32_t)r, c.L), o = cyclic ? k : 2 * k + 1;
            u64_t sum = 0;
            for (u64_t t = 0; t < X.rows; t++)
              sum = (sum + nv::mul(mod(stage_value(p, pos + t, j, q), p), nv::pow(u, t * o, p), p)) % p;
            ASSERT_EQ(X.get(j, r, q), nv::mul(sum, nv::pow(w, (c.D * X.R + q) * o, p), p))
                << "prime " << j << " row " << r << " point " << q;
          }
      }
    }
}

}  // namespace

namespace {

// A range of indices on one slot walks one jumping state from index to
// index (block D + (i << h)); one index with its slots builds the state of
// its own block. Both must leave the same bits, for the level tasks and the
// input tasks, forward and inverse.
TEST(C17LevelTasks, ARangeOnOneSlotMatchesItsIndicesOneByOne) {
  Entry E(4, 1, 3, 5, false);  // block depth 5, tile depth 3
  const C17_TableEntry& e = E.e;
  struct Case {
    u32_t L, Bs, h;
    u64_t D;
  };
  const Case cases[] = {{4, 9, 1, 1}, {3, 9, 2, 3}, {5, 8, 0, 2}};
  const u64_t count = 5;
  for (const Case& c : cases)
    for (int kind = 0; kind < 3; kind++) {
      SCOPED_TRACE(testing::Message() << "L " << c.L << " of " << c.Bs << " shift " << c.h << " kind " << kind);
      const u64_t step = (u64_t)1 << c.L;
      Block X(e, c.L + 3), Y(e, c.L + 3);
      fill(X, c.L + kind);
      std::memcpy(Y.data.p, X.data.p, X.rows * X.row_words * 8);
      Aligned scratch(4 * e.rows_vectors_b), extra(4 * e.stage_vectors);
      std::vector<C17_TwiddleRecord> twiddles(e.prime_rows_b);
      Stage stage(e);
      auto run = [&](Block& B, bool range) {
        std::unique_ptr<RangeAction2D> task;
        if (kind == 0)
          task.reset(new C17_FwdLevelsTask(&e, c.L, scratch.p, B.data.p, 1, step, c.Bs, c.D, c.h, twiddles.data()));
        else if (kind == 1)
          task.reset(new C17_InvLevelsTask(&e, c.L, scratch.p, B.data.p, 1, step, c.Bs, c.D, c.h, twiddles.data()));
        else
          task.reset(new C17_FwdInputTask(&e, 1, &stage, 3, c.L, scratch.p, B.data.p, 1, step, c.Bs, c.D, c.h,
                                          twiddles.data(), extra.p));
        if (range)
          task->run_indices(0, count, 0);
        else
          for (u64_t i = 0; i < count; i++) task->run_slots(i, 0, 1);
      };
      run(X, true);
      run(Y, false);
      EXPECT_TRUE(X.same_bits(Y));
    }
}

}  // namespace
