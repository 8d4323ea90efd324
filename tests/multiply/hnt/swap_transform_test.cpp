// HNT over swap files: squares, products and windows of the out-of-core
// transform against the in-memory HNT product and the schoolbook, from the
// smallest buffer (many passes) to one pass, for several task counts and on
// Raid-File storage; a corrupted transform, a buffer below the need, the
// carries into a window from below it, and the stream adder.
#include <gtest/gtest.h>
#include "hnt_product_util.h"
#include "multiply/hnt/hnt_swap_transform.h"
#include "multiply/registry.h"
#include "multiply/swap_words.h"
#include "platform/exceptions.h"
#include "tests/multiply/swap_test_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"
#include "tests/storage/raid/raid_test_util.h"

using namespace kzp;
using storage_test::MemoryDescriptor;
using swaptest::Buffer;
using swaptest::file_of;
using swaptest::slice;
using swaptest::words_of;

namespace {

HNT_Length row(u32_t k, u32_t c) {
  HNT_Length l;
  l.k = k;
  l.c = c;
  l.derive();
  return l;
}

// The whole product a*b (b empty: a squared) through the in-memory HNT.
std::vector<u32_t> ram_product(const std::vector<u32_t>& a, const std::vector<u32_t>& b) {
  const std::vector<u32_t>& y = b.empty() ? a : b;
  const upL_t L = a.size() + y.size();
  const WordMultiplier<u32_t>& m = hnttest::hnt<u32_t>();
  hnttest::HntContext t(u64_t(L) * 32, m.get_memory(L, 2), 2);
  std::vector<u32_t> out(L);
  if (b.empty())
    m.sqr(t.ctx, out.data(), a.data(), a.size());
  else
    m.mul(t.ctx, out.data(), a.data(), a.size(), b.data(), b.size());
  return out;
}

// The window [lo, hi) of a*b (b empty: a squared) through the swap transform,
// with a buffer of `bytes`.
std::vector<u32_t> swap_window(HNT_SwapTransform& t, SwapDescriptor& d, const std::vector<u32_t>& a,
                               const std::vector<u32_t>& b, upL_t lo, upL_t hi, u64_t bytes) {
  Buffer buffer(bytes);
  auto A = file_of(d, a);
  std::unique_ptr<SwapFile> C;
  if (b.empty()) {
    t.square_to_swapfile<u32_t>(C, d, "C.sf", hi - lo, lo, hi, {A.get(), 0}, a.size(), buffer.data, bytes, nullptr);
  } else {
    auto B = file_of(d, b);
    t.multiply_to_swapfile<u32_t>(C, d, "C.sf", hi - lo, lo, hi, {A.get(), 0}, a.size(), {B.get(), 0}, b.size(),
                                  buffer.data, bytes, nullptr);
  }
  return words_of<u32_t>(*C, hi - lo);
}

// Words whose products have long runs of all-ones and all-zero words, so that
// carries cross rows, seams and a window's start.
std::vector<u32_t> runs_words(size_t n, u32_t seed) {
  std::vector<u32_t> w(n, ~u32_t(0));
  for (size_t i = 0; i < n; i += 97) w[i] = seed + u32_t(i);
  return w;
}

// corvo runs under emulation: fewer cases there.
const bool kSmall = sizeof(void*) == 4;

// The rows: points of Karatsuba size (no tables); 2^8 to 2^10 points.
const HNT_Length kRows[] = {row(9, 3), row(10, 2), row(8, 2)};

TEST(HntSwapTransform, SquaresProductsAndWindowsFromTheSmallestBufferToOnePass) {
  std::mt19937_64 rng(2108);
  SpawnParallelizer spawn;
  for (const HNT_Length& len : kRows) {
    if (kSmall && len.k != 9) continue;
    const upL_t words = upL_t(len.capacity / 32);
    // The smallest plan, a middle one and one pass (L = k - 2).
    const HNT_SwapTransform least(len, len.capacity, 0, 0, 1);
    const HNT_SwapTransform most(len, len.capacity, ~u64_t(0) >> 2, 0, 1);
    ASSERT_EQ(most.plan.L, len.k - 2);
    const u64_t budgets[] = {least.scratch_bytes, (least.scratch_bytes + most.scratch_bytes) / 2, most.scratch_bytes};
    struct Operands {
      upL_t na, nb;  // nb 0: a square
      int pattern;   // 0 random, 1 runs of ones
    } shapes[] = {
        {words / 2, 0, 0}, {words / 2 - 5, words / 2 - 9, 0}, {words / 2, 0, 1}, {words - 40, 40, 1}, {7, 3, 0}};
    for (const Operands& s : shapes) {
      if (kSmall && s.na == words / 2 - 5) continue;
      const auto a = s.pattern ? runs_words(s.na, 5) : multest::random_words<u32_t>(rng, s.na);
      const auto b = s.nb == 0   ? std::vector<u32_t>()
                     : s.pattern ? runs_words(s.nb, 9)
                                 : multest::random_words<u32_t>(rng, s.nb);
      const auto want = ram_product(a, b);
      ASSERT_EQ(want, multest::naive_mul(a, b.empty() ? a : b));
      const upL_t L = want.size();
      // The least buffer with one task, the others with 3 and 2.
      for (int i = 0; i < 3; i++) {
        {
          const u64_t tasks = i == 0 ? 1 : 4 - i;
          HNT_SwapTransform t(len, u64_t(L) * 32, budgets[i], 4096, tasks, nullptr, &spawn);
          SCOPED_TRACE(testing::Message()
                       << "k " << len.k << " n " << len.n << " " << s.na << " x " << s.nb << " L " << t.plan.L << " P "
                       << t.plan.P << " Q " << t.plan.Q << " T " << t.plan.T << " tasks " << tasks);
          MemoryDescriptor d;
          const upL_t windows[][2] = {{0, L}, {L / 3, L - L / 5}, {L - 1, L}, {1, 2}, {L / 2, L}};
          for (const auto& w : windows) {
            if (kSmall && &w - windows >= 3) break;
            SCOPED_TRACE(testing::Message() << "window " << w[0] << ".." << w[1]);
            ASSERT_EQ(swap_window(t, d, a, b, w[0], w[1], t.scratch_bytes), slice(want, w[0], w[1]));
          }
          EXPECT_TRUE(d.live_files.empty());
        }
      }
    }
  }
}

// A window's start inside all-ones words: every carry from below it, across the
// rows of the final pass, must arrive.
TEST(HntSwapTransform, CarriesFromBelowAWindowReachIt) {
  const HNT_Length len = row(10, 2);
  const upL_t n = upL_t(len.capacity / 64);
  // (W^n - 1)^2 = W^2n - 2 W^n + 1: its upper half is all ones but one word.
  std::vector<u32_t> a(n, ~u32_t(0));
  const auto want = ram_product(a, {});
  HNT_SwapTransform t(len, len.capacity, 0, 0, 2);
  MemoryDescriptor d;
  const upL_t row_words = len.v << (len.k - t.plan.P);
  for (upL_t lo : {n + 1, n + 2, row_words * 2 - 1, row_words * 2, row_words * 2 + 1, 2 * n - 3}) {
    SCOPED_TRACE(testing::Message() << "lo " << lo << " P " << t.plan.P);
    EXPECT_EQ(swap_window(t, d, a, {}, lo, 2 * n, t.scratch_bytes), slice(want, lo, 2 * n));
  }
}

TEST(HntSwapTransform, TaskCountsGiveTheSameWords) {
  std::mt19937_64 rng(3);
  SpawnParallelizer spawn;
  const HNT_Length len = row(10, 2);
  const upL_t n = upL_t(len.capacity / 64);
  const auto a = multest::random_words<u32_t>(rng, n), b = multest::random_words<u32_t>(rng, n - 11);
  const auto want = ram_product(a, b);
  for (u64_t tasks : {1, 2, 3, 8}) {
    HNT_SwapTransform t(len, len.capacity, 1 << 20, 0, tasks, nullptr, &spawn);
    MemoryDescriptor d;
    EXPECT_EQ(swap_window(t, d, a, b, 5, want.size() - 2, t.scratch_bytes), slice(want, 5, want.size() - 2))
        << tasks << " tasks";
  }
}

// One path, three RAID 0 groups, a RAID 3 group of three data paths and parity.
TEST(HntSwapTransform, ProductsOverRaidFileStorage) {
  storage_test::TempFolder folder;
  const std::vector<storage_test::GroupSpec> configs[] = {
      {{RAID_0, 1}}, {{RAID_0, 1}, {RAID_0, 1}, {RAID_0, 1}}, {{RAID_3, 4}}};
  std::mt19937_64 rng(12);
  const HNT_Length len = row(9, 3);
  const upL_t n = upL_t(len.capacity / 64);
  const auto a = multest::random_words<u32_t>(rng, n), b = multest::random_words<u32_t>(rng, n - 77);
  const auto want = ram_product(a, b);
  SpawnParallelizer spawn;
  HNT_SwapTransform t(len, len.capacity, 0, 262144, 2, nullptr, &spawn);
  for (const auto& groups : configs) {
    SCOPED_TRACE(testing::Message() << groups.size() << " groups, " << groups[0].paths << " paths");
    auto d = storage_test::make_raid(folder.path, groups, 1 << 20);
    EXPECT_EQ(swap_window(t, *d, a, b, 3, want.size(), t.scratch_bytes), slice(want, 3, want.size()));
  }
}

// A transform file changed between the forward and the inverse fails the
// coefficients' check: code 1, and the product file is not handed out.
TEST(HntSwapTransform, ACorruptedTransformFailsTheCheck) {
  std::mt19937_64 rng(5);
  const HNT_Length len = row(9, 3);
  const upL_t n = upL_t(len.capacity / 64);
  const auto a = multest::random_words<u32_t>(rng, n);
  HNT_SwapTransform t(len, len.capacity, 0, 0, 1);
  MemoryDescriptor d;
  Buffer buffer(t.scratch_bytes);
  auto A = file_of(d, a);
  auto T = d.make_swapfile(t.transform_bytes);
  t.forward(SwapRef{T.get(), 0}, SwapRef{A.get(), 0}, n, buffer.data, buffer.bytes, nullptr);
  t.pointwise_sqr(SwapRef{T.get(), 0}, SwapRef{T.get(), 0}, buffer.data, buffer.bytes, nullptr);
  u32_t w = 0;
  const u64_t at = t.plan.pb * 37 + 8;
  T->read(at, 4, &w);
  w ^= 0x10;
  T->write(at, 4, &w);
  auto C = d.make_swapfile_u32(2 * n);
  kzp_test::ScopedCapture capture;
  try {
    t.inverse_t(SwapRef{T.get(), 0}, SwapRef{C.get(), 0}, 0, 2 * n, buffer.data, buffer.bytes, nullptr);
    FAIL() << "no error";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, 1);
  }
}

