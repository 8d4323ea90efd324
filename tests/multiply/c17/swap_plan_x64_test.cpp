// The sizing of the out-of-core 48-bit NTT: the level split and areas worked
// out by hand for a table of shapes, the budget search against the plans of
// its neighbours, and the memory functions against the transforms they cover.
#include <gtest/gtest.h>

#include "multiply/c17/c17_swap_plan.h"
#include "platform/exceptions.h"

namespace {

using namespace kzp;

constexpr u64_t ALL = ~(u64_t)0;

struct Shape {
  u32_t f, m, k;
  u64_t budget, min_io, tasks;
  u32_t a, n, passes, p, task_levels;
  u64_t block_buffer, disk;
};

TEST(C17SwapPlan, LevelSplitOfHandWorkedShapes) {
  // Rows of 16*m points of every group: 512 bytes for (4, 1), 3072 for (6, 3).
  const Shape shapes[] = {
      // The shortest: a = 2, one pass of 2 levels, four blocks.
      {4, 1, 8, ALL, 0, 1, 2, 2, 1, 2, 0, 512 << 4, 512 << 4},
      // Budget 0 stops at the smallest block; 8 outer levels take 2 passes.
      {4, 1, 20, 0, 0, 4, 8, 4, 2, 4, 2, 512 << 10, 512 << 16},
      // Any budget: a = L - 2, the 2 outer levels in one pass.
      {4, 1, 20, ALL, 0, 1, 14, 7, 1, 2, 0, 512 << 16, 512 << 16},
      // A huge minimum transfer lowers the stride levels to 3 ...
      {4, 1, 20, ALL, u64_t(1) << 40, 1, 14, 3, 1, 2, 0, 512 << 16, 512 << 16},
      // ... or leaves 2 when a < 6; the tasks' levels stop at a - p.
      {4, 1, 10, ALL, u64_t(1) << 40, 8, 4, 2, 1, 2, 2, 512 << 6, 512 << 6},
      // 12 outer levels over strides of 4: 3 passes of 4.
      {6, 3, 24, 0, 0, 2, 8, 4, 3, 4, 1, u64_t(3072) << 10, u64_t(3072) << 20},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << "f=" << s.f << " m=" << s.m << " k=" << s.k << " budget=" << s.budget);
    const C17_SwapPlan plan({(s32_t)s.f, (s32_t)s.m, (s32_t)s.k, 0}, s.budget, s.min_io, s.tasks);
    EXPECT_EQ(plan.row_levels, s.k - 4);
    EXPECT_EQ(plan.memory_levels, s.a);
    EXPECT_EQ(plan.stride_levels, s.n);
    EXPECT_EQ(plan.pass_count, s.passes);
    EXPECT_EQ(plan.pass_levels, s.p);
    EXPECT_EQ(plan.task_levels, s.task_levels);
    EXPECT_EQ(plan.block_buffer_bytes, s.block_buffer);
    EXPECT_EQ(plan.disk_bytes, s.disk);
    EXPECT_EQ(plan.ram_bytes, plan.block_buffer_bytes + plan.rows_bytes + plan.twiddle_bytes + plan.stage_bytes +
                                  plan.seam_bytes + 4096);
  }
  // The areas of the shortest shape: two blocks of 4 rows of one group
  // (4096; the column work of 2 levels, 1024, fits in them), the twists of 4
  // rows (4 x 640), a row's conversion (residues 512 + digit planes 512) and
  // the records and summaries of 4 regions (4 x 72).
  const C17_SwapPlan small({4, 1, 8, 0}, ALL, 0, 1);
  EXPECT_EQ(small.rows_bytes, 4096u);
  EXPECT_EQ(small.twiddle_bytes, 2560u);
  EXPECT_EQ(small.stage_bytes, 1024u);
  EXPECT_EQ(small.seam_bytes, 288u);
  EXPECT_EQ(small.ram_bytes, 8192u + 4096 + 2560 + 1024 + 288 + 4096);
}

TEST(C17SwapPlan, BudgetTakesTheLargestBlockThatFits) {
  const NTT_Parameters p{5, 1, 22, 0};
  C17_SwapPlan probe(p, ALL, 1 << 16, 4);
  const u32_t top = probe.memory_levels;
  ASSERT_EQ(top, 22u - 4 - 2);
  for (u32_t a = C17_BLOCK_DEPTH; a <= top; a++) {
    probe.memory_levels = a;
    probe.plan_passes();
    const u64_t need = probe.ram_bytes;
    // Exactly the need of a keeps a; one byte less falls to a - 1 (or stays
    // at the smallest block, keeping that plan's need).
    EXPECT_EQ(C17_SwapPlan(p, need, 1 << 16, 4).memory_levels, a);
    const C17_SwapPlan below(p, need - 1, 1 << 16, 4);
    EXPECT_EQ(below.memory_levels, a > C17_BLOCK_DEPTH ? a - 1 : a);
    if (a == C17_BLOCK_DEPTH) {
      EXPECT_EQ(below.ram_bytes, need);
    }
  }
}

