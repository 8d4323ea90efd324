// The memory figures of the out-of-core 48-bit NTT over packed rows against
// the transforms they cover: the products' and the half-length products'
// choices, growth with the length, and raising in place.
#include <gtest/gtest.h>

#include "multiply/c17/c17_swap_transform.h"
#include "platform/exceptions.h"

namespace {

using namespace kzp;

constexpr u64_t ALL = ~(u64_t)0;

TEST(C17SwapGetMemory, CoversTheChosenTransforms) {
  for (u64_t bits : {u64_t(1) << 20, u64_t(1) << 26, u64_t(3) << 28}) {
    SCOPED_TRACE(bits);
    const NTT_Parameters p = C17_parameters(bits), half = C17_half_parameters(bits);
    u64_t disk = 0, memory = 0;
    C17_swap_get_memory(disk, memory, bits, 4096, 4);
    const C17_SwapTransform t(p, 0, 4096, 4);
    EXPECT_GE(disk, 2 * t.transform_bytes);
    EXPECT_GE(disk, 2 * bits / 8);  // two images, each larger than the product
    EXPECT_GE(memory, t.scratch_bytes);
    u64_t more_disk = 0, more_memory = 0;
    C17_swap_get_memory(more_disk, more_memory, 2 * bits, 4096, 4);
    EXPECT_GE(more_disk, disk);
    EXPECT_GE(more_memory, memory);

    u64_t crt_disk = 0, crt_memory = 0;
    C17_swap_get_memory_crt(crt_disk, crt_memory, bits, 4096, 4);
    const C17_SwapTransform h(half, 0, 4096, 4);
    EXPECT_GE(crt_disk, half.capacity / 8 + 2 * h.transform_bytes);
    EXPECT_GE(crt_memory, h.scratch_bytes);
  }
}

// The smallest products: the half the products take is the in-memory one,
// four rows at least, and the CRT estimate covers it; larger values
// already there stay.
TEST(C17SwapGetMemory, SmallestProductsAndRaisingInPlace) {
  NTT_Parameters in_memory;
  ASSERT_TRUE(C17_crt_parameters(in_memory, 1000));
  const NTT_Parameters half = C17_half_parameters(1000);
  EXPECT_EQ(half.f, in_memory.f);
  EXPECT_EQ(half.m, in_memory.m);
  EXPECT_EQ(half.k, in_memory.k);
  const C17_SwapTransform t(half, 0, 4096, 1);
  EXPECT_GE(t.row_levels, 4u);
  u64_t disk = 0, memory = 0;
  C17_swap_get_memory_crt(disk, memory, 1000, 4096, 1);
  EXPECT_GE(disk, half.capacity / 8 + 2 * t.transform_bytes);
  EXPECT_GE(memory, t.scratch_bytes);
  disk = memory = ALL;
  C17_swap_get_memory(disk, memory, u64_t(1) << 26, 4096, 1);
  C17_swap_get_memory_crt(disk, memory, u64_t(1) << 26, 4096, 1);
  EXPECT_EQ(disk, ALL);
  EXPECT_EQ(memory, ALL);
}

}  // namespace