TEST(HntSwapTransform, ABufferBelowTheNeedIsRefused) {
  const HNT_Length len = row(9, 3);
  HNT_SwapTransform t(len, len.capacity, 0, 0, 1);
  MemoryDescriptor d;
  Buffer buffer(t.scratch_bytes);
  auto A = d.make_swapfile_u32(8);
  auto T = d.make_swapfile(t.transform_bytes);
  kzp_test::ScopedCapture capture;
  const u64_t short_forward = t.plan.scratch_bytes + t.plan.block_bytes - 64;
  const u64_t short_inverse = t.scratch_bytes - 64;
  try {
    t.forward(SwapRef{T.get(), 0}, SwapRef{A.get(), 0}, 8, buffer.data, short_forward, nullptr);
    FAIL() << "forward";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, 0x10000000);
  }
  try {
    t.inverse_t(SwapRef{T.get(), 0}, SwapRef{A.get(), 0}, 0, 8, buffer.data, short_inverse, nullptr);
    FAIL() << "inverse";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, 0x10000000);
  }
}

// An operand, or a window's end, past the transform's capacity ends the
// program before anything moves.
TEST(HntSwapTransformDeathTest, PastTheCapacityIsFatal) {
  const HNT_Length len = row(9, 3);
  const upL_t capacity = upL_t(len.capacity / 32);
  for (bool inverse : {false, true}) {
    EXPECT_EXIT(
        {
          kzp_test::prepare_fatal_child();
          HNT_SwapTransform t(len, len.capacity, 0, 0, 1);
          MemoryDescriptor d;
          Buffer buffer(t.scratch_bytes);
          auto A = d.make_swapfile_u32(capacity + 1);
          auto T = d.make_swapfile(t.transform_bytes);
          if (inverse)
            t.inverse_t(SwapRef{T.get(), 0}, SwapRef{A.get(), 0}, 0, capacity + 1, buffer.data, buffer.bytes, nullptr);
          else
            t.forward(SwapRef{T.get(), 0}, SwapRef{A.get(), 0}, capacity + 1, buffer.data, buffer.bytes, nullptr);
        },
        testing::ExitedWithCode(1), "Convolution length is too small.");
  }
}

