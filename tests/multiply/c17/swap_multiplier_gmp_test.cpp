// The C17 swap multipliers (reached by the code "C17") against GMP and the
// in-memory C17 product: products, squares and windows over swap files with
// the least buffer and with one pass, tasks 1, 2, 3 and 8, the half-length
// products over swap, and Raid-File storage (one path, RAID 0 groups, RAID 3).
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstring>

#include "multiply/c17/c17_swap_multiplier.h"
#include "multiply/catalogue.h"
#include "platform/parallel/frameworks.h"
#include "multiply/lookup_storage.h"
#include "storage/raid/raid_descriptor.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/storage/memory_swap.h"
#include "tests/storage/raid/raid_test_util.h"

namespace {

using namespace kzp;
using storage_test::MemoryDescriptor;

template <typename W>
std::vector<W> gmp_mul(const std::vector<W>& a, const std::vector<W>& b) {
  std::vector<u64_t> A((a.size() * sizeof(W) + 7) / 8), B((b.size() * sizeof(W) + 7) / 8);
  std::memcpy(A.data(), a.data(), a.size() * sizeof(W));
  std::memcpy(B.data(), b.data(), b.size() * sizeof(W));
  std::vector<u64_t> P(A.size() + B.size());
  if (A.size() >= B.size())
    mpn_mul((mp_limb_t*)P.data(), (const mp_limb_t*)A.data(), A.size(), (const mp_limb_t*)B.data(), B.size());
  else
    mpn_mul((mp_limb_t*)P.data(), (const mp_limb_t*)B.data(), B.size(), (const mp_limb_t*)A.data(), A.size());
  std::vector<W> out(a.size() + b.size());
  std::memcpy(out.data(), P.data(), out.size() * sizeof(W));
  return out;
}

template <typename W>
std::vector<W> slice(const std::vector<W>& v, upL_t lo, upL_t hi) {
  return std::vector<W>(v.begin() + (s64_t)lo, v.begin() + (s64_t)hi);
}

// The C17 tables, built once for the process for every product below.
const LookupTables* tables() {
  static LookupTableEntry entry;
  static bool built = [] {
    LookupTableSet set;
    // The swap multiplier's reservation is the in-memory one (the row slot):
    // the in-memory product below runs over it too.
    get_multiplier_swap64("C17")->reserve_table(set, (u64_t)1 << 25);
    LookupTableBuffer::allocate_and_build(entry, set);
    return true;
  }();
  (void)built;
  return &entry.tables;
}

struct Buffer {
  std::vector<u64_t> area;
  void* data;
  u64_t bytes;
  explicit Buffer(u64_t n) : area(n / 8 + 16), bytes(n) {
    data = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
  }
};

template <typename W>
std::unique_ptr<SwapFile> file_of(SwapDescriptor& d, const std::vector<W>& words) {
  auto f = d.make_swapfile(sizeof(W) * words.size() + 8);
  f->write(0, sizeof(W) * words.size(), words.data());
  return f;
}

template <typename W>
std::vector<W> words_of(SwapFile& f, u64_t n) {
  std::vector<W> w(n);
  f.read(0, sizeof(W) * n, w.data());
  return w;
}

// A context over a descriptor with a buffer of `bytes` and `tasks` tasks.
struct Context {
  SpawnParallelizer spawn;
  Buffer buffer;
  SwapMulContext ctx;
  Context(SwapDescriptor& d, u64_t bytes, u64_t tasks) : buffer(bytes) {
    ctx.tables = tables();
    ctx.framework = &spawn;
    ctx.tasks = tasks;
    ctx.scratch = buffer.data;
    ctx.scratch_bytes = buffer.bytes;
    ctx.descriptor = &d;
  }
};

template <typename W>
const SwapMultiplier& c17() {
  return sizeof(W) == 8 ? *get_multiplier_swap64("C17") : *get_multiplier_swap32("C17");
}

// Products and windows over swap files with the least buffer, and the same
// products through the half-length products over swap, against GMP; every
// task count gives the same words.
template <typename W>
void products_over_swap(std::mt19937_64& rng, upL_t na, upL_t nb) {
  const SwapMultiplier& m = c17<W>();
  for (int pattern = 0; pattern < 2; pattern++) {
    SCOPED_TRACE(testing::Message() << sizeof(W) * 8 << "-bit " << na << " x " << nb << " pattern " << pattern);
    auto a = pattern ? multest::ones_words<W>(na) : multest::random_words<W>(rng, na);
    auto b = pattern ? multest::ones_words<W>(nb) : multest::random_words<W>(rng, nb);
    const upL_t L = na + nb;
    const auto want = gmp_mul(a, b), square = gmp_mul(a, a);
    MemoryDescriptor d;
    auto A = file_of(d, a), B = file_of(d, b);
    SpawnParallelizer cx_spawn;
    for (u64_t tasks : {1, 2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << tasks << " tasks");
      u64_t disk = 0, memory = 0, crt_memory = 0;
      m.get_memory(disk, memory, L, 262144, tasks);
      m.get_memory_crt(disk, crt_memory, L, 262144, tasks);
      {
        // The product over swap files with its least buffer, then through the
        // multiplier (over swap where no shortcut fits that buffer).
        const auto t = m.new_transform(tables(), L, 0, 262144, &cx_spawn, tasks);
        Buffer least(t->scratch_bytes);
        std::unique_ptr<SwapFile> out;
        t->template multiply_to_swapfile<W>(out, d, "C.sf", L, 0, L, {A.get(), 0}, na, {B.get(), 0}, nb, least.data,
                                            least.bytes, nullptr);
        ASSERT_EQ(words_of<W>(*out, L), want);
        out.reset();
        Context cx(d, memory, tasks);
        m.mul(out, cx.ctx, "C.sf", L, 0, L, {A.get(), 0}, na, {B.get(), 0}, nb);
        ASSERT_EQ(words_of<W>(*out, L), want);
        const upL_t lo = L / 3 + 1, hi = L - 2;
        out.reset();
        m.mul(out, cx.ctx, "C.sf", hi - lo, lo, hi, {A.get(), 0}, na, {B.get(), 0}, nb);
        ASSERT_EQ(words_of<W>(*out, hi - lo), slice(want, lo, hi));
      }
      {
        Context cx(d, std::max(crt_memory, memory), tasks);
        std::unique_ptr<SwapFile> out;
        m.mul_crt(out, cx.ctx, "C.sf", L, 0, L, {A.get(), 0}, na, {B.get(), 0}, nb);
        ASSERT_EQ(words_of<W>(*out, L), want) << "half-length products";
      }
      if (tasks == 3) {
        m.get_memory(disk, memory, 2 * na, 262144, tasks);
        Context cx(d, memory, tasks);
        std::unique_ptr<SwapFile> out;
        const upL_t lo = na / 2, hi = 2 * na - 1;
        m.sqr(out, cx.ctx, "S.sf", hi - lo, lo, hi, {A.get(), 0}, na);
        ASSERT_EQ(words_of<W>(*out, hi - lo), slice(square, lo, hi));
      }
    }
    EXPECT_EQ(d.live_files.size(), 2u);  // no temporary file is left
  }
}

TEST(C17SwapGmp, ProductsOverSwapFilesAndThroughHalfLengths) {
  std::mt19937_64 rng(24);
  // Transforms of several tuning entries, both word sizes.
  products_over_swap<u64_t>(rng, 3000, 1000);
  products_over_swap<u64_t>(rng, 20000, 20000);
  products_over_swap<u32_t>(rng, 5000, 4999);
}

// From the least buffer (fewest levels in memory) to one pass: the same
// words as the in-memory C17 product.
TEST(C17SwapGmp, EveryBufferGivesTheInMemoryProduct) {
  std::mt19937_64 rng(25);
  const upL_t na = 640000, nb = 400000, L = na + nb;
  auto a = multest::random_words<u64_t>(rng, na), b = multest::random_words<u64_t>(rng, nb);
  const auto want = gmp_mul(a, b);
  // The in-memory C17 product.
  {
    const Multiplier64& ram = *get_multiplier_ram64("C17");
    SpawnParallelizer spawn;
    Buffer buffer(ram.get_memory(L, 4));
    MulContext ctx;
    ctx.tables = tables();
    ctx.framework = &spawn;
    ctx.tasks = 4;
    ctx.scratch = buffer.data;
    ctx.scratch_bytes = buffer.bytes;
    std::vector<u64_t> out(L);
    ram.mul_range(ctx, out.data(), 0, L, a.data(), na, b.data(), nb);
    ASSERT_EQ(out, want);
  }
  MemoryDescriptor d;
  auto A = file_of(d, a), B = file_of(d, b);
  const SwapMultiplier& m = c17<u64_t>();
  const auto least = m.new_transform(tables(), L, 0, 262144, nullptr, 4);
  const auto most = m.new_transform(tables(), L, ~(u64_t)0, 262144, nullptr, 4);
  const C17_SwapTransform& t0 = dynamic_cast<const C17_SwapTransform&>(*least);
  const C17_SwapTransform& t1 = dynamic_cast<const C17_SwapTransform&>(*most);
  // The least buffer keeps the fewest levels in memory (the block depth) and
  // leaves the rest to the passes over the files; the largest keeps all but
  // the first pass's in one.
  ASSERT_LT(t0.memory_levels, t1.memory_levels);
  ASSERT_EQ(t1.pass_count, 1u);
  for (u64_t budget : {t0.scratch_bytes, (t0.scratch_bytes + t1.scratch_bytes) / 2, t1.scratch_bytes}) {
    SpawnParallelizer spawn;
    const auto t = m.new_transform(tables(), L, budget, 262144, &spawn, 4);
    SCOPED_TRACE(testing::Message() << "a = " << dynamic_cast<const C17_SwapTransform&>(*t).memory_levels);
    Buffer buffer(t->scratch_bytes);
    std::unique_ptr<SwapFile> out;
    t->multiply_to_swapfile<u64_t>(out, d, "C.sf", L, 0, L, {A.get(), 0}, na, {B.get(), 0}, nb, buffer.data,
                                   buffer.bytes, nullptr);
    ASSERT_EQ(words_of<u64_t>(*out, L), want);
  }
}

// Transforms over Raid-File storage: one path, three RAID 0 groups, a RAID 3
// group of three data paths and parity.
TEST(C17SwapGmp, ProductsOverRaidFileStorage) {
  storage_test::TempFolder folder;
  const std::vector<storage_test::GroupSpec> configs[] = {
      {{RAID_0, 1}}, {{RAID_0, 1}, {RAID_0, 1}, {RAID_0, 1}}, {{RAID_3, 4}}};
  std::mt19937_64 rng(26);
  const upL_t na = 30000, nb = 29000, L = na + nb;
  auto a = multest::random_words<u64_t>(rng, na), b = multest::random_words<u64_t>(rng, nb);
  const auto want = gmp_mul(a, b);
  const SwapMultiplier& m = c17<u64_t>();
  for (const auto& groups : configs) {
    SCOPED_TRACE(testing::Message() << groups.size() << " groups, " << groups[0].paths << " paths");
    auto d = storage_test::make_raid(folder.path, groups, 1 << 20);
    auto A = file_of(*d, a), B = file_of(*d, b);
    u64_t disk = 0, memory = 0;
    m.get_memory(disk, memory, L, d->min_io_logical, 2);
    Context cx(*d, memory, 2);
    std::unique_ptr<SwapFile> out;
    m.mul(out, cx.ctx, "C.sf", L - 5, 3, L - 2, {A.get(), 0}, na, {B.get(), 0}, nb);
    EXPECT_EQ(words_of<u64_t>(*out, L - 5), slice(want, 3, L - 2));
  }
}

}  // namespace
