/*
 * Tests the clock and timing helpers: wall-clock and CPU-time samples with their arithmetic, and
 * the start/stop CPU usage timer with its utilisation report and bit-exact configuration round
 * trip. It also covers the key/value double encoding that this configuration uses, the console
 * texts for durations and rates, the computation timer's finish and report, and the cached
 * processor clock frequency. Timing checks use only lower bounds or loose upper bounds, so a busy
 * machine cannot fail them. Corrupt key/value lines are parsed in child processes, and only the
 * start of the fatal report they print is matched.
 */
#include "platform/system/clocks.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>
#include <thread>
#include <sched.h>
#include <unistd.h>
#include "platform/kv_double.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using kzp_test::StdoutCapture;

namespace {

// Copying the bytes gives the exact bit pattern, so the tests can tell -0.0 from 0.0 and compare
// NaNs, which == cannot.
u64_t bits_of(double x) {
  u64_t b;
  std::memcpy(&b, &x, sizeof(b));
  return b;
}

double from_bits(u64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof(x));
  return x;
}

// Burns user time without being optimised away.
double spin(int n) {
  // volatile keeps the compiler from folding or removing the loop, so it really spends user time.
  volatile double x = 1;
  for (int i = 0; i < n; i++) x = x * 1.0000001 + 1e-9;
  return x;
}

// Fewer iterations on 32-bit builds.
const int SPIN = sizeof(void*) == 4 ? 200000 : 20000000;

}  // namespace

