// The N64 swap multipliers: sizes, transforms and the half-length products.
#include "multiply/ntt64/n64_swap_multiplier.h"
#include "multiply/ntt64/n64_multiplier.h"

namespace kzp {

// Both tunings are queried in turn through the same disk and memory references, the secondary one
// first and the primary one last.
void N64_SwapEngine::get_memory(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks) {
  N64_swap_get_memory(disk, memory, bits, min_io, tasks, N64_tuning_secondary);
  N64_swap_get_memory(disk, memory, bits, min_io, tasks, N64_tuning_primary);
}

// Same two-tuning order as get_memory, here for the half-length products through the CRT path.
void N64_SwapEngine::get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks) {
  N64_swap_get_memory_crt(disk, memory, bits, min_io, tasks, N64_tuning_secondary);
  N64_swap_get_memory_crt(disk, memory, bits, min_io, tasks, N64_tuning_primary);
}

// Explicit instantiations for 32- and 64-bit words, the types behind N64_SwapMultiplier32 and
// N64_SwapMultiplier64.
template class SwapEngineMultiplier<u32_t, N64_SwapEngine>;
template class SwapEngineMultiplier<u64_t, N64_SwapEngine>;

}  // namespace kzp
