// HNT's swap multipliers against GMP: squares, products and windows over swap
// files with points long enough for the FFT's products, from the smallest work
// buffer to one pass and through the in-memory shortcuts; a product run while
// the caller keeps a live file under a temporary transform's name.
#include <gtest/gtest.h>
#include "multiply/catalogue.h"
#include "multiply/hnt/hnt_swap_multiplier.h"
#include "multiply/lookup_tables.h"
#include "multiply/lookup_storage.h"
#include "platform/parallel/frameworks.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/multiply/swap_test_util.h"
#include "tests/numbers/gmp_util.h"
#include "tests/storage/memory_swap.h"

using namespace kzp;
using storage_test::MemoryDescriptor;
using swaptest::Buffer;
using swaptest::file_of;
using swaptest::slice;
using swaptest::words_of;

namespace {

// A swap context with tables widened by the multiplier itself (vesk's registries
// do not name HNT, so the process's tables stop short of its points).
struct Context {
  SpawnParallelizer spawn;
  LookupTableEntry entry;
  Buffer buffer;
  SwapMulContext ctx;
  Context(SwapDescriptor& d, const SwapMultiplier& m, upL_t L, u64_t bytes, upL_t tasks) : buffer(bytes) {
    LookupTableSet set;
    set.size = u64_t(L) * 64;
    m.reserve_table(set, set.size);
    LookupTableBuffer::allocate_and_build(entry, set);
    entry.tables.size = set.size;
    ctx.tables = &entry.tables;
    ctx.framework = &spawn;
    ctx.tasks = tasks;
    ctx.scratch = buffer.data;
    ctx.scratch_bytes = bytes;
    ctx.descriptor = &d;
  }
};

TEST(HntSwapGmp, SquaresProductsAndWindowsAgreeWithGmp) {
  const SwapMultiplier& m = *get_multiplier_swap64("HNT");
  ASSERT_STREQ(m.code, "HNT");
  std::mt19937_64 rng(24);
  struct Shape {
    upL_t na, nb;  // nb 0: a square
  } shapes[] = {{20000, 0}, {30001, 17}, {65536, 65536}, {100000, 0}};
  for (const Shape& s : shapes)
    for (int pattern = 0; pattern < 2; pattern++) {
      auto a = pattern ? multest::ones_words<u64_t>(s.na) : multest::random_words<u64_t>(rng, s.na);
      auto b = pattern ? multest::ones_words<u64_t>(s.nb) : multest::random_words<u64_t>(rng, s.nb);
      const auto want = numtest::gmp_product(a, s.nb == 0 ? a : b);
      const upL_t L = want.size();
      u64_t disk = 0, least = 0;
      m.get_memory(disk, least, L, 4096, 3);
      // The least buffer (many passes, no shortcut fits), a larger one, and one
      // that holds the whole product in memory.
      alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
      const BasicTransform* ram = m.make_ram_transform(storage, L, 3);
      const u64_t fast = 2 * ram->buffer_bytes + ram->scratch_bytes + u64_t(L) * 8;
      for (u64_t bytes : {least, 4 * least, fast}) {
        SCOPED_TRACE(testing::Message() << s.na << " x " << s.nb << " pattern " << pattern << " bytes " << bytes);
        MemoryDescriptor d;
        auto A = file_of(d, a), B = file_of(d, b);
        Context c(d, m, L, bytes, 3);
        for (auto w : {std::pair<upL_t, upL_t>{0, L}, {L / 2 - 3, L - 1}}) {
          std::unique_ptr<SwapFile> out;
          if (s.nb == 0)
            m.sqr(out, c.ctx, "C.sf", w.second - w.first, w.first, w.second, {A.get(), 0}, s.na);
          else
            m.mul(out, c.ctx, "C.sf", w.second - w.first, w.first, w.second, {A.get(), 0}, s.na, {B.get(), 0}, s.nb);
          ASSERT_EQ(words_of<u64_t>(*out, w.second - w.first), slice(want, w.first, w.second))
              << w.first << ".." << w.second;
        }
      }
    }
}

// The caller keeps its own "kqr_Ta.sf" alive while a product over swap needs a
// temporary transform file of that name: the product takes another name and the
// caller's file keeps its words.
TEST(HntSwapGmp, ALiveFileOfATemporaryNameIsLeftAlone) {
  const SwapMultiplier& m = *get_multiplier_swap64("HNT");
  std::mt19937_64 rng(7);
  const upL_t n = 30000;
  const auto a = multest::random_words<u64_t>(rng, n), b = multest::random_words<u64_t>(rng, n);
  MemoryDescriptor d;
  auto A = file_of(d, a), B = file_of(d, b);
  const std::vector<u64_t> mine = multest::random_words<u64_t>(rng, 64);
  auto kept_a = d.make_swapfile_u64(mine.size(), "kqr_Ta.sf");
  auto kept_b = d.make_swapfile_u64(mine.size(), "kqr_Tb.sf");
  kept_a->write(0, 8 * mine.size(), mine.data());
  kept_b->write(0, 8 * mine.size(), mine.data());
  u64_t disk = 0, least = 0;
  m.get_memory(disk, least, 2 * n, 4096, 2);
  Context c(d, m, 2 * n, least, 2);
  std::unique_ptr<SwapFile> sq, pr;
  m.sqr(sq, c.ctx, "S.sf", 2 * n, 0, 2 * n, {A.get(), 0}, n);
  m.mul(pr, c.ctx, "P.sf", 2 * n, 0, 2 * n, {A.get(), 0}, n, {B.get(), 0}, n);
  EXPECT_EQ(words_of<u64_t>(*sq, 2 * n), numtest::gmp_product(a, a));
  EXPECT_EQ(words_of<u64_t>(*pr, 2 * n), numtest::gmp_product(a, b));
  EXPECT_EQ(words_of<u64_t>(*kept_a, mine.size()), mine);
  EXPECT_EQ(words_of<u64_t>(*kept_b, mine.size()), mine);
  EXPECT_EQ(d.find_live("kqr_Ta.sf"), kept_a.get());
}

}  // namespace
