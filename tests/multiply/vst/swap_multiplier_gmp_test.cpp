// Squares, products and windows of swap operands through the VST swap
// multipliers against GMP: over swap files with the least buffer of a product
// over swap (many passes) and with a buffer of one pass, through the
// half-length products, and over 1, 2, 3 and 8 tasks.
#include <gtest/gtest.h>
#include "multiply/lookup_tables.h"
#include "multiply/vst/vst_swap_multiplier.h"
#include "platform/parallel/frameworks.h"
#include "multiply/lookup_storage.h"
#include "swap_test_util.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/numbers/gmp_util.h"

using namespace kzp;
using namespace vstswap;
using storage_test::MemoryDescriptor;

namespace {

// VST's tables built for products of `bits` bits.
struct Tables {
  LookupTableEntry entry;
  explicit Tables(u64_t bits) {
    LookupTableSet set;
    VST_reserve_table(set, bits);
    set.size = bits;
    LookupTableBuffer::allocate_and_build(entry, set);
  }
};

template <typename W>
const SwapMultiplier& vst_swap() {
  static const VST_SwapMultiplier<W> m;
  return m;
}

TEST(VstSwapGmp, ProductsOverSwapAndThroughHalfLengths) {
  std::mt19937_64 rng(24);
  struct Shape {
    upL_t na, nb;
    u64_t tasks;
  } shapes[] = {{1, 1, 1}, {100, 3, 2}, {4096, 4096, 3}, {30001, 17, 8}, {70000, 65536, 3}, {300000, 200000, 8}};
  SpawnParallelizer spawn;
  const SwapMultiplier& m64 = vst_swap<u64_t>();
  const SwapMultiplier& m32 = vst_swap<u32_t>();
  for (const Shape& s : shapes)
    for (int pattern = 0; pattern < 2; pattern++) {
      SCOPED_TRACE(testing::Message() << s.na << " x " << s.nb << " pattern " << pattern << " tasks " << s.tasks);
      auto a = pattern ? multest::ones_words<u64_t>(s.na) : multest::random_words<u64_t>(rng, s.na);
      auto b = pattern ? multest::ones_words<u64_t>(s.nb) : multest::random_words<u64_t>(rng, s.nb);
      const upL_t L = s.na + s.nb;
      const auto want = numtest::gmp_product(a, b);
      // (the square of a below; the half transforms of tiny products are longer)
      Tables tables(std::max<u64_t>((u64_t)2 * std::max(s.na, s.nb) * 64, 1 << 22));
      MemoryDescriptor d;
      auto A = file_of(d, a), B = file_of(d, b);
      // The least buffer of a product over swap (many passes), the buffer of
      // one pass, straight through the transform over swap files; the shared
      // body and the half-length products with their least buffers.
      u64_t disk = 0, memory = 0, crt_memory = 0;
      m64.get_memory(disk, memory, L, 262144, s.tasks);
      m64.get_memory_crt(disk, crt_memory, L, 262144, s.tasks);
      struct Run {
        const char* name;
        u64_t budget;  // 0: through the multiplier
        bool crt;
      } runs[] = {{"least", 1, false}, {"one pass", ~(u64_t)0 >> 1, false}, {"body", 0, false}, {"crt", 0, true}};
      for (const Run& r : runs) {
        std::unique_ptr<SwapFile> out;
        if (r.budget != 0) {
          if (L < 1024) continue;  // too short for a transform over swap
          auto t = m64.new_transform(&tables.entry.tables, L, r.budget, 262144, &spawn, s.tasks);
          Buffer buffer(t->scratch_bytes);
          t->multiply_to_swapfile<u64_t>(out, d, "C.sf", L, 0, L, {A.get(), 0}, s.na, {B.get(), 0}, s.nb, buffer.data,
                                         buffer.bytes, nullptr);
        } else {
          Buffer buffer(r.crt ? crt_memory : memory);
          SwapMulContext ctx;
          ctx.tables = &tables.entry.tables;
          ctx.framework = &spawn;
          ctx.tasks = s.tasks;
          ctx.scratch = buffer.data;
          ctx.scratch_bytes = buffer.bytes;
          ctx.descriptor = &d;
          if (r.crt)
            m64.mul_crt(out, ctx, "C.sf", L, 0, L, {A.get(), 0}, s.na, {B.get(), 0}, s.nb);
          else
            m64.mul(out, ctx, "C.sf", L, 0, L, {A.get(), 0}, s.na, {B.get(), 0}, s.nb);
        }
        ASSERT_EQ(words_of<u64_t>(*out, L), want) << r.name;
        EXPECT_EQ(d.live_files.size(), 3u);  // no temporary file is left
      }
      // a window of the square, through the 32-bit words
      const auto sq = numtest::gmp_product(a, a);
      const upL_t lo = s.na / 3, hi = 2 * s.na - s.na / 5;
      u64_t disk32 = 0, memory32 = 0;
      m32.get_memory(disk32, memory32, 4 * s.na, 262144, s.tasks);
      Buffer buffer(memory32);
      SwapMulContext ctx;
      ctx.tables = &tables.entry.tables;
      ctx.framework = &spawn;
      ctx.tasks = s.tasks;
      ctx.scratch = buffer.data;
      ctx.scratch_bytes = buffer.bytes;
      ctx.descriptor = &d;
      std::unique_ptr<SwapFile> out;
      m32.sqr(out, ctx, "S.sf", 2 * (hi - lo), 2 * lo, 2 * hi, {A.get(), 0}, 2 * s.na);
      ASSERT_EQ(words_of<u64_t>(*out, hi - lo), slice(sq, lo, hi));
    }
}

}  // namespace
