// Clocks, timers and time reports.
//
// The wall clock is a monotonic tick counter with a known frequency; the CPU
// clock pairs a wall reading with the user and kernel time of the whole
// process. A CpuUsageTimer sums both over the intervals a computation runs.
#pragma once
#include <string>
#include <vector>
#include "platform/types.h"

namespace kzp {

//------------------------------------------------------------------------------
// Wall clock

// One reading of the monotonic counter: ticks with no particular epoch, only
// ever subtracted from another reading.
struct WallClock {
  s64_t ticks = 0;

  static WallClock now();
  // Ticks per second.
  static s64_t frequency();
  // (later - earlier) in seconds.
  static double seconds(WallClock later, WallClock earlier);
};

//------------------------------------------------------------------------------
// CPU clock

// Seconds of wall, user and kernel time: a difference of two samples or a sum
// of such differences.
struct CpuTimes {
  double wall = 0;
  double user = 0;
  double kernel = 0;
};

// A wall reading and the process's user and kernel seconds, read in that order.
struct CpuClock {
  WallClock wall;
  double user = 0;
  double kernel = 0;

  static CpuClock sample();
  static CpuTimes elapsed(const CpuClock& since);
  static CpuTimes diff(const CpuClock& later, const CpuClock& earlier);
  static void add(CpuTimes& accumulator, const CpuTimes& increment);
  static void zero(CpuTimes& times);
};

//------------------------------------------------------------------------------
// CPU usage of a computation

class CpuUsageTimer {
 public:
  CpuClock start_sample;  // start of the running interval
  double total_wall = 0;
  double total_user = 0;
  double total_kernel = 0;
  bool running = false;

  // Starting a running timer keeps its first start; stopping a stopped one
  // does nothing.
  void start();
  void stop();
  // The totals including the running interval; the timer is not changed.
  CpuTimes totals() const;
  double wall_total() const;

  // "CPU Utilization" and "Multi-core Efficiency" over the live totals.
  void print() const;
  std::string to_text() const;
  // The same reports for given times and processor count (0 counts as 1).
  static void print(const CpuTimes& times, upL_t processors);
  static std::string to_text(const CpuTimes& times, upL_t processors);

  // The three totals as key/value lines of a checkpoint, bit exact.
  void write_config(std::string& text) const;
  // Reads them back (wall, user, kernel); running and the start stay as they are.
  void read_config(const char*& cursor);
};

//------------------------------------------------------------------------------
// Start and end record of a computation

struct ClockSample {
  s64_t counter = 0;   // wall-clock ticks
  u64_t tsc = 0;       // time-stamp counter
  s32_t clock_ms = 0;  // ms of wall time since the process started, or -1

  static ClockSample take();
};

struct TimeReport {
  std::string start_date;
  std::string end_date;
  double total_computation_time = 0;  // seconds the computation ran
  double start_to_end_time = 0;       // seconds from the first start to the end
};

// The timing fields of a computation. The run code fills the start side and
// runs `usage` around the computation itself.
struct ComputationTimer {
  s64_t start_ms = 0;  // system time, ms since 1970-01-01
  s64_t end_ms = 0;
  std::string start_date;
  CpuUsageTimer usage;
  std::vector<ClockSample> samples;
  TimeReport report;

  // Takes the end sample and fills the report; returns end_ms - start_ms.
  double finish();
  // Appends the time block of the validation file.
  static void to_text(std::string& text, const TimeReport& report, const CpuUsageTimer& usage);
};

//------------------------------------------------------------------------------
// Rate of a repeated operation

struct RateTimer {
  const char* message = nullptr;  // unit of the rate; nothing is printed without it
  u64_t count = 0;
  double limit = 0;  // time limit in seconds, read by the owner only
  WallClock start;

  // The rate per second padded to 16 columns, then the message.
  void print() const;
};

//------------------------------------------------------------------------------
// Dates and processor clock

// System time in milliseconds since 1970-01-01.
s64_t system_time_ms();
// The local date and time as "Sun Dec 13 08:26:19 2026".
std::string time_string();
// Time-stamp-counter ticks per second, measured on the first call.
u64_t measure_tsc_frequency();

//------------------------------------------------------------------------------
// Console time texts

namespace Console {
upL_t print_fixed(double x, int decimals, char colour = ' ');
// "90.000 seconds  ( 1.500 minutes )", in hours from 2 hours, in days from 2 days.
void print_seconds(double x, char colour = ' ');
void println_seconds(double x, char colour = ' ');
// Always the hours form.
void print_seconds_hours(double x, char colour = ' ');
void println_seconds_hours(double x, char colour = ' ');
}  // namespace Console

// A newline, the label in green, ":  " and the seconds since the reading.
void print_elapsed(const std::string& label, WallClock since);

}  // namespace kzp