TEST(C17SwapPlan, ShortTransformsAreRefused) {
  for (s32_t k : {4, 5, 7}) EXPECT_THROW(C17_SwapPlan({4, 1, k, 0}, ALL, 0, 1), InvalidTransformParametersException);
  EXPECT_NO_THROW(C17_SwapPlan({4, 1, 8, 0}, ALL, 0, 1));
}

TEST(C17SwapPlan, StridedGroupsSplitTheMiddleLevels) {
  // 18 row levels, a = 8, 10 outer levels over strides of 4: 3 passes of 3;
  // 7 levels remain in each region, the first group takes 3 of them.
  const C17_SwapPlan plan({6, 3, 22, 0}, 0, 0, 1);
  ASSERT_EQ(plan.pass_levels, 3u);
  ASSERT_EQ(plan.row_levels - plan.pass_levels - plan.memory_levels, 7u);
  EXPECT_EQ(plan.first_group_levels(), 3u);
  const C17_SwapPlan one({4, 1, 15, 0}, 0, 0, 1);  // 11 levels: a = 8, p = 3, none left
  EXPECT_EQ(one.row_levels - one.pass_levels - one.memory_levels, 0u);
}

TEST(C17SwapGetMemory, CoversTheChosenTransforms) {
  for (u64_t bits : {u64_t(1) << 20, u64_t(1) << 26, u64_t(3) << 28}) {
    SCOPED_TRACE(bits);
    NTT_Parameters p, half;
    ASSERT_TRUE(C17_get_parameters(p, bits));
    ASSERT_TRUE(C17_crt_parameters(half, bits));
    u64_t disk = 0, memory = 0;
    C17_swap_get_memory(disk, memory, bits, 4096, 4);
    const C17_SwapPlan plan(p, 0, 4096, 4);
    EXPECT_GE(disk, 2 * plan.disk_bytes);
    EXPECT_GE(disk, 2 * bits / 8);  // two images, each larger than the product
    EXPECT_GE(memory, plan.ram_bytes);
    u64_t more_disk = 0, more_memory = 0;
    C17_swap_get_memory(more_disk, more_memory, 2 * bits, 4096, 4);
    EXPECT_GE(more_disk, disk);
    EXPECT_GE(more_memory, memory);

    u64_t crt_disk = 0, crt_memory = 0;
    C17_swap_get_memory_crt(crt_disk, crt_memory, bits, 4096, 4);
    const C17_SwapPlan half_plan(half, 0, 4096, 4);
    EXPECT_GE(crt_disk, half.capacity / 8 + 2 * half_plan.disk_bytes);
    EXPECT_GE(crt_memory, half_plan.ram_bytes);
  }
}

TEST(C17SwapGetMemory, RaisesInPlaceToTheSmallestTransform) {
  // 1000 bits take the tuning's first transform, (6, 1, 11), long enough to
  // go out of core.
  u64_t disk = 7, memory = 9;
  C17_swap_get_memory(disk, memory, 1000, 4096, 1);
  const C17_SwapPlan first({6, 1, 11, 0}, 0, 4096, 1);
  EXPECT_EQ(disk, 2 * first.disk_bytes);
  EXPECT_EQ(memory, first.ram_bytes);
  // Its CRT half (6, 1, 10) goes out of core too: the swap choice is the
  // in-memory one, and the estimate sizes exactly that one.
  NTT_Parameters half, in_memory;
  ASSERT_TRUE(C17_crt_parameters(in_memory, 1000));
  ASSERT_TRUE(C17_swap_crt_parameters(half, 1000));
  EXPECT_EQ(in_memory.k, 10);
  EXPECT_EQ(half.k, 10);
  const C17_SwapPlan plan(half, 0, 4096, 1);
  disk = memory = 0;
  C17_swap_get_memory_crt(disk, memory, 1000, 4096, 1);
  EXPECT_EQ(disk, half.capacity / 8 + 2 * plan.disk_bytes);
  EXPECT_EQ(memory, plan.ram_bytes);
  // Larger values already there stay.
  disk = memory = ALL;
  C17_swap_get_memory(disk, memory, u64_t(1) << 26, 4096, 1);
  EXPECT_EQ(disk, ALL);
  EXPECT_EQ(memory, ALL);
}

}  // namespace
