// The measured clock of the time-stamp counter.
#pragma once
#include "platform/types.h"

namespace kzp {

// Ticks of the time-stamp counter per second: measured on the first call
// (on one processor, over at least 1/16 s) and cached for the rest of the run.
u64_t measure_tsc_frequency();

}  // namespace kzp
