// The sanity block of a validation file: three clocks compared over the run,
// the clock behind the wall clock, and how fast the time-stamp counter and
// the processor-identification instruction can be executed.
#pragma once
#include <string>
#include <vector>
#include "platform/system/clocks.h"
#include "platform/types.h"

namespace tarnex {

// Over the run's clock samples (start, decimal output, end), against the first
// sample: wall clock, time-stamp counter at the base frequency, and the
// process clock (for runs shorter than 24 days). -1: unable to validate
// (fewer than 3 samples, or a clock that did not advance); 1: failed (the
// clocks disagree by more than 0.1 s, and for runs of 16 s or more also by
// more than 1 %); 0: passed.
int timer_sanity_check(const std::vector<kzp::ClockSample>& samples, kzp::u64_t base_frequency, double wall_time,
                       kzp::s64_t counter_frequency);

// "HPET", "ACPI" or "TSC" by the frequency of the wall clock (q) against the
// time-stamp counter's (tsc_hz); the empty text when neither tells.
std::string reference_clock_name(kzp::u64_t q, kzp::u64_t tsc_hz);
// The same for this machine; when the frequencies do not tell, the name of
// the kernel's clock source (read from clocksource_file) decides.
std::string reference_clock_name();

// Executions per second, measured over about 1/16 second.
kzp::u64_t measure_tsc_read_rate();
kzp::u64_t measure_cpuid_rate();

// Recovered memory errors: nothing in this program counts any.
extern kzp::s64_t ecc_recovered_errors;

// The nine lines of the sanity block. spot_check as spot_check() answered;
// contiguous false for a run resumed from a checkpoint.
std::string sanity_block(kzp::s64_t spot_check, bool contiguous, const std::vector<kzp::ClockSample>& samples,
                         kzp::u64_t base_frequency, double wall_time);

}  // namespace tarnex
