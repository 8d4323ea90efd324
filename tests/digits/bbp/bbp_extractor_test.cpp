// The extractor end to end: known digits of Pi, the independence of the green
// digits from the thread count, the chunks of the work queue, and the settings
// menu through scripted answers.
#include <gtest/gtest.h>
#include <set>
#include "digits/bbp/bbp_extractor.h"
#include "digits/bbp/bbp_work_queue.h"
#include "platform/console/status_line.h"
#include "tests/digits/bbp/bbp_test_util.h"
#include "tests/storage/scripted_console.h"

namespace {

using namespace kzp;

std::string green(const FixedPointWords& w, u64_t digits) { return w.to_hex().substr(0, (size_t)digits); }

// Pi's hexadecimal digits from position 10,001 after the point (MPFR), which
// both programs must reproduce with either formula.
TEST(BBPExtractor, KnownDigitsAtOffset10000) {
  storage_test::Scripted quiet("");
  EXPECT_EQ(green(run_plouffe(10000, 32, 2), 32), "8ac8fcfb8016cbdb8bbc1f476982c711");
  EXPECT_EQ(green(run_bellard(10000, 40, 3), 40), "8ac8fcfb8016cbdb8bbc1f476982c71185c7da7a");
  EXPECT_EQ(green(run_plouffe(0, 8, 1), 8), "243f6a88");
}

TEST(BBPExtractor, GreenDigitsDoNotDependOnTheThreadCount) {
  storage_test::Scripted quiet("");
  std::set<std::string> seen;
  for (u64_t threads : {1u, 2u, 3u, 8u}) seen.insert(green(run_bellard(2000, 16, threads), 16));
  EXPECT_EQ(seen.size(), 1u);
}

TEST(BBPExtractor, ReportShowsCountsAndColouredDigits) {
  storage_test::Scripted s("");
  run_plouffe(0, 8, 1);
  const std::string& t = s.text();
  EXPECT_NE(t.find("Formula:  Plouffe's 4-term BBP"), std::string::npos);
  EXPECT_NE(t.find("Terms Needed:         24\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Internal Precision:   24 Hexadecimal Digits"), std::string::npos);
  EXPECT_NE(t.find("Frac( 1/(8k + 1) * 2^(-4k + 2) )"), std::string::npos);
  EXPECT_NE(t.find("Hexadecimal Digits starting from: 16^-1\n\n  243f6a88 85a308d3 "), std::string::npos);
  // green through digit 8, red after it
  const std::string& log = s.capture.sink.log;
  EXPECT_NE(log.find("243f6a88"), std::string::npos);
  EXPECT_LT(log.find("243f6a88"), log.find("85a308d3"));
}

TEST(BBPWorkQueue, EveryTermIsHandedOutExactlyOnce) {
  const BBPKernel kernel(3);
  const BBPTerm term{8, 1, -4, 400000, true};
  struct Case {
    s64_t end;
    u64_t threads;
  };
  const Case cases[] = {{100048, 65536}, {100048, 8}, {9999, 8}, {10000, 3}, {1, 65536}, {0, 4}};
  for (const Case& c : cases) {
    BBPWorkQueue q(kernel, term, 0, c.end, c.threads);
    s64_t expected_first = 0, chunks = 0, first, last;
    while (q.take_chunk(first, last) > 0) {
      EXPECT_EQ(first, expected_first);
      EXPECT_GT(last, first);
      expected_first = last;
      chunks++;
    }
    EXPECT_EQ(expected_first, c.end) << c.end << " " << c.threads;
    if (c.end > 0 && c.end < 10000) {
      EXPECT_EQ(chunks, 1);
    }
  }
  // The first chunk is a share of the range, capped at 10^8 per thread.
  BBPWorkQueue big(kernel, term, 0, 4000000000ll, 1);
  EXPECT_EQ(big.chunk_size(), 100000000);
  BBPWorkQueue shared(kernel, term, 0, 1000000, 4);
  EXPECT_EQ(shared.chunk_size(), 125000);
}

TEST(BBPWorkQueue, ManyMoreThreadsThanChunksStillSumEveryTerm) {
  storage_test::Scripted quiet("");
  StatusLine line(0.1, false, 79);
  const BBPKernel kernel(3);
  const BBPTerm term{8, 1, -4, 4 * 500, true};
  BBPWorkQueue few(kernel, term, 0, 600, 1);
  BBPWorkQueue many(kernel, term, 0, 600, 300);
  EXPECT_EQ(many.run(line), few.run(line));
  EXPECT_EQ(many.done, 600);
}

TEST(BBPExtractor, MenuEditsSettingsWithinLimitsThenRunsOnce) {
  // threads 1; digits 7 is asked again, then 8; offset past 2^46 - 1 asked
  // again, then 0; Bellard; start.
  storage_test::Scripted s("4\n1\n3\n7\n8\n2\n70368744177664\n0\n1\n1\n0\n");
  BBPDigitExtractor x;
  x.menu();
  EXPECT_EQ(x.digits, 8u);
  EXPECT_EQ(x.words, 3u);
  EXPECT_EQ(x.offset, 0u);
  EXPECT_EQ(x.threads, 1u);
  EXPECT_EQ(x.formula, 1);
  EXPECT_TRUE(s.input.finished());
  const std::string& t = s.text();
  EXPECT_NE(t.find("tarnex BBP v2.0.4"), std::string::npos);
  EXPECT_NE(t.find("  4     Multi-Threading:      1 thread\n"), std::string::npos) << t;
  EXPECT_NE(t.find("        Internal Precision:   24\n"), std::string::npos);
  EXPECT_NE(t.find("Bellard's 7-term BBP  (~43% faster)"), std::string::npos);
  EXPECT_NE(t.find("Formula:  Bellard's 7-term BBP"), std::string::npos);
  EXPECT_NE(t.find("  243f6a88 85a308d3 13198a2e"), std::string::npos);
}

}  // namespace
