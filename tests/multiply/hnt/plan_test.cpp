// The plan of a transform (thread, column and fork levels, scratch and buffer
// bytes), the registry lists that name HNT, and HNT against the 64-bit NTT on
// products too long for the schoolbook.
#include <gtest/gtest.h>

#include "hnt_product_util.h"
#include "multiply/ntt64/n64_multiplier.h"
#include "multiply/registry.h"
#include "tests/multiply/ntt64/n64_product_util.h"

using namespace kzp;

namespace {

HNT_Transform row_transform(u32_t k, u32_t c, u64_t tasks, const HNT_Build& build) {
  HNT_Length l;
  l.k = k;
  l.c = c;
  l.derive();
  return HNT_Transform(l, l.capacity, tasks, nullptr, nullptr, build);
}

TEST(HntPlan, LevelsAndSizes) {
  const HNT_Build& b64 = hnt_build_64();
  const HNT_Build& b32 = hnt_build_32();
  struct Case {
    const HNT_Build* build;
    u32_t k, c;
    u64_t tasks;
    u32_t t;
    u64_t used_tasks;
    u32_t B, F;
  } cases[] = {
      {&b64, 4, 32, 0, 0, 1, 2, 0},     {&b64, 4, 32, 1, 0, 1, 2, 0},  {&b64, 4, 32, 3, 2, 3, 2, 2},
      {&b64, 4, 32, 1000, 4, 16, 2, 2}, {&b64, 19, 2, 8, 3, 8, 4, 3},  {&b64, 10, 512, 4, 2, 4, 3, 2},
      {&b32, 19, 2, 8, 3, 8, 5, 3},     {&b64, 5, 320, 2, 1, 2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.build->name << " k " << c.k << " c " << c.c << " tasks " << c.tasks);
    const HNT_Transform t = row_transform(c.k, c.c, c.tasks, *c.build);
    EXPECT_EQ(t.thread_levels, c.t);
    EXPECT_EQ(t.tasks, c.used_tasks);
    EXPECT_EQ(t.inverse_levels, c.B);
    EXPECT_EQ(t.output_forks, c.F);
    EXPECT_EQ(t.scratch_bytes, t.ctx.task_scratch << c.t);
  }
  // R of the named rows.
  EXPECT_EQ(HNT_block_levels(8192, 19, b64), 4u);
  EXPECT_EQ(HNT_block_levels(8192, 19, b32), 5u);
  EXPECT_EQ(HNT_block_levels(4096, 10, b64), 5u);
  // Per-task scratch: Karatsuba points (n 20), FFT points of 1,280 bits (n 40,
  // 128 FFT points) in the 64-bit program; n 24 already FFT-sized in the 32-bit.
  EXPECT_EQ(row_transform(4, 160, 1, b64).ctx.task_scratch, 256u);
  EXPECT_EQ(row_transform(4, 160, 1, b64).ctx.pointwise.mode, 0u);
  EXPECT_EQ(row_transform(4, 320, 1, b64).ctx.task_scratch, 2560u);
  EXPECT_EQ(row_transform(4, 320, 1, b64).ctx.pointwise.mode, 1u);
  EXPECT_EQ(row_transform(4, 192, 1, b32).ctx.pointwise.mode, 1u);
  // Buffer bytes: 16 points of 5 words.
  EXPECT_EQ(row_transform(4, 32, 1, b64).buffer_bytes, 320u);
}

// The 32-bit program's in-memory list: HNT from FFT's 14,680,064 bits up to
// 2^38 bits, then the rows after it. Rows of algorithms a program lacks are
// skipped.
TEST(HntRegistry, TheListsThatNameHntBuild) {
  const RamRegistry32 ram("Ram: 32-bit Word", 32,
                          {{"BKT", 6400},
                           {"FFT", 14680064},
                           {"HNT", u64_t(1) << 38},
                           {"VST", 0x12c0000000000ull},
                           {"NTT64", 0x3800000000000000ull}},
                          get_multiplier_ram32);
  const auto& rows = ram.rows();
  const Multiplier32* hnt = get_multiplier_ram32("HNT");
  ASSERT_NE(hnt, nullptr);
  bool found = false;
  for (size_t i = 0; i < rows.size(); i++) {
    if (rows[i].algorithm != hnt) continue;
    found = true;
    EXPECT_EQ(rows[i].threshold, (u64_t(1) << 38) / 32);
    ASSERT_GT(i, 0u);
    // The FFT row before it where this program has the FFT, else BKT's.
    EXPECT_EQ(rows[i - 1].threshold, get_multiplier_ram32("FFT") != nullptr ? 14680064u / 32 : 6400u / 32);
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(&ram.lookup(458752 + 1), hnt);
  EXPECT_EQ(&ram.lookup(u64_t(1) << 33), hnt);
  EXPECT_NE(&ram.lookup((u64_t(1) << 33) + 1), hnt);
  // The swap list: HNT first; this build has no HNT swap objects yet, so the row
  // is skipped and the list still builds.
  const SwapRegistry swap("Swap: 32-bit Word", 32,
                          {{"HNT", u64_t(1) << 38}, {"VST", 0x12c0000000000ull}, {"NTT64", 0x3800000000000000ull}},
                          get_multiplier_swap32);
  EXPECT_FALSE(swap.rows().empty());
}

// Products past the schoolbook's reach against the 64-bit NTT, an algorithm of
// another kind, in both programs.
TEST(HntProducts, AgreeWithTheNttOnLongProducts) {
#if defined(TARNEX_X64)
  const upL_t sizes[][2] = {{30000, 30000}, {65536, 40001}, {200000, 3}};
#else
  const upL_t sizes[][2] = {{3000, 2999}, {8192, 511}};
#endif
  std::mt19937_64 rng(61);
  const auto& h = hnttest::hnt<u32_t>();
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s[0] << " x " << s[1]);
    const upL_t L = s[0] + s[1];
    for (int kind = 0; kind < 2; kind++) {
      const auto a = kind ? std::vector<u32_t>(s[0], ~0u) : multest::random_words<u32_t>(rng, s[0]);
      const auto b = kind ? std::vector<u32_t>(s[1], ~0u) : multest::random_words<u32_t>(rng, s[1]);
      std::vector<u32_t> mine(L), theirs(L);
      hnttest::HntContext t(u64_t(L) * 32, h.get_memory(L, 4), 4);
      h.mul(t.ctx, mine.data(), a.data(), s[0], b.data(), s[1]);
      n64test::ProductContext nt(u64_t(L) * 32, n64test::n64<u32_t>().get_memory(L, 4), 4);
      n64test::n64<u32_t>().mul(nt.ctx, theirs.data(), a.data(), s[0], b.data(), s[1]);
      ASSERT_EQ(mine, theirs) << "kind " << kind;
    }
  }
}

}  // namespace
