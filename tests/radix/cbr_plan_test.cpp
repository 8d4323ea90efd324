// The conversion plan: levels and leaf, the leaf power, the per-level sizes,
// the fan-out and task plan, and the memory estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/word_mul.h"
#include "multiply/lookup_tables.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/parallel.h"
#include "radix/cbr_plan.h"

using namespace kzp;

namespace {

constexpr u64_t R19 = DecimalRadix<u64_t>::R;
constexpr u32_t R9 = DecimalRadix<u32_t>::R;

template <typename W>
CBRv2Plan<W> plan_for(W R, u64_t length, u64_t tasks = 1) {
  CBRv2Plan<W> plan;
  EXPECT_EQ(kzp_CBRv2_ci_btrf_init<W>(plan, nullptr, R, length, nullptr, tasks, tasks), 0);
  return plan;
}

TEST(CbrPlan, RadixBelowTwoIsRefused) {
  CBRv2Plan<u64_t> p64;
  CBRv2Plan<u32_t> p32;
  for (u64_t R : {0ull, 1ull}) {
    EXPECT_EQ(kzp_CBRv2_ci_btrf_init<u64_t>(p64, nullptr, R, 100, nullptr, 1, 1), -3);
    EXPECT_EQ(kzp_CBRv2_ci_btrf_init<u32_t>(p32, nullptr, (u32_t)R, 100, nullptr, 1, 1), -3);
    EXPECT_EQ(kzp_CBRv2_memory_B(R, 100, 1), ~u64_t(0));
    EXPECT_EQ(kzp_CBRv2_memory_B32((u32_t)R, 100, 1), ~u64_t(0));
  }
}

TEST(CbrPlan, LevelsAndLeaf) {
  struct Case {
    u64_t length;
    u32_t levels;
    u64_t leaf;
  };
  for (Case c : std::vector<Case>{{1, 0, 1},
                                  {15, 0, 15},
                                  {16, 1, 8},
                                  {17, 1, 9},
                                  {30, 1, 15},
                                  {31, 2, 8},
                                  {1000000, 17, 8},
                                  {52634, 12, 13}}) {
    // Levels depend on the digit count only, not on the word size.
    auto p64 = plan_for<u64_t>(R19, c.length);
    auto p32 = plan_for<u32_t>(R9, c.length);
    EXPECT_EQ(p64.levels, c.levels) << c.length;
    EXPECT_EQ(p64.leaf_digits, c.leaf) << c.length;
    EXPECT_EQ(p32.levels, c.levels) << c.length;
    EXPECT_EQ(p32.leaf_digits, c.leaf) << c.length;
    if (c.levels > 0) {
      EXPECT_GE(p64.leaf_digits << c.levels, c.length);
      EXPECT_LT(p64.leaf_digits << (c.levels - 1), c.length);
    }
  }
  // No levels: no leaf power, no power table, no work area.
  auto p = plan_for<u64_t>(R19, 15);
  EXPECT_EQ(p.leaf_power_words + p.leaf_power_zero_words, 0u);
  EXPECT_EQ(p.power_offset[0], 0u);
  EXPECT_EQ(p.work_words, 0u);
  EXPECT_EQ(p.first_split_level, 0);
}

TEST(CbrPlan, LeafPowerAndLevelSizes) {
  // 10^152: 8 words, the 2 lowest zero (152 trailing zero bits).
  auto p = plan_for<u64_t>(R19, 128);
  ASSERT_EQ(p.leaf_digits, 8u);
  EXPECT_EQ(p.leaf_power_zero_words, 2u);
  EXPECT_EQ(p.leaf_power_words, 6u);
  // The significant words of 10^152 / 2^128 = 5^152 * 2^24.
  std::vector<u64_t> v = {1};
  for (int i = 0; i < 152; i++) {
    u64_t carry = 0;
    for (auto& w : v) {
      u64_t hi;
      const u64_t lo = mul_wide(w, (u64_t)5, hi);
      w = lo + carry;
      carry = hi + (w < lo ? 1 : 0);
    }
    if (carry) v.push_back(carry);
  }
  u64_t carry = 0;
  for (auto& w : v) {
    u64_t next = w >> 40;
    w = (w << 24) | carry;
    carry = next;
  }
  if (carry) v.push_back(carry);
  ASSERT_EQ(v.size(), 6u);
  for (int i = 0; i < 6; i++) EXPECT_EQ(p.leaf_power[2 + i], v[i]) << i;

  // (A, D, C) of the four lowest levels.
  const u64_t want[4][3] = {{11, 2, 20}, {19, 4, 34}, {35, 9, 61}, {67, 19, 115}};
  ASSERT_EQ(p.levels, 4u);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(p.level_words[i], want[i][0]) << i;
    EXPECT_EQ(p.power_zero_words[i], want[i][1]) << i;
    EXPECT_EQ(p.product_words[i], want[i][2]) << i;
  }
  // leaf 15: 10^285 has 15 words, 4 of them zero; level 0 is (18, 4, 32).
  auto q = plan_for<u64_t>(R19, 30);
  ASSERT_EQ(q.leaf_digits, 15u);
  EXPECT_EQ(q.leaf_power_zero_words, 4u);
  EXPECT_EQ(q.leaf_power_words, 11u);
  EXPECT_EQ(q.level_words[0], 18u);
  EXPECT_EQ(q.product_words[0], 32u);
  // 32-bit words: 10^135 has 15 words, 4 of them zero (135 zero bits).
  auto r = plan_for<u32_t>(R9, 30);
  EXPECT_EQ(r.radix_tz, 9);
  EXPECT_EQ(r.leaf_power_zero_words, 4u);
  EXPECT_EQ(r.leaf_power_words, 11u);
}

