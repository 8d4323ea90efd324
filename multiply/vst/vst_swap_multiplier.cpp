// The VST swap multipliers: sizes, transforms and the half-length products.
#include "multiply/vst/vst_swap_multiplier.h"
#include "multiply/vst/vst_multiplier.h"

namespace kzp {

// Both tuning lists update the same disk and memory figures, the secondary list first and then the
// primary.
void VST_SwapEngine::get_memory(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks) {
  VST_swap_get_memory(disk, memory, bits, min_io, tasks, VST_tuning_secondary);
  VST_swap_get_memory(disk, memory, bits, min_io, tasks, VST_tuning_primary);
}

// The same for the half-length products run through the CRT driver.
void VST_SwapEngine::get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks) {
  VST_swap_get_memory_crt(disk, memory, bits, min_io, tasks, VST_tuning_secondary);
  VST_swap_get_memory_crt(disk, memory, bits, min_io, tasks, VST_tuning_primary);
}

// Explicit instantiations for 32-bit and 64-bit operand words.
template class SwapEngineMultiplier<u32_t, VST_SwapEngine>;
template class SwapEngineMultiplier<u64_t, VST_SwapEngine>;

}  // namespace kzp
