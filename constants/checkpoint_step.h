// The checkpoint step that carries a swap float from one step of a swap-mode
// computation to the next: running, the float the previous step made is
// recorded again; replaying after a restart, a fresh float is filled from the
// checkpoint. Either way the caller uses the returned object from then on.
#pragma once
#include "numbers/swap_float.h"
#include "storage/checkpoint/checkpointable.h"

namespace tarnex {

// object: the float of the previous step, or null when the frame replays.
kzp::Checkpointing::Checkpointable* process_SwapFloatO(kzp::StackFrame& frame, kzp::SwapDescriptor& descriptor,
                                                       kzp::u64_t number, kzp::SwapFloatO* object);

}  // namespace tarnex