TEST(CbrPlan, FanOutAndTasks) {
  // 16 tasks over 20 levels: fan-out from level 19 down 0 0 0 1 2 3 4 4 ...,
  // tasks 16 16 16 8 4 2 1 1 ..., the sequential part below level 14.
  const u64_t length = 8ull << 20;
  auto p = plan_for<u64_t>(R19, length, 16);
  ASSERT_EQ(p.levels, 20u);
  EXPECT_EQ(p.max_fanout, 4);
  const int fan[] = {0, 0, 0, 1, 2, 3, 4, 4, 4};
  const u64_t tasks[] = {16, 16, 16, 8, 4, 2, 1, 1, 1};
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(p.level_fanout[19 - i], fan[i]) << i;
    EXPECT_EQ(p.level_tasks[19 - i], tasks[i]) << i;
  }
  EXPECT_EQ(p.first_split_level, 14);

  // One task: no fan-out, the whole conversion sequential.
  auto one = plan_for<u64_t>(R19, length, 1);
  EXPECT_EQ(one.max_fanout, 0);
  EXPECT_EQ(one.first_split_level, 20);
  // Eight levels or fewer never fan out.
  auto small = plan_for<u64_t>(R19, 8ull << 8, 64);
  ASSERT_EQ(small.levels, 8u);
  EXPECT_EQ(small.max_fanout, 0);
  EXPECT_EQ(small.power_tasks, 1u);
}

TEST(CbrPlan, MemoryCoversTheLayoutAndGrowsWithTheLength) {
  u64_t previous = 0;
  for (u64_t length : {1ull, 16ull, 1000ull, 100000ull, 3000000ull}) {
    for (u64_t tasks : {1ull, 8ull}) {
      auto p = plan_for<u64_t>(R19, length, tasks);
      const u64_t bytes = kzp_CBRv2_memory_B(R19, length, tasks);
      EXPECT_EQ(bytes, cbr_plan_record_bytes<u64_t>() + p.transforms_bytes + p.power_offset[p.levels] + p.buffer_bytes +
                           p.extra_bytes + p.work_bytes);
      EXPECT_EQ(bytes % 64, 0u);
      // The fraction at the top of the work area holds the digits' words.
      EXPECT_GE(p.work_bytes / 8, (u64_t)((double)length * p.digit_words));
      if (tasks == 1) {
        EXPECT_GT(bytes, previous);
        previous = bytes;
      }
    }
  }
}

// The block is sized by the estimate (no tables) and laid out by the plan made
// over the run's tables: both must choose the same transform for every level,
// on both sides of the size where the splits leave Karatsuba, for largest
// products inside and past Karatsuba's row.
TEST(CbrPlan, TablesAndTheEstimateLayTheBlockOutAlike) {
  for (u64_t length : {60ull, 100ull, 130ull, 200ull, 270ull, 1000ull, 5000ull, 40000ull}) {
    for (u64_t tasks : {1ull, 8ull}) {
      auto estimate = plan_for<u64_t>(R19, length, tasks);
      u64_t largest = 16;
      for (u32_t i = 0; i < estimate.levels; i++) largest = std::max(largest, estimate.product_words[i]);
      const LookupTables* tables = &lookup_tables_for_size(largest * 64)->tables;
      std::unique_ptr<BasicParallelizer> framework = make_parallelizer(tasks > 1 ? "pushpool" : "none");
      CBRv2Plan<u64_t> real;
      ASSERT_EQ(kzp_CBRv2_ci_btrf_init<u64_t>(real, tables, R19, length, framework.get(), tasks, tasks), 0);
      EXPECT_EQ(real.buffer_bytes, estimate.buffer_bytes) << length << " digits, " << tasks << " tasks";
      EXPECT_EQ(real.extra_bytes, estimate.extra_bytes) << length << " digits, " << tasks << " tasks";
      EXPECT_EQ(real.power_offset[real.levels], estimate.power_offset[estimate.levels]) << length;
      EXPECT_EQ(real.work_bytes, estimate.work_bytes) << length;
    }
  }
}

}  // namespace
