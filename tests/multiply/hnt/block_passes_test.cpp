// The out-of-core side of HNT in memory: the block passes run in the order of
// the pass pipeline (first pass in column steps, the row passes, the blocks,
// the final pass with its leftover slots and the row boundaries) give the
// in-memory transform's points and the product; and the sizing plan.
#include <gtest/gtest.h>

#include <cstring>

#include "hnt_product_util.h"
#include "multiply/hnt/hnt_block_passes.h"
#include "multiply/hnt/hnt_drivers.h"
#include "multiply/hnt/hnt_transform.h"

using namespace kzp;
using namespace hnttest;

namespace {

// The (k, c) rows tried: points of Karatsuba size, so no tables are needed.
struct Row {
  u32_t k, c;
};

TEST(HntBlockPasses, PipelineOrderEqualsTheInMemoryTransform) {
  std::mt19937_64 rng(108);
  SpawnParallelizer spawn;
  for (Row r : {Row{8, 2}, Row{10, 2}, Row{9, 3}}) {
    HNT_Length len;
    len.k = r.k;
    len.c = r.c;
    len.derive();
    if (len.n >= HNT_FFT_POINT_WORDS) continue;
    const u32_t k = len.k, P = 3, L = 2, J = k - P - L;
    const u64_t W = len.stride, v = len.v, points = u64_t(1) << k;
    SCOPED_TRACE(testing::Message() << "k " << k << " c " << r.c << " n " << len.n);
    const u64_t words = len.capacity / 32;
    const auto a = multest::random_words<u32_t>(rng, words / 2 - 3), b = multest::random_words<u32_t>(rng, words / 2);

    // The in-memory product and the forward it starts with.
    HNT_Transform mem(len, len.capacity, 1, nullptr, nullptr, hnt_build());
    std::vector<u64_t> area((mem.scratch_bytes + 2 * mem.buffer_bytes) / 8 + 8);
    char* T = (char*)area.data();
    mem.forward(T, a.data(), a.size(), T + 2 * mem.buffer_bytes);
    std::vector<u32_t> fwd((u32_t*)T, (u32_t*)T + points * W);
    std::vector<u32_t> want(a.size() + b.size());
    mem.mul(want.data(), a.data(), a.size(), b.data(), b.size(), T);

    HNT_BlockPasses passes;
    passes.ctx.n = len.n;
    passes.ctx.stride = W;
    passes.ctx.pointwise.setup(len.n, nullptr);
    passes.ctx.task_scratch = mem.ctx.task_scratch;
    passes.v = v;
    passes.T = 1;
    std::vector<u64_t> scratch_area((passes.ctx.task_scratch << 1) / 8 + 8);
    std::vector<u32_t> slots((u64_t(1) << P) * W, 0);
    HNT_PassContext pc{(u32_t*)scratch_area.data(), slots.data(), 0, want.size()};

    const u64_t C = points >> P;  // columns of the first pass
    auto forward = [&](const std::vector<u32_t>& x, std::vector<u32_t>& buf) {
      std::vector<u32_t> staged(points * v, 0);
      std::copy(x.begin(), x.end(), staged.begin());
      buf.assign(points * W, 0);
      // The first pass in two column steps, each gathered row after row.
      for (u64_t c0 : {u64_t(0), C / 2}) {
        const u64_t Ls = C / 2;
        std::vector<u32_t> in(Ls << P << 0, 0), step((Ls << P) * W);
        in.resize((Ls << P) * v);
        for (u64_t row = 0; row < (u64_t(1) << P); row++)
          for (u64_t j = 0; j < Ls; j++) std::memcpy(&in[(row * Ls + j) * v], &staged[(row * C + c0 + j) * v], v * 4);
        passes.forward_input(P, Ls, in.data(), step.data(), k, c0, nullptr, spawn, 2, &pc);
        for (u64_t row = 0; row < (u64_t(1) << P); row++)
          for (u64_t j = 0; j < Ls; j++) std::memcpy(&buf[(row * C + c0 + j) * W], &step[(row * Ls + j) * W], W * 4);
      }
      // Each row: one pass of J levels over all its columns.
      for (u64_t row = 0; row < (u64_t(1) << P); row++)
        passes.forward_pass(J, C >> J, &buf[row * C * W], k - P, 0, nullptr, spawn, 2, &pc);
    };
    std::vector<u32_t> A, B;
    forward(a, A);
    {
      // The pipeline leaves the innermost L levels to the block pass.
      std::vector<u32_t> whole = A;
      HNT_forward_blocks(passes.ctx, L, points >> L, pc.scratch, whole.data(), 0);
      ASSERT_EQ(whole, fwd) << "forward";
    }
    forward(b, B);
    passes.multiply_block(L, points >> L, A.data(), B.data(), nullptr, spawn, 2, &pc);
    for (u64_t row = 0; row < (u64_t(1) << P); row++)
      passes.inverse_pass(J, C >> J, &A[row * C * W], k - P, 0, nullptr, spawn, 2, &pc);
    // The final pass in two column steps; the output staging of a step is row
    // after row, v words a coefficient.
    std::vector<u32_t> product(points * v + len.n, 0);
    u64_t failed = 0;
    for (u64_t c0 : {u64_t(0), C / 2}) {
      const u64_t Ls = C / 2;
      std::vector<u32_t> step((Ls << P) * W), out((Ls << P) * v, 0);
      for (u64_t row = 0; row < (u64_t(1) << P); row++)
        for (u64_t j = 0; j < Ls; j++) std::memcpy(&step[(row * Ls + j) * W], &A[(row * C + c0 + j) * W], W * 4);
      failed |= passes.inverse_output(P, Ls, out.data(), step.data(), k, c0, nullptr, spawn, 2, &pc);
      for (u64_t row = 0; row < (u64_t(1) << P); row++)
        for (u64_t j = 0; j < Ls; j++) std::memcpy(&product[(row * C + c0 + j) * v], &out[(row * Ls + j) * v], v * 4);
    }
    ASSERT_EQ(failed, 0u);
    // Row boundaries: the leftover of each row's last coefficient.
    for (u64_t i = 1; i < (u64_t(1) << P); i++) {
      u64_t at = i * v * C, carry = 0;
      const u32_t* left = &slots[(i - 1) * W];
      for (u64_t j = 0; j < len.n - v; j++, at++) {
        const u64_t s = u64_t(product[at]) + left[j] + carry;
        product[at] = u32_t(s);
        carry = s >> 32;
      }
      for (; carry != 0; at++) carry = ++product[at] == 0;
    }
    product.resize(want.size());
    EXPECT_EQ(product, want);
    EXPECT_EQ(product, multest::naive_mul(a, b));
  }
}

TEST(HntSwapPlan, LevelsMemoryAndDisk) {
  // k = 6: L = 4 whatever the budget; a tiny budget gives L = 4; a huge one
  // k - 2.
  HNT_Length k6;
  k6.k = 6;
  k6.c = 1728;
  k6.derive();
  HNT_SwapPlan p6(k6, 1 << 20, 1);
  p6.plan(~u64_t(0), 1);
  EXPECT_EQ(p6.L, 4u);
  HNT_Length k12;
  k12.k = 12;
  k12.c = 128;
  k12.derive();
  HNT_SwapPlan small(k12, 1 << 20, 4);
  small.plan(1, 4);
  EXPECT_EQ(small.L, 4u);
  HNT_SwapPlan huge(k12, 1 << 20, 4);
  huge.plan(~u64_t(0), 4);
  EXPECT_EQ(huge.L, 10u);
  // I/O at most pb / 2: Q = L.
  HNT_SwapPlan io(k12, huge.pb / 2, 4);
  io.plan(~u64_t(0), 4);
  EXPECT_EQ(io.Q, io.L);
  // Memory is what the three parts add up to; disk the points and a margin.
  EXPECT_EQ(huge.memory_bytes, huge.scratch_bytes + huge.leftover_bytes + huge.block_bytes);
  EXPECT_EQ(huge.block_bytes, ((huge.pb << (huge.L + 2)) + 63) / 64 * 64);
  EXPECT_GE(huge.disk_bytes, huge.pb << 12);
  EXPECT_EQ(huge.disk_bytes % 64, 0u);
  // The memory walk covers the row and answers twice the disk.
  u64_t mem = 0, disk = 0;
  HNT_get_memory_S(mem, disk, k12.capacity, 1 << 20, 4);
  EXPECT_GE(mem, small.memory_bytes);
  EXPECT_GE(disk, 2 * small.disk_bytes);
}

}  // namespace
