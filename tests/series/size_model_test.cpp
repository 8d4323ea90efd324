// The size arithmetic of series: rounding of estimates, the default size
// operations, digit counts of lengths and the workspace estimate of a block.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"
#include "tests/series/series_test_util.h"

namespace seriestest {
namespace {

TEST(SeriesSizes, CountsRoundToNearestEven) {
  EXPECT_EQ(nearest_count(1.5), 2u);
  EXPECT_EQ(nearest_count(2.5), 2u);
  EXPECT_EQ(nearest_count(3.5), 4u);
  EXPECT_EQ(nearest_count(-7.0), 0u);
  EXPECT_EQ(nearest_count(std::nan("")), 0u);
}

TEST(SeriesSizes, WordConstantsOfBothWordSizes) {
  EXPECT_DOUBLE_EQ(WordConstants<u64_t>::get().nats_per_word, 64 * std::log(2.0));
  EXPECT_DOUBLE_EQ(WordConstants<u32_t>::get().nats_per_word, 32 * std::log(2.0));
  EXPECT_DOUBLE_EQ(WordConstants<u64_t>::get().digits_per_word, 64 * std::log10(2.0));
  EXPECT_DOUBLE_EQ(WordConstants<u64_t>::get().words_per_digit * WordConstants<u64_t>::get().digits_per_word, 1.0);
}

// The model's operations at their edges: Stirling's form from 2 on, the minimum
// precision of 2 words, 2 terms for no precision.
TEST(SeriesSizes, ModelDefaultsAtTheirEdges) {
  SeriesModel m{3.0, 3.0 / (64 * std::log(2.0)), 5.0, 1.0};
  struct Plain : BSS_P2B3_Type0<u64_t> {
    using BSS_P2B3_Type0<u64_t>::BSS_P2B3_Type0;
    void BSR_End(BasicInt<u64_t>&, BasicInt<u64_t>&, BasicInt<u64_t>&, BasicInt<u64_t>&, BasicInt<u64_t>&, u64_t,
                 u64_t) const override {}
  } s(false, 10, 16, m, m);
  EXPECT_EQ(s.SizeAtIndex(0), 0.0);
  EXPECT_EQ(s.SizeAtIndex(1), 5.0);
  EXPECT_NEAR(lnfact(2), 0.6518, 1e-4);  // Stirling, not ln 2! = 0.6931
  EXPECT_NEAR(s.SizeAtIndex(2), 10.6518, 1e-4);
  EXPECT_EQ(s.TermsForPrecision(0), 2u);
  EXPECT_EQ(s.TermsForPrecision(100), nearest_count(100 * 64 * std::log(2.0) / 3.0 + 1.5));
  EXPECT_EQ(s.PrecisionAtIndex(1u << 20, 100), 2u);
  EXPECT_EQ(s.PrecisionAtIndex(0, 100), 102u);
  EXPECT_EQ(s.PrecisionOfRange(10, 30), 60.0);
  EXPECT_EQ(s.range_words(7, 7), 2u);
}

// A series that cannot be truncated refuses the truncated blocks' question.
TEST(SeriesSizes, PrecisionAtIndexWithoutTruncationThrows) {
  struct Exact : BinarySplittingSeries<u64_t> {
    Exact() : BinarySplittingSeries<u64_t>(false, 0, 16) {}
    u64_t TermsForPrecision(u64_t) const override { return 10; }
    double SizeAtIndex(double x) const override { return x; }
    double CostAtIndex(double x) const override { return x; }
    double PrecisionOfRange(u64_t a, u64_t b) const override { return (double)(b - a); }
  } s;
  kzp_test::ScopedCapture capture;
  try {
    s.PrecisionAtIndex(3, 100);
    FAIL() << "no exception";
  } catch (const kz_exception& e) {
    EXPECT_STREQ(e.what(), "BinarySplittingSeries::PrecisionAtIndex() is required to use ASR.");
  }
}

TEST(SeriesSizes, DigitsOfALength) {
  EXPECT_EQ(words_to_digits<u64_t>(0), 1u);
  EXPECT_EQ(words_to_digits<u64_t>(1), 20u);
  EXPECT_EQ(words_to_digits<u64_t>(1000), 19266u);
  EXPECT_EQ(words_to_digits<u32_t>(1000), 9633u);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        words_to_digits<u64_t>((u64_t)1 << 48);
      },
      ::testing::ExitedWithCode(1), "WordToDec\\(\\): Float-Indexing Limit Exceeded");
}

TEST(SeriesSizes, LevelCount) {
  struct Case {
    u64_t count, a, b, expect;
  } cases[] = {
      {5, 1, 1, 5}, {5, 1, 3, 4}, {5, 1, 9, 2}, {5, 3, 1000, 0}, {2, 0, 5, 0}, {7, 0, 0, 7}, {3, 1ull << 62, ~0ull, 2}};
  for (const Case& c : cases) EXPECT_EQ(level_count(c.count, c.a, c.b), c.expect) << c.a << " " << c.b;
}

// The workspace of a block of 100 words padded by 10 per level, worked by hand:
// halvings 60, 40, 30, 25, 22, 21, then 20 for ever.
TEST(SeriesSizes, WorkspaceOfABlock) {
  struct Case {
    upL_t tasks;
    bool top;
    u64_t words;
  } cases[] = {{1, false, 1378}, {1, true, 1378}, {2, false, 5272}, {2, true, 5292}};
  for (const Case& c : cases) {
    const BlockWorkspace ws = block_workspace<u64_t>(100, 10, c.tasks, c.top);
    EXPECT_EQ(ws.words, c.words) << c.tasks << " " << c.top;
  }
  EXPECT_EQ(block_workspace<u64_t>(100, 10, 1, false).scratch_bytes, series_mul_memory<u64_t>(120, 1));
  // Two tasks fork twice (widths 4 and 2), each level with two tasks.
  u64_t expect = series_mul_memory<u64_t>(120, 2);
  expect = std::max(expect, (series_mul_memory<u64_t>(80, 2) + 64) * 2);
  expect = std::max(expect, (series_mul_memory<u64_t>(60, 2) + 64) * 4);
  EXPECT_EQ(block_workspace<u64_t>(100, 10, 2, false).scratch_bytes, expect);
}

}  // namespace
}  // namespace seriestest
