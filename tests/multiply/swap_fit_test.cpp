// The transform a product over swap takes for the work buffer it is given:
// every length runs in the least buffer that plans size its products by
// (kzp_fit_memory_S), that buffer never falls as the length grows, and the
// transforms a product falls back on are ones the run's tables hold.
#include "multiply/swap_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multiply/lookup_tables.h"
#include "multiply/registry.h"
#include "platform/parallel/framework_registry.h"

using namespace kzp;

namespace {

constexpr bool SMALL = sizeof(void*) == 4;  // the 32-bit program runs under an emulator

std::string at(u64_t n, u64_t min_io, u64_t tasks, u64_t buffer) {
  return std::to_string(n) + " words, min I/O " + std::to_string(min_io) + ", " + std::to_string(tasks) +
         " tasks, buffer " + std::to_string(buffer);
}

// Lengths from 2^10 words on, about 60 to each doubling, so that every
// transform of the lists is the first of some of them.
std::vector<u64_t> lengths(u64_t top, u64_t steps) {
  std::vector<u64_t> v;
  for (u64_t n = 1024; n <= top; n += n / steps + 1) v.push_back(n);
  return v;
}

// Before this rule a product of 440,933 words (the proof of 5,000,000 digits
// of e) took the transform (7, 3, 16), which needs 8.9 MB, in the 6.49 MB of
// working memory its run had, and failed; products on both sides of it took
// transforms that fit.
TEST(SwapFit, EveryLengthRunsInItsLeastBuffer) {
  struct Config {
    u64_t min_io, tasks;
  };
  const std::vector<Config> configs =
      SMALL ? std::vector<Config>{{262144, 1}, {4096, 3}} : std::vector<Config>{{262144, 1}, {4096, 3}, {1 << 20, 8}};
  const std::vector<u64_t> ns = SMALL ? lengths(u64_t(1) << 26, 16) : lengths(u64_t(1) << 34, 60);
  int walked = 0;
  for (const Config& c : configs) {
    u64_t last = 0;
    for (const u64_t n : ns) {
      const SwapFitNeed need = kzp_fit_memory_S(swap64_registry(), n, 0, c.min_io, c.tasks);
      ASSERT_GE(need.memory, last) << at(n, c.min_io, c.tasks, 0);
      last = need.memory;
      SwapTransformHolder first;
      const u64_t own = SwapMul64_dispatch_make(first, (upL_t)n, 0, c.min_io, c.tasks)->scratch_bytes;
      for (const u64_t buffer : {need.memory, need.memory + need.memory / 3}) {
        SwapTransformHolder h;
        const ftp_t* t = SwapMul64_dispatch_make(h, (upL_t)n, buffer, c.min_io, c.tasks);
        ASSERT_LE(t->scratch_bytes, buffer) << at(n, c.min_io, c.tasks, buffer);
        EXPECT_LE(t->transform_bytes, need.transform) << at(n, c.min_io, c.tasks, buffer);
        EXPECT_GE(t->convolution_bits, 64 * n) << at(n, c.min_io, c.tasks, buffer);
        // A transform that fits as it is stays the one the length takes.
        if (own <= buffer) {
          EXPECT_TRUE(t->same_parameters(*first.transform)) << at(n, c.min_io, c.tasks, buffer);
        }
        if (!t->same_parameters(*first.transform)) walked++;
      }
    }
  }
  // The least buffers lie below what some lengths' own transforms need.
  EXPECT_GT(walked, 0);
  if (!SMALL) {
    SwapTransformHolder h;
    EXPECT_LE(SwapMul64_dispatch_make(h, 440933, 6488600, 262144, 1)->scratch_bytes, 6488600u);
  }
}

// With a buffer below every transform that holds the length, the length keeps
// its own transform (and its operations refuse the buffer, as before); a
// buffer of 0 sizes without choosing.
TEST(SwapFit, NoTransformFitsNoBuffer) {
  const u64_t n = SMALL ? 100000 : 440933;
  SwapTransformHolder first, tiny;
  const ftp_t* own = SwapMul64_dispatch_make(first, (upL_t)n, 0, 262144, 1);
  const ftp_t* t = SwapMul64_dispatch_make(tiny, (upL_t)n, 4096, 262144, 1);
  EXPECT_TRUE(t->same_parameters(*own));
  EXPECT_GT(t->scratch_bytes, 4096u);
}

// A product that falls back on another transform runs on tables the run
// built for its own length: the transforms of every length up to n, with the
// least buffer of n, are made over tables reserved for n words and nothing
// more (their prime sets or point sizes are among those built).
TEST(SwapFit, FallbacksRunOnTheTablesBuiltForTheLength) {
  const std::vector<u64_t> tops = SMALL ? std::vector<u64_t>{80000} : std::vector<u64_t>{300000, 520000};
  std::unique_ptr<BasicParallelizer> none = make_parallelizer("none");
  for (const u64_t top : tops) {
    LookupTableSet set;
    SwapRegistry::configure_tables(swap64_registry(), set, top * 64);
    LookupTableEntry tables;
    LookupTableBuffer::allocate_and_build(tables, set);
    const SwapFitNeed need = kzp_fit_memory_S(swap64_registry(), top, 0, 262144, 1);
    int walked = 0;
    for (u64_t n = top / 2; n <= top; n += top / 200) {
      SwapTransformHolder first, h;
      const ftp_t* own = SwapMul64_dispatch_make(first, (upL_t)n, 0, 262144, 1);
      const ftp_t* t = SwapMul64_dispatch_transform(h, &tables.tables, (upL_t)n, need.memory, 262144, none.get(), 1);
      EXPECT_LE(t->scratch_bytes, need.memory) << at(n, 262144, 1, need.memory);
      if (!t->same_parameters(*own)) walked++;
    }
    EXPECT_GT(walked, 0) << top;
  }
}

}  // namespace
