// Squares and products of swap operands through "Swap: 64-bit Word" and
// "Swap: 32-bit Word" against GMP: over swap (a buffer below every shortcut)
// and through the half-length products, full products and windows.
#include <gtest/gtest.h>
#include "multiply/ntt64/n64_swap_multiplier.h"
#include "platform/parallel/frameworks.h"
#include "swap_test_util.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/numbers/gmp_util.h"

using namespace kzp;
using namespace n64swap;
using storage_test::MemoryDescriptor;

namespace {

TEST(N64SwapGmp, ProductsOverSwapAndThroughHalfLengths) {
  std::mt19937_64 rng(21);
  struct Shape {
    upL_t na, nb;
  } shapes[] = {{1, 1}, {100, 3}, {4096, 4096}, {30001, 17}, {70000, 65536}};
  SpawnParallelizer spawn;
  for (const Shape& s : shapes)
    for (int pattern = 0; pattern < 2; pattern++) {
      SCOPED_TRACE(testing::Message() << s.na << " x " << s.nb << " pattern " << pattern);
      auto a = pattern ? multest::ones_words<u64_t>(s.na) : multest::random_words<u64_t>(rng, s.na);
      auto b = pattern ? multest::ones_words<u64_t>(s.nb) : multest::random_words<u64_t>(rng, s.nb);
      const upL_t L = s.na + s.nb;
      const auto want = numtest::gmp_product(a, b);
      MemoryDescriptor d;
      auto A = file_of(d, a), B = file_of(d, b);
      // The least buffer of a product over swap, which no shortcut fits.
      u64_t disk = 0, memory = 0, crt_memory = 0;
      swap64_registry().lookup(L).get_memory(disk, memory, L, 262144, 3);
      swap64_registry().lookup(L).get_memory_crt(disk, crt_memory, L, 262144, 3);
      for (bool crt : {false, true}) {
        Buffer buffer(crt ? crt_memory : memory);
        SwapMulContext ctx;
        ctx.tables = &lookup_tables_for_size((u64_t)L * 64)->tables;
        ctx.framework = &spawn;
        ctx.tasks = 3;
        ctx.scratch = buffer.data;
        ctx.scratch_bytes = buffer.bytes;
        ctx.descriptor = &d;
        std::unique_ptr<SwapFile> out;
        if (crt)
          SwapMul_dispatch_mul_crt(out, ctx, "C.sf", L, 0, L, {A.get(), 0}, s.na, {B.get(), 0}, s.nb);
        else
          SwapMul_dispatch_mul(out, ctx, "C.sf", L, 0, L, {A.get(), 0}, s.na, {B.get(), 0}, s.nb);
        ASSERT_EQ(words_of<u64_t>(*out, L), want) << (crt ? "crt" : "swap");
      }
      // a window of the square, through the 32-bit registry's words
      const auto sq = numtest::gmp_product(a, a);
      const upL_t lo = s.na / 3, hi = 2 * s.na - s.na / 5;
      u64_t disk32 = 0, memory32 = 0;
      swap32_registry().lookup(4 * s.na).get_memory(disk32, memory32, 4 * s.na, 262144, 2);
      Buffer buffer(memory32);
      SwapMulContext ctx;
      ctx.tables = &lookup_tables_for_size((u64_t)4 * s.na * 32)->tables;
      ctx.framework = &spawn;
      ctx.tasks = 2;
      ctx.scratch = buffer.data;
      ctx.scratch_bytes = buffer.bytes;
      ctx.descriptor = &d;
      std::unique_ptr<SwapFile> out;
      swap32_registry().lookup(4 * s.na).sqr(out, ctx, "S.sf", 2 * (hi - lo), 2 * lo, 2 * hi, {A.get(), 0}, 2 * s.na);
      ASSERT_EQ(words_of<u64_t>(*out, hi - lo), slice(sq, lo, hi));
    }
}

}  // namespace
