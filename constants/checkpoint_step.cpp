/*
 * Forwards the swap-float checkpoint step to keep_float, passing the frame, descriptor, number and
 * object through unchanged.
 */
#include "constants/checkpoint_step.h"

#include "series/swap_steps.h"

namespace tarnex {

kzp::Checkpointing::Checkpointable* process_SwapFloatO(kzp::StackFrame& frame, kzp::SwapDescriptor& descriptor,
                                                       kzp::u64_t number, kzp::SwapFloatO* object) {
  return keep_float(frame, descriptor, number, object);
}

}  // namespace tarnex