// corvo's swap registries start with HNT up to 2^38 bits, then VST and NTT64;
// vesk's do not name it.
TEST(HntSwapRegistry, CorvosSwapListsStartWithHnt) {
  for (const SwapRegistry* r : {&swap32_registry(), &swap64_registry()}) {
    const u32_t word_bits = r == &swap32_registry() ? 32 : 64;
    const u64_t last = (u64_t(1) << 38) / word_bits;
    if (kSmall) {
      EXPECT_STREQ(r->lookup(1).code, "HNT");
      EXPECT_STREQ(r->lookup(last).code, "HNT");
      EXPECT_STRNE(r->lookup(last + 1).code, "HNT");
    } else {
      EXPECT_STRNE(r->lookup(1).code, "HNT");
    }
  }
}

// The stream adder: the words and the carry-in, then a carry through a whole
// chunk of all-ones words into the next, larger chunk; one that runs off the
// stream's end comes back.
TEST(AddWordsS, CarriesRunInDoublingChunks) {
  MemoryDescriptor d;
  std::vector<u32_t> stream(400, ~u32_t(0));
  stream[300] = 7;
  auto f = file_of(d, stream);
  const u32_t add[2] = {1, 0};
  std::vector<u32_t> buffer(256);
  SwapRef at{f.get(), 4 * 10};
  EXPECT_EQ(add_words_S(at, 390, add, 2, buffer.data(), buffer.size(), 1u), 0u);
  auto got = words_of<u32_t>(*f, 400);
  for (int i = 0; i < 300; i++) ASSERT_EQ(got[i], i < 10 ? ~u32_t(0) : i == 10 ? 1u : 0u) << i;
  EXPECT_EQ(got[300], 8u);
  EXPECT_EQ(got[301], ~u32_t(0));
  // Off the end: all ones up to the last word.
  SwapRef tail{f.get(), 4 * 301};
  EXPECT_EQ(add_words_S(tail, 99, (const u32_t*)nullptr, 0, buffer.data(), 64, 1u), 1u);
  got = words_of<u32_t>(*f, 400);
  for (int i = 301; i < 400; i++) ASSERT_EQ(got[i], 0u) << i;
}

}  // namespace
