/*
 * Checks the benchmark's timer sanity check over sampled triples of clocks, the naming of a
 * reference clock from its frequency and a TSC rate, and the order of the lines in the sanity
 * block. The `samples` helper turns seconds into raw clock readings, so that each case can be
 * written as plain seconds. The verdicts seen here are -1 where the samples cannot decide, 0 where
 * the clocks agree and 1 where they disagree. It also checks that the measured TSC read and CPUID
 * rates exceed fixed floors.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bench/validation/sanity.h"

using namespace tarnex;
using kzp::ClockSample;
using kzp::s64_t;
using kzp::u64_t;

// Samples at the given seconds of the three clocks: wall (1 GHz counter),
// time-stamp counter (1 GHz base) and process clock (ms).
static std::vector<ClockSample> samples(const std::vector<std::vector<double>>& at) {
  std::vector<ClockSample> s;
  for (const auto& t : at) {
    ClockSample c;
    // Each reading is seconds times the clock's rate, truncated to an integer: 5 s becomes
    // 5,000,000,000 counter and TSC ticks and 5000 process-clock milliseconds.
    c.counter = (s64_t)(t[0] * 1e9);
    c.tsc = (u64_t)(t[1] * 1e9);
    c.clock_ms = (kzp::s32_t)(t[2] * 1000);
    s.push_back(c);
  }
  return s;
}

TEST(ValidationSanity, TimerCheckVerdicts) {
  // Both the TSC base F + 1 and the counter rate Q are 10^9, which matches the 1e9 scaling in
  // samples().
  const u64_t F = 1000000000 - 1;  // the check divides by F + 1
  const s64_t Q = 1000000000;
  struct Case {
    const char* what;
    std::vector<std::vector<double>> at;
    double wall;
    int verdict;
  };
  // Two samples are too few to judge. A 0.09 s drift over 10 s passes and 0.2 s fails. Over 100 s,
  // 0.5 s (99.5 %) passes and 5 s fails. A clock stalled between two samples gives -1.
  const Case cases[] = {
      {"two samples", {{0, 0, 0}, {5, 5, 5}}, 5, -1},
      {"agree within 0.1 s", {{0, 0, 0}, {2, 2.05, 2}, {10, 10.09, 10}}, 10, 0},
      {"10 s run off by 0.2 s", {{0, 0, 0}, {5, 5, 5}, {10, 10.2, 10}}, 10, 1},
      {"100 s run off by 0.5 s, 99.5 %", {{0, 0, 0}, {50, 50, 50}, {100, 100.5, 100}}, 100, 0},
      {"100 s run off by 5 s", {{0, 0, 0}, {50, 55, 50}, {100, 105, 100}}, 100, 1},
      {"a clock that did not advance", {{0, 0, 0}, {0, 1, 1}, {10, 10, 10}}, 10, -1},
      {"process clock off", {{0, 0, 0}, {5, 5, 6}, {10, 10, 10}}, 10, 1},
  };
  // The case label is streamed into each failure message, so a failing row is named.
  for (const auto& c : cases) EXPECT_EQ(timer_sanity_check(samples(c.at), F, c.wall, Q), c.verdict) << c.what;

  // Beyond 24 days the process clock (which wraps) no longer counts.
  auto s = samples({{0, 0, 0}, {5, 5, 0}, {10, 10, 0}});
  // 2,073,600 s is 24 × 86,400, or 24 days. At that wall time the stuck process clock is ignored
  // and the two agreeing clocks pass. At 10 s the same stalled clock gives -1, as in the
  // non-advancing case.
  EXPECT_EQ(timer_sanity_check(s, F, 2073600, Q), 0);
  EXPECT_EQ(timer_sanity_check(s, F, 10, Q), -1);
}

TEST(ValidationSanity, ReferenceClockNames) {
  EXPECT_EQ(reference_clock_name(14318180, 0), "HPET");
  EXPECT_EQ(reference_clock_name(3579545, 0), "ACPI");
  // A TSC rate of exactly 1024 times the reference frequency is named TSC, while the ratios 1008
  // and 1040 on either side get no name, and neither does a zero frequency.
  EXPECT_EQ(reference_clock_name(3000000, 3000000ull * 1008), "");
  EXPECT_EQ(reference_clock_name(3000000, 3000000ull * 1040), "");
  EXPECT_EQ(reference_clock_name(3000000, 3000000ull * 1024), "TSC");
  EXPECT_EQ(reference_clock_name(0, 3000000000ull), "");
}

TEST(ValidationSanity, BlockLayout) {
  // With a contiguous flag of false and no spot check, the block reports the timer check as
  // disabled and contiguity as No.
  const std::string b = sanity_block(0, false, {}, 0, 1);
  const char* labels[] = {"Spot Check:                Not Available\r\n",
                          "Timer Sanity Check:        Disabled due to checkpoint restart\r\n",
                          "Frequency Sanity Check:    Disabled in this version of tarnex\r\n",
                          "Reference Clock:           ",
                          "\r\nReference Clock 0:         1,000,000,000\r\n",
                          "Reference Clock 1:         ",
                          "Reference Clock 2:         ",
                          "Is Contiguous:             No\r\n",
                          "ECC Recovered Errors:      0\r\n"};
  size_t at = 0;
  for (const char* l : labels) {
    // Each search starts where the previous label was found, so the labels must appear in this
    // order and not merely somewhere.
    size_t found = b.find(l, at);
    ASSERT_NE(found, std::string::npos) << l;
    at = found;
  }
  // The rates depend on the host, so only lower bounds are asserted.
  EXPECT_GT(measure_tsc_read_rate(), 1000u);
  EXPECT_GT(measure_cpuid_rate(), 100u);
}
