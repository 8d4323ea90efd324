#include "constants/checkpoint_step.h"

#include <memory>

namespace tarnex {

kzp::Checkpointing::Checkpointable* process_SwapFloatO(kzp::StackFrame& frame, kzp::SwapDescriptor& descriptor,
                                                       kzp::u64_t number, kzp::SwapFloatO* object) {
  if (object != nullptr) return frame.process_checkpointable(descriptor, number, object);
  return frame.process_checkpointable(descriptor, number, std::make_unique<kzp::SwapFloatO>());
}

}  // namespace tarnex
