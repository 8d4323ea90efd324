// The out-of-core N64 transform: its plan for a memory limit, and its square,
// product, cyclic and negacyclic products over swap files against the
// in-memory N64 product, from the fewest in-memory levels (many passes) to one
// pass, over several task counts, windows that start and end anywhere, and a
// transform file damaged between the forward and the inverse.
#include <gtest/gtest.h>
#include "multiply/ntt64/n64_swap_stages.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "swap_test_util.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace n64swap;
using storage_test::MemoryDescriptor;

namespace {

const bool kSmall = sizeof(void*) == 4;

TEST(N64SwapPlan, TheWorkedExample) {
  // f = 3, m = 1: 32 vectors a row in vesk, U = 3072 bytes; k = s + 23: 23 row
  // levels. corvo's rows are a quarter as long, and so are its budgets here.
  const u32_t s = n64_row_shift(1), k = s + 23;
  const u64_t U = (u64_t)3 * 8 << s, scale = 3072 / U;
  const NTT_Parameters p{3, 1, (s32_t)k, n64_capacity(3, 1, k)};
  DepthTables tables(3, 1, 8);
  N64_SwapTransform big(tables.storage, p, ((u64_t)1 << 30) / scale, ((u64_t)1 << 18) / scale, nullptr, 8);
  EXPECT_EQ(big.memory_levels, 16u);
  EXPECT_EQ(big.block_levels, 8u);
  EXPECT_EQ(big.pass_count, 1u);
  EXPECT_EQ(big.pass_levels, 7u);
  EXPECT_EQ(big.task_levels, 3u);
  EXPECT_EQ(big.transform_bytes, U << 23);
  EXPECT_LE(big.scratch_bytes, ((u64_t)1 << 30) / scale);
  N64_SwapTransform small(tables.storage, p, 0, ((u64_t)1 << 18) / scale, nullptr, 8);
  EXPECT_EQ(small.memory_levels, 8u);
  EXPECT_EQ(small.block_levels, 3u);
  EXPECT_EQ(small.pass_count, 5u);
  EXPECT_EQ(small.pass_levels, 3u);
  EXPECT_EQ(small.task_levels, 3u);
}

TEST(N64SwapPlan, ShortestTransformsAndTheirRefusal) {
  // k = s + 4: the first pass alone, 4 blocks of 4 rows, one slot.
  const u32_t s = n64_row_shift(1);
  N64_SwapTransform t(NTT_Parameters{5, 1, (s32_t)s + 4, n64_capacity(5, 1, s + 4)}, 0, 0, 0);
  EXPECT_EQ(t.row_levels, 4u);
  EXPECT_EQ(t.memory_levels, 2u);
  EXPECT_EQ(t.pass_levels, 2u);
  EXPECT_EQ(t.pass_count, 1u);
  EXPECT_EQ(t.task_levels, 0u);
  EXPECT_EQ(t.tasks, 1u);
  // k = s + 3 is refused, and the memory estimates pass over such entries.
  EXPECT_THROW(N64_SwapTransform(NTT_Parameters{5, 1, (s32_t)s + 3, n64_capacity(5, 1, s + 3)}, 0, 0, 1),
               InvalidTransformParametersException);
  const NTT_TuningEntry entries[] = {{5, 1, (u8_t)(s + 3)}, {5, 1, (u8_t)(s + 4)}};
  const NTT_TuningList v{entries, 2};
  u64_t disk = 0, memory = 0;
  N64_swap_get_memory(disk, memory, 1000, 0, 1, v);
  EXPECT_EQ(disk, 2 * t.transform_bytes);
  EXPECT_EQ(memory, t.scratch_bytes);
  // Two lengths that choose the same shape are interchangeable.
  N64_SwapTransform u(NTT_Parameters{5, 1, (s32_t)s + 4, n64_capacity(5, 1, s + 4)}, 1 << 30, 0, 3);
  EXPECT_TRUE(t.same_parameters(u));
  N64_SwapTransform w(NTT_Parameters{5, 1, (s32_t)s + 5, n64_capacity(5, 1, s + 5)}, 0, 0, 1);
  EXPECT_FALSE(t.same_parameters(w));
}

struct Shape {
  s32_t f, m, k;
  s32_t depth;
  u64_t memory;  // the memory limit: 0 = the fewest in-memory levels
  u64_t tasks;
};

// Square, product and windows over swap against the in-memory product.
TEST(N64SwapTransform, ProductsEqualTheInMemoryProduct) {
  std::vector<Shape> shapes = {
      {5, 1, 11, 7, 0, 1},        // the first pass alone
      {3, 1, 15, 6, 0, 2},        // passes over the regions
      {3, 3, 15, 6, 1 << 30, 3},  // one pass (the most in-memory levels)
      {4, 5, 15, 6, 0, 8},        // two passes, odd radix
      {3, 1, 18, 6, 0, 3},        // three-level groups inside the regions
  };
  if (kSmall) shapes = {{5, 1, 11, 7, 0, 1}, {3, 1, 14, 6, 0, 2}};
  std::mt19937_64 rng(16);
  SpawnParallelizer spawn;
  for (const Shape& s : shapes) {
    const NTT_Parameters p{s.f, s.m, s.k, n64_capacity(s.f, s.m, s.k)};
    DepthTables tables(s.f, s.m, s.depth);
    N64_SwapTransform t(tables.storage, p, s.memory, 1 << 12, &spawn, s.tasks);
    SCOPED_TRACE(testing::Message() << s.f << "/" << s.m << "/" << s.k << " a=" << t.memory_levels
                                    << " passes=" << t.pass_count << " e'=" << t.pass_levels << " tasks=" << s.tasks);
    MemoryDescriptor d;
    Buffer buffer(t.scratch_bytes);
    const upL_t n = (upL_t)(p.capacity / 128);  // 64-bit words of each operand: the whole capacity
    for (int pattern = 0; pattern < 2; pattern++) {
      // Random words, and all ones: carries that run through whole regions.
      auto a = pattern ? multest::ones_words<u64_t>(n) : multest::random_words<u64_t>(rng, n);
      auto b = pattern ? multest::ones_words<u64_t>(n - 3) : multest::random_words<u64_t>(rng, n / 3);
      auto A = file_of(d, a, 5), B = file_of(d, b);
      const upL_t L = a.size() + b.size();
      struct Window {
        upL_t lo, hi;
      } windows[] = {{0, L}, {L / 2 + 3, L - 1}, {5, L / 3}, {L - 2, L}};
      for (const Window& w : windows) {
        SCOPED_TRACE(testing::Message() << "pattern " << pattern << " window " << w.lo << " " << w.hi);
        std::unique_ptr<SwapFile> C;
        t.multiply_to_swapfile<u64_t>(C, d, "C.sf", w.hi - w.lo + 2, w.lo, w.hi, {A.get(), 40}, a.size(), {B.get(), 0},
                                      b.size(), buffer.data, buffer.bytes, nullptr);
        ASSERT_EQ(words_of<u64_t>(*C, w.hi - w.lo), ram_window(a, b, w.lo, w.hi));
      }
      std::unique_ptr<SwapFile> S;
      const upL_t lo = n / 2 + 1;
      t.square_to_swapfile<u64_t>(S, d, "S.sf", 2 * n - lo, lo, 2 * n, {A.get(), 40}, n, buffer.data, buffer.bytes,
                                  nullptr);
      ASSERT_EQ(words_of<u64_t>(*S, 2 * n - lo), ram_window(a, a, lo, 2 * n));
      EXPECT_EQ(d.live_files.size(), 3u);  // no file of the products is left
    }
  }
}

// Residues modulo W^N - 1 and W^N + 1 against their definitions, the top flag
// of the residue W^N included.
TEST(N64SwapTransform, CyclicAndNegacyclicProducts) {
  const NTT_Parameters p{5, 1, kSmall ? 11 : 13, n64_capacity(5, 1, kSmall ? 11 : 13)};
  DepthTables tables(5, 1, 7);
  SpawnParallelizer spawn;
  N64_SwapTransform t(tables.storage, p, 0, 0, &spawn, 2);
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

// A transform file damaged after the pointwise product: the check of the
// coefficients fails, printed, with code 1.
TEST(N64SwapTransform, DamagedTransformFileFailsTheRedundancyCheck) {
  const NTT_Parameters p{5, 1, 12, n64_capacity(5, 1, 12)};
  DepthTables tables(5, 1, 7);
  N64_SwapTransform t(tables.storage, p, 0, 0, nullptr, 1);
  MemoryDescriptor d;
  Buffer buffer(t.scratch_bytes);
  std::mt19937_64 rng(5);
  auto a = multest::random_words<u64_t>(rng, 100);
  auto A = file_of(d, a);
  auto T = d.make_swapfile(t.transform_bytes), C = d.make_swapfile(8 * 200);
  t.forward<u64_t>({T.get(), 0}, {A.get(), 0}, a.size(), buffer.data, buffer.bytes, nullptr);
  t.pointwise_sqr({T.get(), 0}, {T.get(), 0}, buffer.data, buffer.bytes, nullptr);
  std::vector<u64_t> junk(64);
  for (u64_t& w : junk) w = rng() >> 2;
  T->write(t.transform_bytes / 2, 8 * junk.size(), junk.data());
  kzp_test::ScopedCapture capture;
  try {
    t.inverse_t<u64_t>({T.get(), 0}, {C.get(), 0}, 0, 200, buffer.data, buffer.bytes, nullptr);
    FAIL() << "no exception";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_NE(capture.sink.text.find("Coefficient is too large."), std::string::npos);
}

TEST(N64SwapTransform, BufferBelowAnOperationsNeedIsRefusedBeforeAnyTransfer) {
  const NTT_Parameters p{5, 1, 11, n64_capacity(5, 1, 11)};
  DepthTables tables(5, 1, 7);
  N64_SwapTransform t(tables.storage, p, 0, 0, nullptr, 1);
  MemoryDescriptor d;
  Buffer buffer(t.scratch_bytes);
  auto T = d.make_swapfile(t.transform_bytes), A = d.make_swapfile(64);
  kzp_test::ScopedCapture quiet;
  const u64_t read_before = d.bytes_read;
  try {
    t.inverse_t({T.get(), 0}, {A.get(), 0}, 0, 8, buffer.data, t.scratch_bytes - 4097, nullptr);
    FAIL() << "no exception";
  } catch (const BufferTooSmallException& e) {
    EXPECT_EQ(e.buffer_size, t.scratch_bytes - 4097);
    EXPECT_GT(e.required_size, e.buffer_size);
  }
  EXPECT_EQ(d.bytes_read, read_before);
}

}  // namespace
