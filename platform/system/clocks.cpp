// Clocks, timers and time reports.
#include "platform/system/clocks.h"
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <x86intrin.h>
#include <cmath>
#include <cstdint>
#include <mutex>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/kv_double.h"
#include "platform/system/os_info.h"
#include "platform/text.h"

namespace kzp {

namespace {

// Prints the text as an error and ends the program with exit code 1 after the pause; every clock
// or affinity failure below that cannot be recovered from goes through here.
[[noreturn]] void fail(const char* text) {
  print_error(text);
  exit_with_pause(1);
}

// Nanoseconds of the monotonic clock; false, with ticks left untouched, when the clock cannot be
// read.
bool read_monotonic(s64_t& ticks) {
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
  ticks = s64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  return true;
}

// Process times in 100-ns units, converted as unsigned counts.
double timeval_seconds(const timeval& tv) {
  // Seconds become 10^7 units and each microsecond 10 units, so 2 s and 500000 us give 25000000
  // units, which is 2.5 s.
  u64_t units = u64_t(tv.tv_sec) * 10000000 + u64_t(tv.tv_usec) * 10;
  return double(units) * 1e-7;
}

// Reference point of the process clock of the samples.
const WallClock process_start = WallClock::now();

}  // namespace

//------------------------------------------------------------------------------
// Wall clock

WallClock WallClock::now() {
  WallClock r;
  if (!read_monotonic(r.ticks)) fail("Unable to access performance counter.");
  return r;
}

s64_t WallClock::frequency() {
  // The counter counts nanoseconds; a clock without a resolution is unusable.
  timespec res;
  // Only the success of the resolution query matters; its value is ignored, and the frequency is
  // fixed at 10^9 because read_monotonic yields nanoseconds.
  if (clock_getres(CLOCK_MONOTONIC, &res) != 0) fail("Unable to access performance counter.");
  return 1000000000;
}

double WallClock::seconds(WallClock later, WallClock earlier) {
  // Each call also queries the clock resolution through frequency().
  return double(later.ticks - earlier.ticks) / double(frequency());
}

//------------------------------------------------------------------------------
// CPU clock

CpuClock CpuClock::sample() {
  CpuClock s;
  s.wall = WallClock::now();
  rusage ru;
  // RUSAGE_SELF covers the user and kernel time of all threads of the process, not just the
  // calling one.
  if (getrusage(RUSAGE_SELF, &ru) != 0) fail("Unable to get CPU Clock.");
  s.user = timeval_seconds(ru.ru_utime);
  s.kernel = timeval_seconds(ru.ru_stime);
  return s;
}

CpuTimes CpuClock::diff(const CpuClock& later, const CpuClock& earlier) {
  CpuTimes t;
  t.wall = WallClock::seconds(later.wall, earlier.wall);
  t.user = later.user - earlier.user;
  t.kernel = later.kernel - earlier.kernel;
  return t;
}

// The later sample is taken at this moment, so the result spans from since to now.
CpuTimes CpuClock::elapsed(const CpuClock& since) { return diff(sample(), since); }

void CpuClock::add(CpuTimes& accumulator, const CpuTimes& increment) {
  accumulator.wall += increment.wall;
  accumulator.user += increment.user;
  accumulator.kernel += increment.kernel;
}

void CpuClock::zero(CpuTimes& times) { times = CpuTimes{}; }

//------------------------------------------------------------------------------
// CPU usage timer

void CpuUsageTimer::start() {
  // A second start keeps the first start_sample, so the interval is measured from the earliest
  // start.
  if (running) return;
  start_sample = CpuClock::sample();
  running = true;
}

void CpuUsageTimer::stop() {
  if (!running) return;
  // The finished interval is folded into the totals; start_sample stays as it is until the next
  // start replaces it.
  CpuTimes t = CpuClock::elapsed(start_sample);
  total_wall += t.wall;
  total_user += t.user;
  total_kernel += t.kernel;
  running = false;
}

CpuTimes CpuUsageTimer::totals() const {
  CpuTimes t{total_wall, total_user, total_kernel};
  // The open interval is added to a copy, so reading the totals mid-run neither stops nor resets
  // the timer.
  if (running) CpuClock::add(t, CpuClock::elapsed(start_sample));
  return t;
}

double CpuUsageTimer::wall_total() const { return totals().wall; }

void CpuUsageTimer::print() const { print(totals(), Environment::active_processor_count()); }
std::string CpuUsageTimer::to_text() const { return to_text(totals(), Environment::active_processor_count()); }

void CpuUsageTimer::print(const CpuTimes& t, upL_t processors) {
  // A processor count of 0 counts as 1, which keeps the division by P defined.
  double P = double(processors == 0 ? 1 : processors);
  // With user time of 0 or less, both lines show the placeholder instead of percentages.
  if (t.user <= 0) {
    Console::print("CPU Utilization:        ", 'w');
    Console::print("Too Fast to Measure", 'Y');
    Console::newline();
    Console::set_colour('w');
    Console::print("Multi-core Efficiency:  ", 'w');
    Console::print("Too Fast to Measure", 'Y');
    Console::newline();
  } else {
    // Utilization is CPU seconds per wall second in percent: 3 s of user time over 1 s of wall
    // gives 300 %, which on 4 processors is 75 % efficiency.
    double u = 100 * t.user / t.wall;
    double k = 100 * t.kernel / t.wall;
    Console::print("CPU Utilization:        ", 'w');
    Console::print_right_fixed(8, u, 2, 'Y');
    Console::print(" %");
    // The kernel part is printed only when it is positive.
    if (k > 0) {
      Console::print("  +  ", 'w');
      Console::print_right_fixed(6, k, 2, 'P');
      Console::print(" % kernel overhead");
    }
    Console::newline();
    Console::print("Multi-core Efficiency:  ", 'w');
    Console::print_right_fixed(8, u / P, 2, 'Y');
    Console::print(" %");
    if (k > 0) {
      Console::print("  +  ", 'w');
      Console::print_right_fixed(6, k / P, 2, 'P');
      Console::print(" % kernel overhead");
    }
    Console::newline();
  }
  Console::println("", 'w');
}

std::string CpuUsageTimer::to_text(const CpuTimes& t, upL_t processors) {
  double P = double(processors == 0 ? 1 : processors);
  // Same formulas and cases as print, but the lines end with "\r\n" for the text files.
  if (t.user <= 0) {
    return "CPU Utilization:           Too Fast to Measure\r\n"
           "Multi-core Efficiency:     Too Fast to Measure\r\n";
  }
  double u = 100 * t.user / t.wall;
  double k = 100 * t.kernel / t.wall;
  std::string s = "CPU Utilization:           " + to_string_fixed(u, 2) + " %";
  if (k > 0) s += "  +  " + to_string_fixed(k, 2) + " % kernel overhead";
  s += "\r\n";
  s += "Multi-core Efficiency:     " + to_string_fixed(u / P, 2) + " %";
  if (k > 0) s += "  +  " + to_string_fixed(k / P, 2) + " % kernel overhead";
  s += "\r\n";
  return s;
}

void CpuUsageTimer::write_config(std::string& text) const {
  CpuTimes t = totals();
  // The keys are written in the order wall, user, kernel, which is the order read_config parses
  // them back.
  append_kv_double(text, "total.wall_time   :", t.wall);
  append_kv_double(text, "total.user_time   :", t.user);
  append_kv_double(text, "total.kernel_time :", t.kernel);
}

void CpuUsageTimer::read_config(const char*& cursor) {
  // All three values are parsed before any total is assigned.
  double wall = parse_double(cursor);
  double user = parse_double(cursor);
  double kernel = parse_double(cursor);
  total_wall = wall;
  total_user = user;
  total_kernel = kernel;
}

//------------------------------------------------------------------------------
// Computation record

ClockSample ClockSample::take() {
  ClockSample s;
  WallClock now = WallClock::now();
  s.counter = now.ticks;
  // The time-stamp counter is read right after the wall reading, so the two describe nearly the
  // same instant.
  s.tsc = __rdtsc();
  // Milliseconds since process_start, rounded down; a value outside 0..INT32_MAX (about 24.8 days)
  // is stored as -1.
  s64_t ms = s64_t(std::floor(WallClock::seconds(now, process_start) * 1000));
  s.clock_ms = (ms < 0 || ms > INT32_MAX) ? -1 : s32_t(ms);
  return s;
}

double ComputationTimer::finish() {
  samples.push_back(ClockSample::take());
  // start_ms and start_date must already be set by the run code, since the report and the return
  // value are both built from them.
  end_ms = system_time_ms();
  report.start_date = start_date;
  report.end_date = time_string();
  // This includes any usage interval that is still running.
  report.total_computation_time = usage.wall_total();
  report.start_to_end_time = double(end_ms - start_ms) / 1000;
  // The result is in milliseconds while start_to_end_time holds seconds: 90500 ms is returned as
  // 90500 and stored as 90.5.
  return double(end_ms - start_ms);
}

void ComputationTimer::to_text(std::string& text, const TimeReport& report, const CpuUsageTimer& usage) {
  text += "Start Date:            " + report.start_date + "\r\n";
  text += "End Date:              " + report.end_date + "\r\n";
  text += "\r\n";
  // The total comes from the usage timer passed in, not from report.total_computation_time.
  text += "Total Computation Time:    " + to_string_fixed(usage.wall_total(), 3) + " seconds\r\n";
  text += "Start-to-End Wall Time:    " + to_string_fixed(report.start_to_end_time, 3) + " seconds\r\n";
  text += "\r\n";
}

//------------------------------------------------------------------------------
// Rate timer

void RateTimer::print() const {
  if (message == nullptr) return;
  // The rate is count over the seconds since start; for example, 500 operations in 0.25 s gives
  // 2000.
  double rate = double(count) / WallClock::seconds(WallClock::now(), start);
  Console::println_double_unit16(message, rate, 6, ' ');
}

//------------------------------------------------------------------------------
// Dates and processor clock

s64_t system_time_ms() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Nanoseconds are truncated to whole milliseconds.
  return s64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string time_string() {
  time_t now = time(nullptr);
  tm local;
  char buffer[64] = {};
  // An empty string is returned when the local time or its text cannot be produced.
  if (localtime_r(&now, &local) == nullptr || asctime_r(&local, buffer) == nullptr) return std::string();
  std::string s(buffer);
  // asctime_r ends its text with a line feed; cutting at the first control character removes it.
  for (size_t i = 0; i < s.size(); i++) {
    if (static_cast<unsigned char>(s[i]) < 32) {
      s.resize(i);
      break;
    }
  }
  return s;
}

u64_t measure_tsc_frequency() {
  static std::once_flag measured;
  static u64_t hz = 0;
  // call_once runs the measurement once, even when several threads make the first call at the same
  // time; later calls return the stored value.
  std::call_once(measured, [] {
    cpu_set_t process_mask;
    CPU_ZERO(&process_mask);
    if (sched_getaffinity(getpid(), sizeof(process_mask), &process_mask) != 0) fail("Unable to set Affinity Mask.");
    int first = -1;
    for (int c = 0; c < CPU_SETSIZE; c++) {
      if (CPU_ISSET(c, &process_mask)) {
        first = c;
        break;
      }
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    // The calling thread is pinned to the lowest-numbered processor the process may use, so both
    // counter reads come from the same processor.
    if (first >= 0) CPU_SET(first, &one);
    if (first < 0 || pthread_setaffinity_np(pthread_self(), sizeof(one), &one) != 0) {
      fail("Unable to set Affinity Mask.");
    }

    // Counts ticks over at least 1/16 s of the wall clock.
    s64_t t0, t1;
    if (!read_monotonic(t0)) fail("Unable to measure clock speed.");
    u64_t c0 = __rdtsc();
    u64_t c1;
    do {
      if (!read_monotonic(t1)) fail("Unable to measure clock speed.");
      c1 = __rdtsc();
    } while (t1 - t0 < 1000000000 / 16);

    // The thread's affinity is set to the process mask read at the start.
    if (pthread_setaffinity_np(pthread_self(), sizeof(process_mask), &process_mask) != 0) {
      fail("Unable to set Affinity Mask.");
    }
    // Ticks per nanosecond scaled to seconds: 187500000 ticks over 62500000 ns gives 3000000000
    // Hz.
    hz = u64_t(double(c1 - c0) * 1e9 / double(t1 - t0));
  });
  return hz;
}

//------------------------------------------------------------------------------
// Console time texts

namespace Console {

upL_t print_fixed(double x, int decimals, char colour) { return print(to_string_fixed(x, decimals), colour); }

static void print_seconds_in(double x, char colour, bool hours_only) {
  set_colour(colour);
  std::string s = to_string_fixed(x, 3) + " seconds  ( ";
  double a = std::fabs(x);
  // The hours form is used for hours_only, or for magnitudes from 2 hours up to 2 days; minutes
  // are used below 2 hours and days from 2 days, so 9000 s prints "9000.000 seconds  ( 2.500 hours
  // )".
  if (hours_only || (a >= 7200 && a < 172800)) {
    s += to_string_fixed(x / 3600, 3) + " hours )";
  } else if (a < 7200) {
    s += to_string_fixed(x / 60, 3) + " minutes )";
  } else {
    s += to_string_fixed(x / 86400, 3) + " days )";
  }
  print(s, ' ');
  // After any colour other than ' ', the console colour goes back to 'w'.
  if (colour != ' ') set_colour('w');
}

void print_seconds(double x, char colour) { print_seconds_in(x, colour, false); }
void println_seconds(double x, char colour) {
  print_seconds(x, colour);
  newline();
}
void print_seconds_hours(double x, char colour) { print_seconds_in(x, colour, true); }
void println_seconds_hours(double x, char colour) {
  print_seconds_hours(x, colour);
  newline();
}

}  // namespace Console

void print_elapsed(const std::string& label, WallClock since) {
  // The elapsed time is taken before printing, so time spent on the console output is not counted.
  double x = WallClock::seconds(WallClock::now(), since);
  Console::newline();
  Console::print(label, 'G');
  Console::print(":  ");
  Console::println_seconds(x, 'Y');
}

}  // namespace kzp
