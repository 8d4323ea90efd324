/*
 * Builds the sanity block of a validation file as CR LF lines. timer_sanity_check compares the
 * wall clock, the time-stamp counter and the millisecond clock across the run's samples.
 * reference_clock_name names the clock behind the wall clock, first from its frequency and then
 * from the kernel's clock source. measure_rate times a body in batches to give the execution rates
 * of the time-stamp counter read and the processor-identification instruction. sanity_block calls
 * each of these in turn and adds the spot-check result and the recovered-error count.
 */
#include "bench/validation/sanity.h"
#include <algorithm>
#include <cmath>
#include <fstream>
#include "platform/system/cpu_features.h"
#include "platform/system/os_info.h"
#include "platform/text.h"

namespace tarnex {

using namespace kzp;

s64_t ecc_recovered_errors = 0;

namespace {

// What the rate measurements read, kept so that the reads cannot be dropped.
u64_t rate_sink = 0;

// Runs body in batches of 10,000 until 1/16 s has passed. It then divides all executions by the
// elapsed time, which is read again after the loop so that the last batch counts: 1,600,000
// executions in 0.0625 s give 25,600,000 per second. The sum goes to rate_sink so the calls have
// an observable result.
template <typename Body>
u64_t measure_rate(Body body) {
  const WallClock start = WallClock::now();
  u64_t count = 0, sum = 0;
  while (true) {
    for (int i = 0; i < 10000; i++) sum += body();
    count += 10000;
    if (WallClock::seconds(WallClock::now(), start) >= 0.0625) break;
  }
  rate_sink += sum;
  const double elapsed = WallClock::seconds(WallClock::now(), start);
  return (u64_t)((double)count / elapsed);
}

std::string line(const char* label, const std::string& value) { return std::string(label) + value + "\r\n"; }

}  // namespace

int timer_sanity_check(const std::vector<ClockSample>& samples, u64_t base_frequency, double wall_time,
                       s64_t counter_frequency) {
  if (samples.size() < 3 || counter_frequency <= 0) return -1;
  const ClockSample& s0 = samples[0];
  double best_ratio = 0, worst_gap = 0;
  for (size_t i = 1; i < samples.size(); i++) {
    const ClockSample& s = samples[i];
    const double w = (double)(s.counter - s0.counter) / (double)counter_frequency;
    // The added 1 keeps the divisor nonzero when the base frequency is unknown (0).
    const double t = (double)(s.tsc - s0.tsc) / ((double)base_frequency + 1);
    // Subtracting as unsigned 32-bit and reading the result as signed keeps the millisecond
    // difference right across a wrap of the counter, for spans up to about 24.8 days.
    const s32_t ms = (s32_t)((u32_t)s.clock_ms - (u32_t)s0.clock_ms);
    const double c = (double)ms / 1000;
    double lo = std::min(t, w), hi = std::max(t, w);
    // 2,073,600 s is 24 days; for longer runs the millisecond clock is left out of the range.
    if (wall_time < 2073600) {
      if (c < lo) lo = c;
      if (c > hi) hi = c;
    }
    // lo of 0 means a clock did not advance since the first sample, so no ratio can be formed.
    if (lo == 0) return -1;
    best_ratio = std::max(best_ratio, lo / hi);
    worst_gap = std::max(worst_gap, hi - lo);
  }
  // best_ratio is the best agreement over all samples. Example: at 100 s with the counter reading
  // 100.5 s, the gap of 0.5 fails the 0.1 s test. The ratio of 0.995 clears 0.99, so a run of 16 s
  // or more still passes.
  bool failed = worst_gap > 0.1;
  if (wall_time >= 16) failed = failed && best_ratio < 0.99;
  return failed ? 1 : 0;
}

std::string reference_clock_name(u64_t q, u64_t tsc_hz) {
  if (q == 14318180) return "HPET";
  if (q == 3579545) return "ACPI";
  if (q == 0) return std::string();
  const double x = (double)tsc_hz / (double)q;
  // Example: a 3,000,000,000 Hz counter against a 2,929,688 Hz wall clock gives a ratio near 1024,
  // which names the time-stamp counter.
  if (x > 1008 && x < 1040) return "TSC";
  return std::string();
}

std::string reference_clock_name() {
  const u64_t q = Environment::performance_frequency();
  // These two frequencies name their clock without the time-stamp counter's frequency, so that
  // frequency is not measured for them.
  if (q == 14318180 || q == 3579545) return reference_clock_name(q, 0);
  std::string name = reference_clock_name(q, measure_tsc_frequency());
  if (!name.empty()) return name;
  // The kernel's monotonic clock counts nanoseconds whatever drives it; the
  // kernel names the source.
  std::ifstream file("/sys/devices/system/clocksource/clocksource0/current_clocksource");
  std::string source;
  if (!(file >> source)) return std::string();
  if (source == "tsc") return "TSC";
  if (source == "hpet") return "HPET";
  if (source == "acpi_pm") return "ACPI";
  return std::string();
}

u64_t measure_tsc_read_rate() {
  return measure_rate([] { return Environment::read_tsc(); });
}

u64_t measure_cpuid_rate() {
  return measure_rate([] {
    u32_t regs[4];
    Environment::cpuid(regs, 1, 0);
    return (u64_t)regs[0] + regs[1] + regs[2] + regs[3];
  });
}

std::string sanity_block(s64_t spot_check, bool contiguous, const std::vector<ClockSample>& samples,
                         u64_t base_frequency, double wall_time) {
  std::string s;
  if (spot_check > 0)
    s += line("Spot Check:                ", "Good through " + to_string_commas_s(spot_check));
  else if (spot_check < 0)
    s += line("Spot Check:                ", "Mismatch at " + to_string_commas_s(-spot_check));
  else
    s += line("Spot Check:                ", "Not Available");
  std::string timer = "Disabled due to checkpoint restart";
  // The timer check runs only for a contiguous run; its -1 (too few samples, or a clock that stood
  // still) shows as Unable to Validate.
  if (contiguous) {
    const int verdict = timer_sanity_check(samples, base_frequency, wall_time, WallClock::frequency());
    timer = verdict == 0 ? "Passed" : verdict == 1 ? "Failed" : "Unable to Validate";
  }
  s += line("Timer Sanity Check:        ", timer);
  s += line("Frequency Sanity Check:    ", "Disabled in this version of tarnex");
  s += line("Reference Clock:           ", reference_clock_name());
  s += line("Reference Clock 0:         ", to_string_commas(Environment::performance_frequency()));
  s += line("Reference Clock 1:         ", to_string_commas(measure_tsc_read_rate()));
  s += line("Reference Clock 2:         ", to_string_commas(measure_cpuid_rate()));
  s += line("Is Contiguous:             ", contiguous ? "Yes" : "No");
  s += line("ECC Recovered Errors:      ", to_string_commas_s(ecc_recovered_errors));
  return s;
}

}  // namespace tarnex
