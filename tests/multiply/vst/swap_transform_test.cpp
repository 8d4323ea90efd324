// The out-of-core VST transform: its plan for a memory budget, and its square,
// product, cyclic and negacyclic products over swap files against the
// in-memory VST product, from the fewest in-memory levels (many passes) to one
// pass, over several task counts, windows that start and end anywhere,
// Raid-File storage, and a transform file damaged between the forward and the
// inverse.
#include <gtest/gtest.h>
#include <atomic>
#include "multiply/swap_crt.h"
#include "multiply/vst/vst_kernels.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "storage/raid/raid_descriptor.h"
#include "swap_test_util.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/raid/raid_test_util.h"

using namespace kzp;
using namespace vstswap;
using storage_test::MemoryDescriptor;

namespace {

const bool kSmall = sizeof(void*) == 4;

TEST(VstSwapPlan, BudgetsAndTransferSizeChooseTheLevels) {
  // f = 9, m = 1: 128 points a row in vesk, 6912 bytes packed; k = s + 24: 24
  // row levels. corvo's rows are a quarter as long, and so are its budgets here.
  const u32_t s = vst_row_shift(1), R = 1u << s, scale = 128 / R;
  const NTT_Parameters p{9, 1, (s32_t)s + 24, vst_capacity(9, 1, s + 24)};
  VST_SwapTransform big(p, ((u64_t)1 << 30) / scale, 0x40000 / scale, 8);
  EXPECT_EQ(big.memory_levels, 15u);  // 16 would need a 1.8 GB buffer
  EXPECT_EQ(big.block_levels, 7u);
  EXPECT_EQ(big.pass_count, 2u);
  EXPECT_EQ(big.pass_levels, 4u);
  EXPECT_EQ(big.split, 3u);
  EXPECT_EQ(big.block_buffer_bytes, 905969664u / scale);
  EXPECT_EQ(big.work_bytes, 8 * 32 * (R / 4 + 1) * 257u);  // tasks * (C + 1) vectors * (2^d + 1) rows
  EXPECT_EQ(big.twiddle_bytes, 2359296u);
  EXPECT_EQ(big.row_bytes, 8 * 32 * 9 * (R / 4 + 1));
  EXPECT_EQ(big.transform_bytes, (54ull * R) << 24);
  EXPECT_LE(big.scratch_bytes, ((u64_t)1 << 30) / scale);
  // No budget: the table depth; a piece of 2^4 rows is below the minimum
  // transfer, and the strided passes stop at 3 levels.
  VST_SwapTransform small(p, 0, 0x40000 / scale, 8);
  EXPECT_EQ(small.memory_levels, 8u);
  EXPECT_EQ(small.block_levels, 3u);
  EXPECT_EQ(small.pass_count, 6u);
  EXPECT_EQ(small.pass_levels, 2u);
  EXPECT_EQ(small.split, 3u);
  // A large budget keeps K - 2 levels in memory, above the table depth.
  VST_SwapTransform all(NTT_Parameters{9, 1, (s32_t)s + 12, vst_capacity(9, 1, s + 12)}, (u64_t)1 << 40, 0, 1);
  EXPECT_EQ(all.memory_levels, 10u);
  EXPECT_EQ(all.pass_count, 1u);
  EXPECT_EQ(all.block_levels, 5u);  // no minimum transfer: L / 2
}

TEST(VstSwapPlan, ShortestTransformsAndTheirRefusal) {
  // K = 4: the first pass alone, 4 blocks of 4 rows, one slot.
  const u32_t s = vst_row_shift(1);
  VST_SwapTransform t(NTT_Parameters{6, 1, (s32_t)s + 4, vst_capacity(6, 1, s + 4)}, 0, 0, 0);
  EXPECT_EQ(t.row_levels, 4u);
  EXPECT_EQ(t.memory_levels, 2u);
  EXPECT_EQ(t.pass_levels, 2u);
  EXPECT_EQ(t.pass_count, 1u);
  EXPECT_EQ(t.split, 0u);
  EXPECT_EQ(t.tasks, 1u);
  // K = 3 is refused, and the memory scans pass over such entries.
  EXPECT_THROW(VST_SwapTransform(NTT_Parameters{6, 1, (s32_t)s + 3, vst_capacity(6, 1, s + 3)}, 0, 0, 1),
               InvalidTransformParametersException);
  const NTT_TuningEntry entries[] = {{6, 1, (u8_t)(s + 3)}, {6, 1, (u8_t)(s + 4)}};
  const NTT_TuningList v{entries, 2};
  u64_t disk = 0, memory = 0;
  VST_swap_get_memory(disk, memory, 1000, 0, 1, v);
  EXPECT_EQ(disk, 2 * t.transform_bytes);
  EXPECT_EQ(memory, t.scratch_bytes);
  // The CRT scan: half-length transforms, plus the half product's bytes.
  const NTT_TuningEntry longer[] = {{6, 1, (u8_t)(s + 4)}, {6, 1, (u8_t)(s + 5)}};
  disk = memory = 0;
  VST_swap_get_memory_crt(disk, memory, vst_capacity(6, 1, s + 5), 0, 1, NTT_TuningList{longer, 2});
  EXPECT_EQ(disk, vst_capacity(6, 1, s + 4) / 8 + 2 * t.transform_bytes);
  // Two lengths that choose the same shape are interchangeable.
  VST_SwapTransform u(NTT_Parameters{6, 1, (s32_t)s + 4, vst_capacity(6, 1, s + 4)}, 1 << 30, 0, 3);
  EXPECT_TRUE(t.same_parameters(u));
  VST_SwapTransform w(NTT_Parameters{6, 1, (s32_t)s + 5, vst_capacity(6, 1, s + 5)}, 0, 0, 1);
  EXPECT_FALSE(t.same_parameters(w));
}

struct Shape {
  s32_t f, m, k;
  u32_t depth;
  u64_t memory;  // the memory budget: 0 = the fewest in-memory levels
  u64_t tasks;
};

// Square, product and windows over swap against the in-memory product.
TEST(VstSwapTransform, ProductsEqualTheInMemoryProduct) {
  std::vector<Shape> shapes = {
      {6, 1, 11, 7, 0, 1},        // the first pass alone
      {6, 1, 17, 6, 0, 2},        // strided passes over the sub-ranges
      {4, 3, 15, 6, 1 << 30, 3},  // one pass (the most in-memory levels)
      {5, 5, 15, 6, 0, 8},        // two passes, odd radix
      {4, 1, 18, 6, 0, 3},        // three-level groups inside the sub-ranges
  };
  if (kSmall) shapes = {{6, 1, 11, 7, 0, 1}, {4, 1, 14, 6, 0, 2}};
  std::mt19937_64 rng(24);
  SpawnParallelizer spawn;
  for (const Shape& s : shapes) {
    const NTT_Parameters p{s.f, s.m, s.k, vst_capacity(s.f, s.m, s.k)};
    DepthTables tables(s.f, s.m, s.depth);
    VST_SwapTransform t(tables.storage(), p, s.memory, 1 << 12, &spawn, s.tasks);
    SCOPED_TRACE(testing::Message() << s.f << "/" << s.m << "/" << s.k << " L=" << t.memory_levels
                                    << " passes=" << t.pass_count << " E=" << t.pass_levels << " tasks=" << s.tasks);
    MemoryDescriptor d;
    Buffer buffer(t.scratch_bytes);
    const upL_t n = (upL_t)(p.capacity / 64);  // 32-bit words of each operand: the whole capacity
    for (int pattern = 0; pattern < 2; pattern++) {
      // Random words, and all ones: carries that run through whole regions.
      auto a = pattern ? multest::ones_words<u32_t>(n) : multest::random_words<u32_t>(rng, n);
      auto b = pattern ? multest::ones_words<u32_t>(n - 3) : multest::random_words<u32_t>(rng, n / 3);
      auto A = file_of(d, a, 5), B = file_of(d, b);
      const upL_t L = a.size() + b.size();
      const auto product = ram_product(tables.storage(), p, a, b);
      struct Window {
        upL_t lo, hi;
      } windows[] = {{0, L}, {L / 2 + 3, L - 1}, {5, L / 3}, {L - 2, L}};
      for (const Window& w : windows) {
        SCOPED_TRACE(testing::Message() << "pattern " << pattern << " window " << w.lo << " " << w.hi);
        std::unique_ptr<SwapFile> C;
        t.multiply_to_swapfile<u32_t>(C, d, "C.sf", w.hi - w.lo + 2, w.lo, w.hi, {A.get(), 20}, a.size(), {B.get(), 0},
                                      b.size(), buffer.data, buffer.bytes, nullptr);
        ASSERT_EQ(words_of<u32_t>(*C, w.hi - w.lo), slice(product, w.lo, w.hi));
      }
      std::unique_ptr<SwapFile> S;
      const upL_t lo = n / 2 + 1;
      t.square_to_swapfile<u32_t>(S, d, "S.sf", 2 * n - lo, lo, 2 * n, {A.get(), 20}, n, buffer.data, buffer.bytes,
                                  nullptr);
      ASSERT_EQ(words_of<u32_t>(*S, 2 * n - lo), slice(ram_product(tables.storage(), p, a, {}), lo, 2 * n));
      EXPECT_EQ(d.live_files.size(), 3u);  // no file of the products is left
    }
  }
}

// Transforms over Raid-File storage: one path, three RAID 0 groups, a RAID 3
// group of three data paths and parity.
TEST(VstSwapTransform, ProductsOverRaidFileStorage) {
  storage_test::TempFolder folder;
  const std::vector<storage_test::GroupSpec> configs[] = {
      {{RAID_0, 1}}, {{RAID_0, 1}, {RAID_0, 1}, {RAID_0, 1}}, {{RAID_3, 4}}};
  const NTT_Parameters p{6, 1, kSmall ? 14 : 16, vst_capacity(6, 1, kSmall ? 14 : 16)};
  DepthTables tables(6, 1, 6);
  SpawnParallelizer spawn;
  VST_SwapTransform t(tables.storage(), p, 0, 262144, &spawn, 2);
  std::mt19937_64 rng(12);
  const upL_t n = (upL_t)(p.capacity / 64);
  auto a = multest::random_words<u32_t>(rng, n), b = multest::random_words<u32_t>(rng, n - 77);
  const auto want = slice(ram_product(tables.storage(), p, a, b), 3, 2 * n - 77);
  for (const auto& groups : configs) {
    SCOPED_TRACE(testing::Message() << groups.size() << " groups, " << groups[0].paths << " paths");
    auto d = storage_test::make_raid(folder.path, groups, 1 << 20);
    Buffer buffer(t.scratch_bytes);
    auto A = file_of(*d, a), B = file_of(*d, b);
    std::unique_ptr<SwapFile> C;
    t.multiply_to_swapfile<u32_t>(C, *d, "C.sf", 2 * n, 3, 2 * n - 77, {A.get(), 0}, a.size(), {B.get(), 0}, b.size(),
                                  buffer.data, buffer.bytes, nullptr);
    EXPECT_EQ(words_of<u32_t>(*C, 2 * n - 80), want);
  }
}

// Residues modulo W^N - 1 and W^N + 1 against their definitions, the top flag
// of the residue W^N included.
TEST(VstSwapTransform, CyclicAndNegacyclicProducts) {
  const NTT_Parameters p{6, 1, kSmall ? 11 : 13, vst_capacity(6, 1, kSmall ? 11 : 13)};
  DepthTables tables(6, 1, 6);
  SpawnParallelizer spawn;
  VST_SwapTransform t(tables.storage(), p, 0, 0, &spawn, 2);
  MemoryDescriptor d;
  Buffer buffer(t.scratch_bytes);
  const upL_t N = (upL_t)(p.capacity / 32);  // 32-bit words
  std::mt19937_64 rng(3);
  // full modulo W^N - 1 or W^N + 1: N words, then the top flag (set only for
  // the negacyclic residue W^N, whose words are all zero).
  auto reduce = [&](const std::vector<u32_t>& full, bool negacyclic) {
    std::vector<u32_t> r(N + 1, 0);
    s64_t carry = 0;
    for (upL_t i = 0; i < N; i++) {
      const s64_t hi = i + N < full.size() ? full[i + N] : 0;
      const s64_t v = (s64_t)full[i] + (negacyclic ? -hi : hi) + carry;
      r[i] = (u32_t)v;
      carry = v >> 32;
    }
    // W^N is 1 (cyclic) or -1 (negacyclic): the carry re-enters at word 0.
    while (carry != 0) {
      s64_t c = negacyclic ? -carry : carry;
      for (upL_t i = 0; i < N && c != 0; i++) {
        const s64_t v = (s64_t)r[i] + c;
        r[i] = (u32_t)v;
        c = v >> 32;
      }
      if (negacyclic && c > 0) {
        r[N] = 1;  // r + 1 overflowed: the residue W^N
        break;
      }
      carry = c;
    }
    return r;
  };
  struct Case {
    std::vector<u32_t> a, b;
  };
  std::vector<Case> cases;
  cases.push_back({multest::random_words<u32_t>(rng, N), multest::random_words<u32_t>(rng, N)});
  // All ones: the carry that leaves the top runs round word 0 and on through
  // the words; the square of all ones at full capacity has the largest
  // coefficients (top limbs of 2^k), which pass the redundancy check.
  cases.push_back({multest::ones_words<u32_t>(N), multest::ones_words<u32_t>(N - 1)});
  cases.push_back({multest::ones_words<u32_t>(N), multest::ones_words<u32_t>(N)});
  // 2 * 2^(32N - 1) = W^N = -1 modulo W^N + 1: all words zero, flag set.
  std::vector<u32_t> half(N, 0);
  half[N - 1] = 0x80000000u;
  cases.push_back({{2}, half});
  for (const Case& c : cases) {
    const auto full = multest::naive_mul(c.a, c.b);
    auto A = file_of(d, c.a), B = file_of(d, c.b);
    auto TA = d.make_swapfile(t.transform_bytes), TB = d.make_swapfile(t.transform_bytes);
    auto C = d.make_swapfile(4 * N);
    for (bool nega : {false, true}) {
      SCOPED_TRACE(nega ? "negacyclic" : "cyclic");
      if (nega) {
        t.forward_n({TA.get(), 0}, {A.get(), 0}, c.a.size(), buffer.data, buffer.bytes, nullptr);
        t.forward_n({TB.get(), 0}, {B.get(), 0}, c.b.size(), buffer.data, buffer.bytes, nullptr);
      } else {
        t.forward_c({TA.get(), 0}, {A.get(), 0}, c.a.size(), buffer.data, buffer.bytes, nullptr);
        t.forward_c({TB.get(), 0}, {B.get(), 0}, c.b.size(), buffer.data, buffer.bytes, nullptr);
      }
      t.pointwise_mul({TA.get(), 0}, {TB.get(), 0}, buffer.data, buffer.bytes, nullptr);
      int flag = 0;
      {
        kzp_test::ScopedCapture quiet;  // "Wrap-Around Carryout"
        if (nega)
          flag = t.inverse_n({TA.get(), 0}, {C.get(), 0}, buffer.data, buffer.bytes, nullptr);
        else
          t.inverse_c({TA.get(), 0}, {C.get(), 0}, buffer.data, buffer.bytes, nullptr);
      }
      std::vector<u32_t> got = words_of<u32_t>(*C, N);
      got.push_back((u32_t)flag);
      auto want = reduce(full, nega);
      // modulo W^N - 1 all ones also stands for 0
      std::vector<u32_t> ones(N, ~0u);
      ones.push_back(0);
      if (!nega && want == std::vector<u32_t>(N + 1, 0) && got == ones) want = got;
      EXPECT_EQ(got, want);
    }
  }
}

// A transform file damaged between the forward and the inverse: the check of
// the coefficients fails, printed, with code 1.
TEST(VstSwapTransform, DamagedTransformFileFailsTheRedundancyCheck) {
  const NTT_Parameters p{6, 1, 13, vst_capacity(6, 1, 13)};
  DepthTables tables(6, 1, 6);
  VST_SwapTransform t(tables.storage(), p, 0, 0, nullptr, 1);
  MemoryDescriptor d;
  Buffer buffer(t.scratch_bytes);
  std::mt19937_64 rng(5);
  auto a = multest::random_words<u64_t>(rng, 100);
  auto A = file_of(d, a);
  auto T = d.make_swapfile(t.transform_bytes), C = d.make_swapfile(8 * 200);
  t.forward<u64_t>({T.get(), 0}, {A.get(), 0}, a.size(), buffer.data, buffer.bytes, nullptr);
  t.pointwise_sqr({T.get(), 0}, {T.get(), 0}, buffer.data, buffer.bytes, nullptr);
  std::vector<u64_t> junk(64);
  for (u64_t& w : junk) w = rng();
  T->write(t.transform_bytes / 2, 8 * junk.size(), junk.data());
  kzp_test::ScopedCapture capture;
  try {
    t.inverse_t<u64_t>({T.get(), 0}, {C.get(), 0}, 0, 200, buffer.data, buffer.bytes, nullptr);
    FAIL() << "no exception";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_NE(capture.sink.text.find("Redundancy Check Failed:  Coefficient is too large."), std::string::npos);
}

TEST(VstSwapTransform, BufferBelowAnOperationsNeedIsRefusedBeforeAnyTransfer) {
  const NTT_Parameters p{6, 1, 11, vst_capacity(6, 1, 11)};
  DepthTables tables(6, 1, 7);
  VST_SwapTransform t(tables.storage(), p, 0, 0, nullptr, 1);
  MemoryDescriptor d;
  Buffer buffer(t.scratch_bytes);
  auto T = d.make_swapfile(t.transform_bytes), A = d.make_swapfile(64);
  kzp_test::ScopedCapture quiet;
  const u64_t read_before = d.bytes_read;
  try {
    t.inverse_t({T.get(), 0}, {A.get(), 0}, 0, 8, buffer.data, t.scratch_bytes - 4097, nullptr);
    FAIL() << "no exception";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, 0x10000000);
  }
  EXPECT_EQ(d.bytes_read, read_before);
}

// Products whose temporary files would take the names of files that are still
// live (the caller's, or those of a product around this one): the temporaries
// take other names, the live files keep their words.
TEST(VstSwapTransform, TemporaryFilesLeaveLiveFilesOfTheirNamesAlone) {
  const NTT_Parameters p{6, 1, 13, vst_capacity(6, 1, 13)};
  DepthTables tables(6, 1, 6);
  VST_SwapTransform t(tables.storage(), p, 0, 0, nullptr, 1);
  VST_SwapTransform half(tables.storage(), NTT_Parameters{6, 1, 12, vst_capacity(6, 1, 12)}, 0, 0, nullptr, 1);
  MemoryDescriptor d;
  Buffer buffer(std::max(t.scratch_bytes, half.scratch_bytes));
  std::mt19937_64 rng(6);
  const upL_t n = (upL_t)(p.capacity / 64);
  auto a = multest::random_words<u32_t>(rng, n), b = multest::random_words<u32_t>(rng, n - 9);
  auto A = file_of(d, a), B = file_of(d, b);
  const char* names[] = {"kqr_Ta.sf",        "kqr_Tb.sf",        "kqr_Ta-2.sf",      "kqr_CRT_T(Ac).sf",
                         "kqr_CRT_T(Bc).sf", "kqr_CRT_T(An).sf", "kqr_CRT_T(Bn).sf", "kqr_CRT_Cc.sf",
                         "kqr_CRT_Cn.sf",    "kqr_CRT_Ac.sf",    "kqr_CRT_An.sf"};
  std::vector<std::unique_ptr<SwapFile>> live;
  const std::vector<u32_t> mark = {0x5EED, 7, 0xFFFFFFFFu};
  for (const char* name : names) {
    live.push_back(d.make_swapfile(4 * mark.size(), name));
    live.back()->write(0, 4 * mark.size(), mark.data());
  }
  const auto want = ram_product(tables.storage(), p, a, b);
  std::unique_ptr<SwapFile> C;
  t.multiply_to_swapfile<u32_t>(C, d, "C.sf", 2 * n - 9, 0, 2 * n - 9, {A.get(), 0}, a.size(), {B.get(), 0}, b.size(),
                                buffer.data, buffer.bytes, nullptr);
  EXPECT_EQ(words_of<u32_t>(*C, 2 * n - 9), want);
  std::unique_ptr<SwapFile> H;
  CRT_mulp<u32_t>(half, H, d, "H.sf", 2 * n - 9, 0, 2 * n - 9, {A.get(), 0}, a.size(), {B.get(), 0}, b.size(),
                  buffer.data, buffer.bytes, nullptr);
  EXPECT_EQ(words_of<u32_t>(*H, 2 * n - 9), want);
  for (auto& f : live) EXPECT_EQ(words_of<u32_t>(*f, mark.size()), mark) << f->name;
  EXPECT_EQ(d.live_files.size(), 2 + live.size() + 2);
}

// The kernels that store packed rows, wrapped: a thread that ran one has
// stores to fence; a thread that ends (a worker's task done) with stores still
// unfenced is counted.
namespace fenced {
std::atomic<int> unfenced_exits{0};
struct Pending {
  bool stores = false;
  ~Pending() {
    if (stores) unfenced_exits++;
  }
};
thread_local Pending pending;
const VST_Kernels* real = nullptr;
void fence() {
  pending.stores = false;
  real->fence();
}
void fwd_block(const VST_TableEntry* t, u32_t row, double* work, u8_t* packed, u64_t c, const VST_TwiddleState* st) {
  pending.stores = true;
  real->fwd_block(t, row, work, packed, c, st);
}
void inv_block(const VST_TableEntry* t, u32_t row, double* work, u8_t* packed, u64_t c, const VST_TwiddleState* st) {
  pending.stores = true;
  real->inv_block(t, row, work, packed, c, st);
}
void fwd_tile(const VST_TableEntry* t, u8_t flag, const VST_InputStage* stage, u64_t r, u32_t c, double* work,
              u8_t* data, u64_t stride, const VST_TwiddleState* st, void* rows) {
  pending.stores = true;
  real->fwd_tile(t, flag, stage, r, c, work, data, stride, st, rows);
}
void pack_row(const VST_PrimeBlock* b, const double* row, u8_t* packed) {
  pending.stores = true;
  real->pack_row(b, row, packed);
}
}  // namespace fenced

TEST(VstSwapTransform, WorkerThreadsFenceTheirStoresBeforeTheyReportDone) {
  static VST_Kernels kernels = vst_kernels();
  fenced::real = &vst_kernels();
  kernels.fence = fenced::fence;
  kernels.fwd_block = fenced::fwd_block;
  kernels.inv_block = fenced::inv_block;
  kernels.fwd_tile = fenced::fwd_tile;
  kernels.pack_row = fenced::pack_row;
  // Four first levels over tables of three outer levels: the inverse into the
  // output recurses through stored levels before its tiles.
  const NTT_Parameters p{5, 1, kSmall ? 14 : 19, vst_capacity(5, 1, kSmall ? 14 : 19)};
  DepthTables tables(5, 1, 6, &kernels);
  SpawnParallelizer spawn;
  MemoryDescriptor d;
  std::mt19937_64 rng(8);
  for (u64_t tasks : {2, 3, 8}) {
    VST_SwapTransform t(tables.storage(), p, 0, 0, &spawn, tasks);
    if (!kSmall) {
      t.memory_levels = 8;
      t.plan_passes();
      ASSERT_EQ(t.pass_levels, 4u);
    }
    Buffer buffer(t.scratch_bytes);
    const upL_t n = (upL_t)(p.capacity / 64);
    auto a = multest::random_words<u32_t>(rng, n);
    auto A = file_of(d, a);
    std::unique_ptr<SwapFile> S;
    fenced::unfenced_exits = 0;
    t.square_to_swapfile<u32_t>(S, d, "S.sf", 2 * n, 0, 2 * n, {A.get(), 0}, n, buffer.data, buffer.bytes, nullptr);
    EXPECT_EQ(fenced::unfenced_exits.load(), 0) << tasks << " tasks";
    if (tasks == 2) {
      EXPECT_EQ(words_of<u32_t>(*S, 2 * n), ram_product(tables.storage(), p, a, {}));
    }
  }
}

}  // namespace
