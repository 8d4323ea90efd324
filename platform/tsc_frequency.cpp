// Measures the time-stamp counter against the monotonic clock.
#include "platform/tsc_frequency.h"
#include <sched.h>
#include <unistd.h>
#include "platform/errors.h"
#include "platform/os_info.h"

namespace kzp {

namespace {

// Pins the calling thread to the lowest processor of the process's affinity mask, times the
// time-stamp counter against the monotonic counter, then restores the mask; any failure ends the
// program.
u64_t measure_once() {
  cpu_set_t process;
  CPU_ZERO(&process);
  int lowest = -1;
  if (sched_getaffinity(getpid(), sizeof(process), &process) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
      if (CPU_ISSET(cpu, &process)) {
        lowest = cpu;
        break;
      }
    }
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  if (lowest >= 0) CPU_SET(lowest, &one);
  // The counters of different processors need not agree: read on one only.
  if (lowest < 0 || sched_setaffinity(0, sizeof(one), &one) != 0) {
    print_error("Unable to set Affinity Mask.");
    exit_with_pause(1);
  }

  u64_t frequency = Environment::performance_frequency();
  if (frequency == 0) {
    print_error("Unable to measure clock speed.");
    exit_with_pause(1);
  }
  // One sixteenth of a second of monotonic ticks: 1,000,000,000 ticks per second gives a
  // 62,500,000-tick span.
  u64_t span = frequency / 16;
  u64_t c0 = Environment::performance_counter();
  u64_t t0 = Environment::read_tsc();
  u64_t c1, t1;
  do {
    c1 = Environment::performance_counter();
    t1 = Environment::read_tsc();
  } while (c1 - c0 < span);

  sched_setaffinity(0, sizeof(process), &process);
  // TSC ticks scaled to one second: 187,500,000 TSC ticks over 62,500,000 counter ticks at 10^9
  // per second gives 3,000,000,000.
  return (u64_t)((double)(t1 - t0) * (double)frequency / (double)(c1 - c0));
}

}  // namespace

u64_t measure_tsc_frequency() {
  static const u64_t frequency = measure_once();
  return frequency;
}

}  // namespace kzp
