// Plans: blocks that cover the terms without gaps, the closing block, the
// switch to truncated blocks, the warning of a plan of too many blocks (which
// never waits for a key without a terminal) and the printed table.
#include <gtest/gtest.h>

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

#include "tests/platform/console_capture.h"
#include "tests/series/series_test_util.h"

namespace seriestest {
namespace {

void expect_covers(const PSRPlan& plan) {
  ASSERT_FALSE(plan.blocks.empty());
  EXPECT_EQ(plan.blocks.front().first, 0u);
  EXPECT_EQ(plan.blocks.back().end, plan.terms);
  for (upL_t i = 0; i < plan.blocks.size(); i++) {
    EXPECT_LT(plan.blocks[i].first, plan.blocks[i].end) << i;
    if (i > 0) {
      EXPECT_EQ(plan.blocks[i].first, plan.blocks[i - 1].end) << i;
    }
  }
}

TEST(SeriesPlan, BlocksCoverTheTermsWithoutGaps) {
  for (u64_t x : {2, 5, 239})
    for (u64_t p : {1, 10, 1000, 100000}) {
      SCOPED_TRACE("x " + std::to_string(x) + " p " + std::to_string(p));
      ArctanSeries<u64_t> s(x, true);
      const PSRPlan plan = make_PSR_plan(s, p, 1.0);
      EXPECT_EQ(plan.terms, s.TermsForPrecision(p));
      EXPECT_EQ(plan.precision, p);
      expect_covers(plan);
      for (const PSRBlock& b : plan.blocks) {
        EXPECT_EQ(b.asr, 0);
        EXPECT_EQ(b.precision_first, s.range_precision_words(b.first, plan.terms));
        EXPECT_EQ(b.block_words, s.range_words(b.first, b.end));
      }
      const upL_t K = plan.blocks.size();
      // The closing block holds no more than 1000 terms, unless the first block
      // is at least as large as the rest.
      if (K > 1) {
        const PSRBlock& last = plan.blocks.back();
        EXPECT_TRUE(last.end - last.first <= 1000 || plan.blocks[0].block_words >= last.block_words);
      }
      // Halving the growth target cuts more, smaller blocks.
      const PSRPlan half = make_PSR_plan(s, p, 0.5);
      expect_covers(half);
      EXPECT_GE(half.blocks.size(), K);
    }
}

// A series as steep as Lupas' (4 ln k! of growth against ln 4 of precision a
// term): with a wider reach the blocks after the first are fewer and larger,
// none larger than the first, which stays as it was; so the memory of the plan
// is the same. Where the closing block could set the memory (a small
// precision) the plan stays the normal one.
TEST(SeriesPlan, WiderReachCutsFewerBlocksInTheSameMemory) {
  SeriesModel m;
  m.nats_per_term = std::log(4.0);
  m.words_per_term = m.nats_per_term * WordConstants<u64_t>::get().words_per_nat;
  m.linear = std::log(256.0);
  m.factorial = 4;
  for (u64_t p : {3000, 20000, 200000}) {
    SCOPED_TRACE("p " + std::to_string(p));
    ModelledSeries<u64_t> s(true, 25, 128, m, m);
    const PSRPlan normal = make_PSR_plan(s, p, 1.0);
    for (double reach : {2.0, 4.0, 100.0}) {
      SCOPED_TRACE("reach " + std::to_string(reach));
      s.block_reach = reach;
      const PSRPlan wide = make_PSR_plan(s, p, 1.0);
      expect_covers(wide);
      if (p == 3000) {
        EXPECT_EQ(wide.blocks.size(), normal.blocks.size());
      } else {
        EXPECT_LT(wide.blocks.size(), normal.blocks.size());
        if (reach >= 4) {
          EXPECT_LT(2 * wide.blocks.size(), normal.blocks.size());
        }
      }
      EXPECT_EQ(wide.blocks[0].end, normal.blocks[0].end);
      for (const PSRBlock& b : wide.blocks) EXPECT_LE(b.block_words, wide.blocks[0].block_words) << b.first;
      for (upL_t tasks : {1, 8}) {
        u64_t s1 = 0, r1 = 0, t1 = 0, s2 = 0, r2 = 0, t2 = 0;
        s.MemoryRequirements(s1, r1, t1, normal, 0, tasks);
        s.MemoryRequirements(s2, r2, t2, wide, 0, tasks);
        EXPECT_LE(s2, s1);
        EXPECT_LE(r2, r1);
        EXPECT_LE(t2, t1);
      }
    }
  }
}

// A series of terms so large that every block is one term long, with N terms.
struct Steep : BinarySplittingSeries<u64_t> {
  u64_t n;
  explicit Steep(u64_t n) : BinarySplittingSeries<u64_t>(false, 10, 16), n(n) {}
  u64_t TermsForPrecision(u64_t) const override { return n; }
  double SizeAtIndex(double x) const override { return 1000 * x; }
  double CostAtIndex(double x) const override { return 1000 * x; }
  double PrecisionOfRange(u64_t a, u64_t b) const override { return 10.0 * (double)(b - a); }
};

TEST(SeriesPlan, OneTermBlocksAndASingleTerm) {
  const PSRPlan one = make_PSR_plan(Steep(1), 1, 1.0);
  ASSERT_EQ(one.blocks.size(), 1u);
  EXPECT_EQ(one.blocks[0].end, 1u);
  const PSRPlan plan = make_PSR_plan(Steep(37), 1, 1.0);
  EXPECT_EQ(plan.blocks.size(), 37u);
  expect_covers(plan);
}

// A series of no terms plans no block; asking for the memory of its first
// block is a caller's error, not a read past the plan.
TEST(SeriesPlan, NoTermsNoBlocks) {
  Steep none(0);
  const PSRPlan plan = make_PSR_plan(none, 1, 1.0);
  EXPECT_TRUE(plan.blocks.empty());
  u64_t s = 0, r = 0, t = 0;
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        none.MemoryRequirements(s, r, t, plan, 0, 1);
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

// Stdin taken from /dev/null while the object lives: no terminal to wait on.
class NoTerminal {
 public:
  NoTerminal() : saved_(dup(0)) {
    int fd = open("/dev/null", O_RDONLY);
    dup2(fd, 0);
    close(fd);
  }
  ~NoTerminal() {
    dup2(saved_, 0);
    close(saved_);
  }

 private:
  int saved_;
};

// The 10001st block warns once; the closed plan prints its advice and goes on
// without waiting for a key. 10000 blocks say nothing.
TEST(SeriesPlan, WarningOfTooManyBlocksNeverWaitsWithoutATerminal) {
  NoTerminal no_terminal;
  const std::string warning = "Performance Warning: PSR plan has exceeded 10000 blocks.";
  {
    kzp_test::ScopedCapture capture;
    EXPECT_EQ(make_PSR_plan(Steep(10000), 1, 1.0).blocks.size(), 10000u);
    EXPECT_EQ(capture.sink.text, "");
  }
  kzp_test::ScopedCapture capture;
  const PSRPlan plan = make_PSR_plan(Steep(10002), 1, 1.0);
  EXPECT_EQ(plan.blocks.size(), 10002u);
  const std::string& out = capture.sink.text;
  const size_t at = out.find(warning);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(out.find(warning, at + 1), std::string::npos);
  EXPECT_NE(out.find("PSR plan has reached a size of: 10,002\n"), std::string::npos);
  EXPECT_NE(out.find("It is not recommended to proceed with such a computation.\n"), std::string::npos);
  EXPECT_NE(out.find("the parameter override, or there is a serious bug in the program.\n"), std::string::npos);
}

// Exact blocks until they have shrunk to half the first block, then truncated
// blocks of that size; with a memory limit the first block already meets, one
// more exact block and then truncated blocks of its size.
TEST(SeriesPlan, TruncatedBlocks) {
  ArctanSeries<u64_t> s(2, true);
  double factor = 1.0;
  const PSRPlan plan = make_PSR_plan_limited(s, 5000, 0, 4, factor);
  expect_covers(plan);
  upL_t first_asr = 0;
  while (first_asr < plan.blocks.size() && !plan.blocks[first_asr].asr) first_asr++;
  ASSERT_LT(first_asr, plan.blocks.size() - 1);
  EXPECT_GE(plan.blocks[0].block_words, 2 * plan.blocks[first_asr - 1].block_words);
  for (upL_t i = 0; i + 1 < first_asr; i++) EXPECT_LT(plan.blocks[0].block_words, 2 * plan.blocks[i].block_words);
  for (upL_t i = first_asr; i + 1 < plan.blocks.size(); i++) EXPECT_EQ(plan.blocks[i].asr, 1) << i;

  const PSRPlan limited = make_PSR_plan_limited(s, 5000, ~0ull, 4, factor);
  expect_covers(limited);
  ASSERT_GT(limited.blocks.size(), 3u);
  EXPECT_EQ(limited.blocks[0].asr, 0);
  EXPECT_EQ(limited.blocks[1].asr, 0);
  for (upL_t i = 2; i + 1 < limited.blocks.size(); i++) EXPECT_EQ(limited.blocks[i].asr, 1) << i;
}

TEST(SeriesPlan, PrintedTable) {
  PSRPlan plan;
  plan.terms = 1234567;
  plan.blocks.push_back({0, 1000000, 5000, 123456, 4000, 0});
  plan.blocks.push_back({1000000, 1234567, 4000, 7, 0, 1});
  auto r16 = [](const std::string& t) { return std::string(16 - t.size(), ' ') + t; };
  kzp_test::ScopedCapture capture;
  print_PSR_plan(plan);
  EXPECT_EQ(capture.sink.text,
            "0 : 1,234,567\n"
            "   #         Precision                 b             Terms        Block Size  ASR\n"
            "   0  " +
                r16("5,000") + "  " + r16("1,000,000") + "  " + r16("1,000,000") + "  " + r16("123,456") +
                "   no  18.9999\n" + "   1  " + r16("4,000") + "  " + r16("1,234,567") + "  " + r16("234,567") + "  " +
                r16("7") + "  yes  0\n");
}

}  // namespace
}  // namespace seriestest