TEST(WallClock, MonotonicAndInSeconds) {
  WallClock a = WallClock::now();
  WallClock b = WallClock::now();
  EXPECT_GE(b.ticks, a.ticks);
  EXPECT_GT(WallClock::frequency(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WallClock c = WallClock::now();
  // The clock cannot run slow: at least the time slept has passed.
  EXPECT_GE(WallClock::seconds(c, a), 0.020);
  // seconds is antisymmetric: swapping the two clocks negates the result.
  EXPECT_DOUBLE_EQ(WallClock::seconds(a, c), -WallClock::seconds(c, a));

  ClockSample s1 = ClockSample::take();
  ClockSample s2 = ClockSample::take();
  EXPECT_GE(s2.counter, s1.counter);
  EXPECT_GE(s1.clock_ms, 0);
  EXPECT_GE(s2.clock_ms, s1.clock_ms);
}

TEST(CpuClock, SamplesAndDifferences) {
  CpuClock a = CpuClock::sample();
  spin(SPIN);
  CpuClock b = CpuClock::sample();
  CpuTimes d = CpuClock::diff(b, a);
  EXPECT_GE(d.wall, 0);
  EXPECT_GE(d.user, 0);
  EXPECT_GE(d.kernel, 0);
  // The user time of a difference is the plain difference of the two samples.
  EXPECT_EQ(d.user, b.user - a.user);
  // elapsed samples later than b, so its wall time is at least that of the difference.
  EXPECT_GE(CpuClock::elapsed(a).wall, d.wall);

  CpuTimes sum{1, 2, 3};
  // All these values are exact in binary, so exact equality holds after adding field by field.
  CpuClock::add(sum, CpuTimes{0.5, 0.25, 0.125});
  EXPECT_EQ(sum.wall, 1.5);
  EXPECT_EQ(sum.user, 2.25);
  EXPECT_EQ(sum.kernel, 3.125);
  CpuClock::zero(sum);
  EXPECT_EQ(sum.wall + sum.user + sum.kernel, 0);
}

TEST(CpuUsageTimer, StartStopAndLiveTotals) {
  CpuUsageTimer t;
  EXPECT_FALSE(t.running);
  EXPECT_EQ(t.totals().wall, 0);

  // Stopping a stopped timer changes nothing.
  t.stop();
  EXPECT_EQ(t.total_wall, 0);

  t.start();
  WallClock first = t.start_sample.wall;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Starting a running timer is ignored: the start sample keeps its ticks.
  t.start();  // keeps the running interval
  EXPECT_EQ(t.start_sample.wall.ticks, first.ticks);

  spin(SPIN);
  CpuTimes live = t.totals();
  EXPECT_GE(live.wall, 0.005);
  // totals adds the live interval to the stored totals without changing them.
  EXPECT_EQ(t.total_wall, 0);  // reading does not change the timer
  EXPECT_TRUE(t.running);

  t.stop();
  EXPECT_FALSE(t.running);
  // stop folds the interval into total_wall, which is at least the earlier live reading.
  EXPECT_GE(t.total_wall, live.wall);
  double closed = t.total_wall;
  EXPECT_EQ(t.wall_total(), closed);

  // A second interval adds to the first.
  t.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // While running, wall_total includes the live interval on top of the closed total.
  EXPECT_GT(t.wall_total(), closed);
  t.stop();
  EXPECT_GT(t.total_wall, closed);
}

TEST(CpuUsageTimer, UtilisationReports) {
  struct Case {
    const char* name;
    CpuTimes times;
    upL_t processors;
    std::string console;
    std::string text;
  };
  // Worked cases: 80 user over 10 wall is 800 %, and across 16 processors that is 50 %; with 0
  // processors, 1 / 2 = 50 % for both lines; kernel 1 over wall 10 adds 10 %, and 2.50 % across 4
  // processors. The console and text forms differ in padding and line ends.
  const std::vector<Case> cases = {
      {"eight busy threads on sixteen processors",
       {10, 80, 0},
       16,
       "CPU Utilization:          800.00 %\nMulti-core Efficiency:     50.00 %\n\n",
       "CPU Utilization:           800.00 %\r\nMulti-core Efficiency:     50.00 %\r\n"},
      {"no user time",
       {5, 0, 1},
       4,
       "CPU Utilization:        Too Fast to Measure\nMulti-core Efficiency:  Too Fast to Measure\n\n",
       "CPU Utilization:           Too Fast to Measure\r\nMulti-core Efficiency:     Too Fast to Measure\r\n"},
      {"no processors reported",
       {2, 1, 0},
       0,
       "CPU Utilization:           50.00 %\nMulti-core Efficiency:     50.00 %\n\n",
       "CPU Utilization:           50.00 %\r\nMulti-core Efficiency:     50.00 %\r\n"},
      {"kernel overhead",
       {10, 20, 1},
       4,
       "CPU Utilization:          200.00 %  +   10.00 % kernel overhead\n"
       "Multi-core Efficiency:     50.00 %  +    2.50 % kernel overhead\n\n",
       "CPU Utilization:           200.00 %  +  10.00 % kernel overhead\r\n"
       "Multi-core Efficiency:     50.00 %  +  2.50 % kernel overhead\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StdoutCapture capture;
    CpuUsageTimer::print(c.times, c.processors);
    EXPECT_EQ(capture.finish(), c.console);
    EXPECT_EQ(CpuUsageTimer::to_text(c.times, c.processors), c.text);
  }

  // The timer's own report uses its totals.
  CpuUsageTimer t;
  t.total_wall = 4;
  t.total_user = 2;
  // 2 user over 4 wall gives 50 %, and the text form ends its lines with \r\n.
  EXPECT_EQ(t.to_text().substr(0, 35), "CPU Utilization:           50.00 %\r");
}

TEST(CpuUsageTimer, ConfigurationRoundTripsBitForBit) {
  // Zeros of both signs, the extremes, a subnormal, infinity and one value built from raw bits:
  // only bit comparison shows that they survive the round trip.
  const double values[] = {0.0,
                           -0.0,
                           1.0 / 3.0,
                           123456.789,
                           -1.5,
                           DBL_MAX,
                           -DBL_MAX,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::infinity(),
                           from_bits(0x7FF8000000000123ull)};
  for (double wall : values) {
    for (double user : {values[2], values[9]}) {
      CpuUsageTimer saved;
      saved.total_wall = wall;
      saved.total_user = user;
      saved.total_kernel = -wall;
      std::string text;
      saved.write_config(text);

      CpuUsageTimer loaded;
      const char* cursor = text.c_str();
      loaded.read_config(cursor);
      // read_config must consume exactly the text that write_config produced.
      EXPECT_EQ(cursor, text.c_str() + text.size());
      EXPECT_EQ(bits_of(loaded.total_wall), bits_of(wall));
      EXPECT_EQ(bits_of(loaded.total_user), bits_of(user));
      EXPECT_EQ(bits_of(loaded.total_kernel), bits_of(-wall));
      EXPECT_FALSE(loaded.running);
    }
  }

  // The exact lines, keys with their blanks.
  CpuUsageTimer t;
  t.total_wall = 1.0;
  t.total_user = -2.0;
  std::string text;
  t.write_config(text);
  // Each total is written as its bits read as a signed 64-bit integer, after a padded key, a colon
  // and a tab; -2.0 comes out negative because the sign bit is the top bit.
  EXPECT_EQ(text,
            "total.wall_time   :\t4607182418800017408\r\n"
            "total.user_time   :\t-4611686018427387904\r\n"
            "total.kernel_time :\t0\r\n");

  // Loading replaces the totals only; a running interval keeps going.
  CpuUsageTimer running;
  running.start();
  CpuClock start = running.start_sample;
  const char* cursor = text.c_str();
  running.read_config(cursor);
  // Loading replaces the totals but leaves the running state and the start sample alone.
  EXPECT_TRUE(running.running);
  EXPECT_EQ(running.start_sample.wall.ticks, start.wall.ticks);
  EXPECT_EQ(running.total_wall, 1.0);
  EXPECT_GE(running.wall_total(), 1.0);
}

TEST(KeyValueDouble, ReadsAnyKeyAndSkipsCarriageReturn) {
  // parse_double skips any key up to the tab and accepts a line ending in either \n or \r\n.
  const char* text = "other key\t-9223372036854775808\nx\t4611686018427387904\r\n";
  const char* cursor = text;
  // A signed integer with only the top bit set gives the bit pattern of -0.0.
  EXPECT_EQ(bits_of(parse_double(cursor)), 0x8000000000000000ull);
  EXPECT_EQ(parse_double(cursor), 2.0);
  // The cursor ends just past the last line end.
  EXPECT_EQ(*cursor, '\0');

  std::string line;
  append_kv_double(line, "k", 0.1);
  EXPECT_EQ(line, "k\t" + std::to_string(static_cast<s64_t>(bits_of(0.1))) + "\r\n");
}

TEST(KeyValueDoubleDeathTest, CorruptNumbersAreFatal) {
  // Every corrupt line ends the process with this same report and exit code 1.
  const std::string report = "\n\nException Encountered: Unexpected end of string.\nError Code: 1\n\n\n";
  const char* const texts[] = {
      "k\t12x4\r\n",                  // not a digit
      "k\t123",                       // text ends before the line does
      "k\t\r\n",                      // no number at all
      "k\t-\r\n",                     // a sign alone
      "k\t9223372036854775808\r\n",   // beyond 64 bits
      "k\t-9223372036854775809\r\n",  // beyond 64 bits
      "k 12\r\n",                     // no tab on the line
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EXIT(
        {
          kzp_test::prepare_fatal_child();
          const char* cursor = text;
          parse_double(cursor);
        },
        testing::ExitedWithCode(1), kzp_test::starts_with_text(report));
  }
}

TEST(ConsoleTimeTexts, SecondsInMinutesHoursOrDays) {
  struct Case {
    double x;
    bool hours_only;
    const char* text;
  };
  // Below 7200 seconds the second unit is minutes, below 172800 it is hours and from 172800 on it
  // is days, chosen by magnitude for negative values; the hours-only forms always use hours, for
  // example 90 / 3600 = 0.025.
  const Case cases[] = {
      {-90, false, "-90.000 seconds  ( -1.500 minutes )"},     {0, false, "0.000 seconds  ( 0.000 minutes )"},
      {7199, false, "7199.000 seconds  ( 119.983 minutes )"},  {7200, false, "7200.000 seconds  ( 2.000 hours )"},
      {-7200, false, "-7200.000 seconds  ( -2.000 hours )"},   {172799, false, "172799.000 seconds  ( 48.000 hours )"},
      {172800, false, "172800.000 seconds  ( 2.000 days )"},   {90, true, "90.000 seconds  ( 0.025 hours )"},
      {400000, true, "400000.000 seconds  ( 111.111 hours )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StdoutCapture capture;
    if (c.hours_only) {
      // With 'Y' and ' ' the text is the same; only the println form adds the newline.
      Console::print_seconds_hours(c.x, 'Y');
      Console::println_seconds_hours(c.x, ' ');
    } else {
      Console::print_seconds(c.x, 'Y');
      Console::println_seconds(c.x, ' ');
    }
    EXPECT_EQ(capture.finish(), std::string(c.text) + c.text + "\n");
  }

  StdoutCapture capture;
  // Four decimals round 0.66666 up to 0.6667.
  Console::print_fixed(2.0 / 3.0, 4, 'G');
  EXPECT_EQ(capture.finish(), "0.6667");
}

TEST(ConsoleTimeTexts, ElapsedAndRates) {
  {
    StdoutCapture capture;
    print_elapsed("Pi", WallClock::now());
    std::string out = capture.finish();
    EXPECT_TRUE(
        std::regex_match(out, std::regex("\nPi:  [0-9]+\\.[0-9]{3} seconds  \\( [0-9]+\\.[0-9]{3} minutes \\)\n")))
        << out;
  }
  {
    StdoutCapture capture;
    RateTimer silent;
    silent.count = 1000;
    // Without a message, print writes nothing even when a count is set.
    silent.print();
    EXPECT_EQ(capture.finish(), "");
  }
  {
    // 1000 operations over (a little more than) half a second: about 2000 a second.
    RateTimer r;
    r.message = "ops/second";
    r.count = 1000;
    r.start = WallClock::now();
    // Moving the start back by half a second of ticks makes 1000 operations come to at most 2000 a
    // second.
    r.start.ticks -= WallClock::frequency() / 2;
    StdoutCapture capture;
    r.print();
    std::string out = capture.finish();
    // The rate fills a field of 16 characters, padded with spaces, followed by the message and a
    // newline.
    ASSERT_EQ(out.size(), 16 + std::strlen("ops/second") + 1) << out;
    EXPECT_EQ(out.substr(16), "ops/second\n");
    double rate = std::atof(out.c_str());
    // At most 2000; less by however long this test was kept from running on a
    // busy machine (up to half a second here).
    EXPECT_LE(rate, 2000.0);
    EXPECT_GT(rate, 1000.0);
    EXPECT_TRUE(std::regex_match(out.substr(0, 16), std::regex("[0-9.]+ +"))) << out;
  }
}

TEST(ComputationTimer, FinishAndTimeBlock) {
  ComputationTimer t;
  // The start lies five seconds in the past, so finish must report at least 5000 ms.
  t.start_ms = system_time_ms() - 5000;  // started five seconds ago
  t.start_date = "Sat Dec 12 09:00:00 2026";
  t.samples.push_back(ClockSample::take());
  // Resumed from a checkpoint that saved 100 seconds, and running again.
  t.usage.total_wall = 100;
  // The restored 100 seconds plus the running interval make the total computation time.
  t.usage.start();

  // finish returns the milliseconds since start_ms, appends a second clock sample and fills the
  // report.
  double ms = t.finish();
  EXPECT_GE(ms, 5000);
  EXPECT_EQ(t.samples.size(), 2u);
  EXPECT_GE(t.samples[1].counter, t.samples[0].counter);
  EXPECT_EQ(t.report.start_date, "Sat Dec 12 09:00:00 2026");
  // The end date uses the ctime layout of weekday, month, day, time and year.
  EXPECT_TRUE(std::regex_match(t.report.end_date, std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] "
                                                             "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}")))
      << t.report.end_date;
  EXPECT_EQ(t.report.start_to_end_time, ms / 1000);
  EXPECT_GE(t.report.total_computation_time, 100);
  // finish leaves the usage timer running, so a later interval can still be added.
  EXPECT_TRUE(t.usage.running);  // finishing does not stop the usage timer

  TimeReport report;
  report.start_date = "Sat Dec 12 09:00:00 2026";
  report.end_date = "Sat Dec 12 10:00:00 2026";
  report.start_to_end_time = 3600.25;
  CpuUsageTimer usage;
  usage.total_wall = 1234.5678;
  std::string text = "head\r\n";
  // to_text appends to the text it is given; the computation time comes from the usage totals
  // rounded to three decimals (1234.5678 gives 1234.568).
  ComputationTimer::to_text(text, report, usage);
  EXPECT_EQ(text,
            "head\r\n"
            "Start Date:            Sat Dec 12 09:00:00 2026\r\n"
            "End Date:              Sat Dec 12 10:00:00 2026\r\n"
            "\r\n"
            "Total Computation Time:    1234.568 seconds\r\n"
            "Start-to-End Wall Time:    3600.250 seconds\r\n"
            "\r\n");
}

TEST(ProcessorClock, MeasuredOnceAndCached) {
  u64_t hz = measure_tsc_frequency();
  EXPECT_GT(hz, 0u);
  // A second call returns the cached value without measuring again.
  EXPECT_EQ(measure_tsc_frequency(), hz);
  // The thread may run anywhere again afterwards.
  cpu_set_t now_mask, process_mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof(now_mask), &now_mask), 0);
  ASSERT_EQ(sched_getaffinity(getpid(), sizeof(process_mask), &process_mask), 0);
  // 0 names the calling thread; after measuring, its mask must equal the one read through the
  // process id.
  EXPECT_TRUE(CPU_EQUAL(&now_mask, &process_mask));
}
