// Squares and products of swap operands through the swap registry's N64 row:
// each in-memory shortcut and the product over swap files where the work
// buffer decides, the half-length products over swap, Raid-File storage, and a
// failing transfer that must leave no file and no label behind.
#include <gtest/gtest.h>
#include "multiply/lookup_tables.h"
#include "multiply/ntt64/n64_swap_multiplier.h"
#include "multiply/swap_crt.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "multiply/lookup_storage.h"
#include "platform/console/status_line.h"
#include "storage/raid/raid_descriptor.h"
#include "swap_test_util.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/raid/raid_test_util.h"

using namespace kzp;
using namespace n64swap;
using storage_test::MemoryDescriptor;
using storage_test::MemorySwapFile;

namespace {

const bool kSmall = sizeof(void*) == 4;

const SwapMultiplier& n64_swap() { return swap64_registry().lookup(N64_LIMIT_BITS / 64); }

// A swap context over a descriptor, with tables for `bits` and a work buffer of
// `bytes`. The tables serve the swap registry's rows and N64 itself: corvo's
// registry gives these lengths to HNT, whose tables are not N64's.
struct Context {
  SpawnParallelizer spawn;
  LookupTableEntry entry;
  Buffer buffer;
  SwapMulContext ctx;
  StatusLine status{1.0, false, 79};
  Context(SwapDescriptor& d, u64_t bits, u64_t bytes, upL_t tasks) : buffer(bytes) {
    // Room above the product for the transform lengths chosen for it.
    LookupTableSet set;
    set.size = 4 * bits;
    MultiplierRegistry<SwapMultiplier>::configure_tables(swap64_registry(), set, set.size);
    n64_swap().reserve_table(set, set.size);
    LookupTableBuffer::allocate_and_build(entry, set);
    entry.tables.size = set.size;
    ctx.tables = &entry.tables;
    ctx.framework = &spawn;
    ctx.tasks = tasks;
    ctx.scratch = buffer.data;
    ctx.scratch_bytes = bytes;
    ctx.descriptor = &d;
    ctx.status = &status;
  }
};

// The work buffer each path needs for a product of na + nb 64-bit words with
// that task count (M-Small reads the shorter operand only).
struct Needs {
  u64_t s_fast, m_fast, m_small, swap_min;
  Needs(upL_t na, upL_t nb, upL_t tasks) {
    const upL_t L = na + nb;
    alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
    const BasicTransform* t = n64_swap().make_ram_transform(storage, L, tasks);
    s_fast = t->buffer_bytes + t->scratch_bytes + 8 * (u64_t)L;
    m_fast = 2 * t->buffer_bytes + t->scratch_bytes + 8 * (u64_t)L;
    // The half-length transform M-Small makes, for sizes only (without tables,
    // make_crt_transform refuses).
    NTT_Parameters half;
    if (!N64_crt_parameters(half, (u64_t)L * 64)) ADD_FAILURE() << "no half length for " << L;
    const N64_Transform h(half, tasks);
    m_small = h.buffer_bytes * 5 / 2 + h.scratch_bytes + 8 * (u64_t)std::min(na, nb);
    swap_min = N64_SwapTransform((u64_t)L * 64, 0, 262144, tasks).scratch_bytes;
  }
};

// Each path of the square and the product gives the in-memory product's words.
TEST(N64SwapMultiplier, EveryPathGivesTheSameWords) {
  if (kSmall) GTEST_SKIP() << "sizes where every path exists are too long for the emulator";
  std::mt19937_64 rng(9);
  const upL_t n = (upL_t)1 << 18;  // a square of 2^19 words: 10 row levels, two passes at the least
  auto a = multest::random_words<u64_t>(rng, n);
  auto b = multest::random_words<u64_t>(rng, n - 1000);
  MemoryDescriptor d;
  auto A = file_of(d, a), B = file_of(d, b);
  const upL_t lo = n / 2, hi = 2 * n - 3;
  const auto square = ram_window(a, a, lo, hi);
  const auto product = ram_window(a, b, lo, hi - 1000);
  struct Case {
    bool square;
    int path;  // 0 S-Fast, 1 M-Fast, 2 M-Small, 3 over swap
    s64_t less;
    upL_t tasks;
  };
  const Case cases[] = {
      {true, 0, 0, 3},   // S-Fast, exactly
      {true, 0, 1, 2},   // one byte less: over swap
      {false, 1, 0, 8},  // M-Fast
      {false, 2, 0, 1},  // M-Small, exactly
      {false, 2, 1, 3},  // over swap
  };
  for (const Case& c : cases) {
    const Needs need(n, c.square ? n : n - 1000, c.tasks);
    const u64_t at = c.path == 0 ? need.s_fast : c.path == 1 ? need.m_fast : need.m_small;
    const u64_t bytes = at - c.less;
    const bool over_swap = c.less != 0;
    SCOPED_TRACE(testing::Message() << (c.square ? "square" : "product") << " buffer " << bytes);
    ASSERT_LT(need.swap_min, bytes);
    Context cx(d, (u64_t)4 * n * 64, bytes, c.tasks);
    d.bytes_peak = d.bytes_current;
    std::unique_ptr<SwapFile> out;
    if (c.square) {
      n64_swap().sqr(out, cx.ctx, "C.sf", hi - lo + 3, lo, hi, {A.get(), 0}, n);
      ASSERT_EQ(words_of<u64_t>(*out, hi - lo), square);
    } else {
      n64_swap().mul(out, cx.ctx, "C.sf", hi - lo, lo, hi - 1000, {A.get(), 0}, n, {B.get(), 0}, n - 1000);
      ASSERT_EQ(words_of<u64_t>(*out, hi - 1000 - lo), product);
    }
    // A transform file is as large as the product's transform; the operands
    // and the result are smaller.
    const u64_t files = d.bytes_peak - d.bytes_current;
    EXPECT_EQ(files >= 8 * (u64_t)n * 3, over_swap) << files;
    EXPECT_TRUE(cx.status.labels.empty());
  }
}

// M-Small with tables built for the product alone: the half-length transform
// comes from the entry that serves the product, so those tables serve it, also
// where its own capacity exceeds the product's length. (corvo's shorter rows
// make the half of the smallest entry shorter than the whole one; in vesk the
// two are the same transform and M-Fast always takes such products first.)
TEST(N64SwapMultiplier, SmallProductsThroughHalfLengthsUseTheProductsTables) {
  std::mt19937_64 rng(12);
  const upL_t na = 320, nb = 114, L = na + nb;
  const Needs need(na, nb, 3);
  if (need.m_small >= need.m_fast) GTEST_SKIP() << "M-Fast takes every product this short";
  auto a = multest::random_words<u64_t>(rng, na), b = multest::random_words<u64_t>(rng, nb);
  MemoryDescriptor d;
  auto A = file_of(d, a), B = file_of(d, b);
  Context cx(d, (u64_t)L * 64, need.m_small, 3);
  LookupTableSet set;
  N64_reserve_table(set, (u64_t)L * 64);
  set.size = (u64_t)L * 64;
  LookupTableEntry tables;
  LookupTableBuffer::allocate_and_build(tables, set);
  cx.ctx.tables = &tables.tables;
  std::unique_ptr<SwapFile> out;
  n64_swap().mul(out, cx.ctx, "C.sf", L, 0, L, {A.get(), 0}, na, {B.get(), 0}, nb);
  EXPECT_EQ(words_of<u64_t>(*out, L), ram_window(a, b, 0, L));
  EXPECT_TRUE(cx.status.labels.empty());
}

// The half-length products over swap, whole and windowed, against the
// in-memory product.
TEST(N64SwapMultiplier, HalfLengthProductsOverSwap) {
  std::mt19937_64 rng(10);
  struct Case {
    upL_t na, nb;
    upL_t lo, hi;  // hi 0: the whole product
    u64_t bytes;   // 0: the transform's own need
  };
  std::vector<Case> cases = {{3000, 2500, 0, 0, 0}, {5000, 20, 17, 3000, 0}, {4000, 4000, 4001, 0, 0}};
  if (!kSmall) cases.push_back({(upL_t)1 << 17, (upL_t)1 << 17, 0, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.na << " x " << c.nb);
    auto a = multest::random_words<u64_t>(rng, c.na), b = multest::ones_words<u64_t>(c.nb);
    const upL_t L = c.na + c.nb, hi = c.hi ? c.hi : L;
    MemoryDescriptor d;
    auto A = file_of(d, a), B = file_of(d, b);
    u64_t disk = 0, memory = 0;
    n64_swap().get_memory_crt(disk, memory, L, 262144, 2);
    Context cx(d, (u64_t)L * 64, c.bytes ? c.bytes : memory, 2);
    std::unique_ptr<SwapFile> out;
    n64_swap().mul_crt(out, cx.ctx, "C.sf", hi - c.lo, c.lo, hi, {A.get(), 0}, c.na, {B.get(), 0}, c.nb);
    const auto want = ram_window(a, b, c.lo, hi);
    const auto got = words_of<u64_t>(*out, hi - c.lo);
    // Only the whole product is corrected end around: a window's lowest word
    // may fall short by one unit.
    if (c.lo == 0 && hi == L) {
      ASSERT_EQ(got, want);
    } else {
      ASSERT_EQ(std::vector<u64_t>(got.begin() + 1, got.end()), std::vector<u64_t>(want.begin() + 1, want.end()));
      EXPECT_LE(want[0] - got[0], 1u);
    }
    EXPECT_EQ(d.live_files.size(), 3u);  // no temporary file is left
  }
}

// Live files that already carry the products' temporary names (a caller's own
// file, or another product's) neither stop a product nor get touched by it.
TEST(N64SwapMultiplier, TemporaryNamesNeverMeetLiveFiles) {
  std::mt19937_64 rng(14);
  const upL_t n = 3000;
  auto a = multest::random_words<u64_t>(rng, n), b = multest::random_words<u64_t>(rng, n - 7);
  const upL_t L = 2 * n - 7;
  const auto want = ram_window(a, b, 0, L);
  // Records the names files are created under ("" for the default name).
  struct NamingDescriptor : MemoryDescriptor {
    std::vector<std::string> created;
    std::unique_ptr<SwapFile> create_file(u64_t size, const std::string& name) override {
      created.push_back(name);
      return MemoryDescriptor::create_file(size, name);
    }
  } d;
  auto A = file_of(d, a), B = file_of(d, b);
  std::vector<std::unique_ptr<SwapFile>> taken;
  for (const char* name : {"kqr_Ta.sf", "kqr_Tb.sf", "kqr_Ta.1.sf", "kqr_CRT_T(Ac).sf", "kqr_CRT_Cc.sf",
                           "kqr_CRT_Cn.sf", "kqr_CRT_T(Bn).sf", "kqr_Ts.sf"}) {
    taken.push_back(d.make_swapfile(8, name));
    taken.back()->write(0, 8, &n);
  }
  u64_t disk = 0, memory = 0;
  n64_swap().get_memory_crt(disk, memory, L, 262144, 2);
  const u64_t need = N64_SwapTransform((u64_t)L * 64, 0, 262144, 2).scratch_bytes;
  Context cx(d, (u64_t)L * 64, std::max(memory, need), 2);
  std::unique_ptr<SwapFile> out;
  SwapMul_dispatch_mul_crt(out, cx.ctx, "C.sf", L, 0, L, {A.get(), 0}, n, {B.get(), 0}, n - 7);
  EXPECT_EQ(words_of<u64_t>(*out, L), want) << "half-length products";
  out.reset();
  const auto t = n64_swap().new_transform(cx.ctx.tables, L, 0, 262144, &cx.spawn, 2);
  Buffer buffer(t->scratch_bytes);
  t->multiply_to_swapfile<u64_t>(out, d, "C.sf", L, 0, L, {A.get(), 0}, n, {B.get(), 0}, n - 7, buffer.data,
                                 buffer.bytes, nullptr);
  EXPECT_EQ(words_of<u64_t>(*out, L), want) << "over swap";
  out.reset();
  // The square of a transform the caller keeps.
  std::unique_ptr<SwapFile> kept;
  t->forward_to_swapfile(kept, d, "T.sf", {A.get(), 0}, n, buffer.data, buffer.bytes, nullptr);
  d.created.clear();
  t->fsqr_to_swapfile(out, d, *kept, "S.sf", 2 * n, 0, 2 * n, buffer.data, buffer.bytes, nullptr);
  EXPECT_EQ(words_of<u64_t>(*out, 2 * n), ram_window(a, a, 0, 2 * n)) << "kept transform";
  // The squared transform is a temporary of its own name, numbered past the
  // live "kqr_Ts.sf".
  EXPECT_EQ(d.created, (std::vector<std::string>{"kqr_Ts-2.sf", "S.sf"}));
  out.reset();
  kept.reset();
  for (const auto& f : taken) {
    upL_t v = 0;
    f->read(0, 8, &v);
    EXPECT_EQ(v, n) << f->name;
  }
  EXPECT_EQ(d.live_files.size(), 2u + taken.size());
}

// Transforms over Raid-File storage: one path, three RAID 0 groups, a RAID 3
// group of three data paths and parity.
TEST(N64SwapMultiplier, ProductsOverRaidFileStorage) {
  storage_test::TempFolder folder;
  const std::vector<storage_test::GroupSpec> configs[] = {
      {{RAID_0, 1}}, {{RAID_0, 1}, {RAID_0, 1}, {RAID_0, 1}}, {{RAID_3, 4}}};
  const NTT_Parameters p{3, 1, kSmall ? 13 : 15, n64_capacity(3, 1, kSmall ? 13 : 15)};
  DepthTables tables(3, 1, 6);
  SpawnParallelizer spawn;
  N64_SwapTransform t(tables.storage, p, 0, 262144, &spawn, 2);
  std::mt19937_64 rng(12);
  const upL_t n = (upL_t)(p.capacity / 128);
  auto a = multest::random_words<u64_t>(rng, n), b = multest::random_words<u64_t>(rng, n - 77);
  const auto want = ram_window(a, b, 3, 2 * n - 77);
  for (const auto& groups : configs) {
    SCOPED_TRACE(testing::Message() << groups.size() << " groups, " << groups[0].paths << " paths");
    auto d = storage_test::make_raid(folder.path, groups, 1 << 20);
    Buffer buffer(t.scratch_bytes);
    auto A = file_of(*d, a), B = file_of(*d, b);
    std::unique_ptr<SwapFile> C;
    t.multiply_to_swapfile<u64_t>(C, *d, "C.sf", 2 * n, 3, 2 * n - 77, {A.get(), 0}, a.size(), {B.get(), 0}, b.size(),
                                  buffer.data, buffer.bytes, nullptr);
    EXPECT_EQ(words_of<u64_t>(*C, 2 * n - 80), want);
  }
}

// A descriptor whose files fail on the n-th transfer from the moment it is armed.
class FailingDescriptor : public MemoryDescriptor {
 public:
  int countdown = -1;
  int transfers = 0;
  class File : public MemorySwapFile {
   public:
    FailingDescriptor& owner;
    File(FailingDescriptor& d, u64_t size, const std::string& name) : MemorySwapFile(&d, size, name), owner(d) {}
    void tick() {
      owner.transfers++;
      if (owner.countdown > 0 && --owner.countdown == 0) throw kz_exception(0, "injected transfer failure");
    }
    void read(u64_t o, u64_t n, void* b) override { tick(), MemorySwapFile::read(o, n, b); }
    void write(u64_t o, u64_t n, const void* b) override { tick(), MemorySwapFile::write(o, n, b); }
    void read_strided(u64_t o, u64_t s, u64_t c, u64_t k, void* b) override {
      tick(), MemorySwapFile::read_strided(o, s, c, k, b);
    }
    void write_strided(u64_t o, u64_t s, u64_t c, u64_t k, const void* b) override {
      tick(), MemorySwapFile::write_strided(o, s, c, k, b);
    }
  };
  std::unique_ptr<SwapFile> create_file(u64_t size, const std::string& name) override {
    return std::make_unique<File>(*this, size, name);
  }
};

// A transfer that fails at any point of a product over swap, or of the
// half-length products, leaves only the operands, no result and no label.
TEST(N64SwapMultiplier, AFailingTransferReleasesEveryFile) {
  std::mt19937_64 rng(13);
  const upL_t n = kSmall ? 2000 : 6000;
  auto a = multest::random_words<u64_t>(rng, n), b = multest::random_words<u64_t>(rng, n);
  for (bool crt : {false, true}) {
    // A run without a failure counts the transfers; then each of a few
    // points along the way fails once.
    int total = 0;
    for (int k = 0; k <= 4; k++) {
      FailingDescriptor d;
      auto A = file_of(d, a), B = file_of(d, b);
      u64_t disk = 0, memory = 0;
      n64_swap().get_memory_crt(disk, memory, 2 * n, 262144, 1);
      const u64_t need = N64_SwapTransform((u64_t)2 * n * 64, 0, 262144, 1).scratch_bytes;
      Context cx(d, (u64_t)2 * n * 64, std::max(memory, need), 1);
      const int at = k == 0 ? -1 : std::max(1, total * k / 4);
      SCOPED_TRACE(testing::Message() << (crt ? "crt" : "swap") << ", transfer " << at << " of " << total);
      d.transfers = 0;
      d.countdown = at;
      std::unique_ptr<SwapFile> out;
      kzp_test::ScopedCapture quiet;
      bool failed = false;
      try {
        if (crt) {
          n64_swap().mul_crt(out, cx.ctx, "C.sf", 2 * n, 0, 2 * n, {A.get(), 0}, n, {B.get(), 0}, n);
        } else {
          // N64 itself: corvo's swap registry gives such products to HNT.
          SwapTransformHolder h;
          ftp_t* t = n64_swap().make_transform(h.storage, cx.ctx.tables, 2 * n, cx.ctx.scratch_bytes, d.min_io_logical,
                                               cx.ctx.framework, cx.ctx.tasks);
          t->multiply_to_swapfile<u64_t>(out, d, "C.sf", 2 * n, 0, 2 * n, {A.get(), 0}, n, {B.get(), 0}, n,
                                         cx.ctx.scratch, cx.ctx.scratch_bytes, cx.ctx.status);
        }
      } catch (const kz_exception&) {
        failed = true;
      }
      if (k == 0) {
        total = d.transfers;
        ASSERT_FALSE(failed);
        ASSERT_GT(total, 8);
        continue;
      }
      EXPECT_TRUE(failed);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(d.live_files.size(), 2u);
      EXPECT_TRUE(cx.status.labels.empty());
    }
  }
}

// A work buffer below what the swap transform needs stops the product before
// any transform file is made, naming both sizes, for the plain and the
// half-length products.
TEST(N64SwapMultiplier, ATooSmallBufferIsNamed) {
  std::mt19937_64 rng(14);
  const upL_t n = kSmall ? 2000 : 6000;
  auto a = multest::random_words<u64_t>(rng, n), b = multest::random_words<u64_t>(rng, n);
  for (bool crt : {false, true}) {
    SCOPED_TRACE(crt ? "crt" : "swap");
    MemoryDescriptor d;
    auto A = file_of(d, a), B = file_of(d, b);
    const u64_t need = N64_SwapTransform((u64_t)2 * n * 64, 0, 262144, 1).scratch_bytes;
    Context cx(d, (u64_t)2 * n * 64, need / 8, 1);
    std::unique_ptr<SwapFile> out;
    kzp_test::ScopedCapture capture;
    try {
      if (crt)
        n64_swap().mul_crt(out, cx.ctx, "C.sf", 2 * n, 0, 2 * n, {A.get(), 0}, n, {B.get(), 0}, n);
      else
        n64_swap().mul(out, cx.ctx, "C.sf", 2 * n, 0, 2 * n, {A.get(), 0}, n, {B.get(), 0}, n);
      ADD_FAILURE() << "no exception";
    } catch (const BufferTooSmallException& e) {
      EXPECT_EQ(e.buffer_size, need / 8);
      EXPECT_GT(e.required_size, need / 8);
      EXPECT_LE(e.required_size, need);
    }
    const std::string& text = capture.sink.text;
    EXPECT_NE(text.find("Buffer is too small."), std::string::npos) << text;
    EXPECT_NE(text.find("Required Size"), std::string::npos) << text;
    EXPECT_EQ(text.find("Generic Exception"), std::string::npos) << text;
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(d.live_files.size(), 2u);
    EXPECT_TRUE(cx.status.labels.empty());
  }
}

}  // namespace
