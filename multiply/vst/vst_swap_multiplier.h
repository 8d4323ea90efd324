// "VST" over swap files: the out-of-core VST transform as the SwapMultiplier of
// each word size, the first row of the swap registries. The squares and
// products are the shared ones (swap_multiplier.h); the half-length products
// run through the swap CRT driver on a transform of half the length.
#pragma once
#include "multiply/swap_engine_multiplier.h"
#include "multiply/vst/vst_swap_transform.h"
#include "multiply/vst/vst_multiplier.h"
#include "multiply/vst/vst_transform.h"

namespace kzp {

// What the VST swap multipliers add to the shared body.
struct VST_SwapEngine : VST_Engine, TableSwapTransforms<VST_SwapTransform, VST_Engine::storage> {
  static void get_memory(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks);
  static void get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks);
  static SwapFitNeed get_fit_memory(u64_t bits, u64_t memory, upL_t min_io, upL_t tasks) {
    return VST_swap_fit_memory(bits, memory, min_io, tasks);
  }
  static NTT_Parameters swap_half(u64_t bits) { return ram_half(bits); }
};

template <typename W>
using VST_SwapMultiplier = SwapEngineMultiplier<W, VST_SwapEngine>;
using VST_SwapMultiplier32 = VST_SwapMultiplier<u32_t>;
using VST_SwapMultiplier64 = VST_SwapMultiplier<u64_t>;

}  // namespace kzp
