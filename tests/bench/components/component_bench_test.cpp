// The component benchmarks' split of the threads into instances, the size
// lists, and the timed products run in the working memory's layout.
#include <gtest/gtest.h>
#include <stdexcept>
#include "bench/components/component_bench.h"
#include "bench/stress/operand_words.h"
#include "multiply/ntt32/n32_table.h"
#include "multiply/ntt64/n64_transform.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace tarnex;
using kzp::s64_t;

TEST(ComponentBench, InstancesHalveAsTheTasksDouble) {
  struct Case {
    u64_t threads, memory, per_instance;  // per_instance at every task count
    bool fits;
    u64_t tds, inst;
  };
  const Case cases[] = {
      {6, 600, 100, true, 1, 6},
      {6, 599, 100, true, 2, 3},
      {6, 299, 100, true, 4, 2},
      {6, 199, 100, true, 8, 1},
      {6, 99, 100, false, 0, 0},
      {1, 100, 100, true, 1, 1},
      {8, 400, 100, true, 2, 4},
      {7, 300, 100, true, 4, 2},
      {5, 10, 0, true, 1, 5},
      // no product of instances and memory may wrap: 65,536 threads against
      // instances of 2^63 bytes and all the memory there is
      {65536, ~(u64_t)0, (u64_t)1 << 63, true, 65536, 1},
  };
  for (const Case& c : cases) {
    kzp_test::ScopedCapture capture;
    std::vector<u64_t> asked;
    InstanceSplit split;
    const bool fits = choose_instances(
        c.memory, c.threads,
        [&](u64_t tds) {
          asked.push_back(tds);
          return c.per_instance;
        },
        split);
    EXPECT_EQ(fits, c.fits) << c.threads << " " << c.memory;
    if (fits) {
      EXPECT_EQ(split.tds, c.tds) << c.threads << " " << c.memory;
      EXPECT_EQ(split.inst, c.inst) << c.threads << " " << c.memory;
    } else {
      EXPECT_EQ(capture.sink.text, "Insufficient Memory\n");
    }
    EXPECT_EQ(asked.front(), 1u);
  }
}

TEST(ComponentBench, ARejectedSizeIsSkippedWithItsReason) {
  kzp_test::ScopedCapture capture;
  InstanceSplit split;
  EXPECT_FALSE(choose_instances(
      1 << 30, 4, [](u64_t) -> u64_t { kzp::InvalidTransformParametersException().raise(); }, split));
  EXPECT_EQ(capture.sink.text.substr(0, 10), "Skipped : ");
}

TEST(ComponentBench, PruningDropsSizesOutgrownByALargerOne) {
  // (f, m, k, capacity): footprints f*64*m*2^k
  std::vector<TransformSize> sizes = {
      {5, 1, 10, 300}, {6, 1, 10, 200}, {5, 1, 11, 400}, {9, 1, 10, 250}, {5, 3, 10, 250}, {5, 1, 9, 100},
  };
  sort_and_prune(sizes, 64);
  std::vector<u64_t> kept;
  for (const TransformSize& s : sizes) kept.push_back(s.capacity);
  // 250 (f = 9, footprint 9*2^10) is larger than 300's (5*2^10): dropped;
  // 250 (m = 3, footprint 15*2^10) too; 200 (6*2^10) as well.
  EXPECT_EQ(kept, (std::vector<u64_t>{100, 300, 400}));

  struct List {
    std::vector<TransformSize> sizes;
    u32_t W;
  };
  for (const List& list : {List{list_n64_sizes(), 64}, List{list_n32_sizes(), 32}}) {
    const std::vector<TransformSize>& s = list.sizes;
    ASSERT_FALSE(s.empty());
    for (upL_t i = 0; i + 1 < s.size(); i++) {
      EXPECT_LE(s[i].capacity, s[i + 1].capacity);
      for (upL_t j = i + 1; j < s.size(); j++) EXPECT_LE(s[i].footprint(list.W), s[j].footprint(list.W));
    }
  }
  // The N32 list starts at (5, 1, s + 4): in vesk (row shift 8) 262,144 bits,
  // below (4, 3, 11)'s 294,912; in corvo (row shift 5) 32,768.
  const std::vector<TransformSize> n32 = list_n32_sizes();
  EXPECT_EQ(n32.front().f, 5u);
  EXPECT_EQ(n32.front().capacity, kzp::n32_capacity(5, 1, kzp::n32_row_shift(1) + 4));
#if !defined(TARNEX_X86)
  EXPECT_EQ(n32.front().capacity, 262144u);
#endif
  EXPECT_EQ(n32_pairs().size(), 17u);
}

// The first product of every instance against a schoolbook product of the
// same operands (seconds 0: each instance multiplies once).
TEST(ComponentBench, EachInstanceMultipliesItsOwnOperands) {
  const TransformSize size{5, 1, 11, kzp::n64_capacity(5, 1, 11)};
  kzp::OwnedBuffer table = build_n64_size_table(size);
  kzp::N64_Transform t(table.get(), kzp::NTT_Parameters{5, 1, 11, size.capacity}, nullptr, 1);
  const u64_t inst = 3;
  const upL_t w = 300;  // a short product: the schoolbook check stays quick in corvo
  kzp::OwnedBuffer working(kzp::aligned_malloc(nullptr, (upL_t)(inst * instance_bytes(t)), 64));
  run_transform_benchmark(t, inst, w, working.get(), 0);
  for (u64_t i = 0; i < inst; i++) {
    std::vector<u32_t> x(2 * w);
    generate_test_words_u32(x.data(), 2 * w, i * 2 * w);
    std::vector<u64_t> expected(2 * w + 1, 0);
    for (upL_t a = 0; a < w; a++)
      for (upL_t b = 0; b < w; b++) {
        u64_t p = (u64_t)x[a] * x[w + b];
        for (upL_t c = a + b; p != 0; c++) {
          u64_t s = expected[c] + (p & 0xFFFFFFFFu);
          expected[c] = s & 0xFFFFFFFFu;
          p = (p >> 32) + (s >> 32);
        }
      }
    const u32_t* got = instance_operands(t, working.get(), inst, w, i);
    for (upL_t c = 0; c < 2 * w; c++) ASSERT_EQ(got[c], (u32_t)expected[c]) << "instance " << i << " word " << c;
  }
}

// One line of the basecase benchmark (it runs for 4 seconds).
TEST(ComponentBench, BasecaseRateLine) {
  kzp_test::ScopedCapture capture;
  bench_mul1_u32(10);
  const std::string& t = capture.sink.text;
  EXPECT_EQ(t.substr(0, 32), "        bench_mul1<32>(   10):  ");
  EXPECT_EQ(t.size(), 32u + 16u + 17u) << t;
  EXPECT_EQ(t.substr(t.size() - 17), "Multiplies / sec\n");
}

}  // namespace
