// "NTT64" over swap files: the out-of-core 64-bit NTT as the SwapMultiplier of
// each word size, the last row of both swap registries. The squares and
// products are the shared ones (swap_multiplier.h); the half-length products
// run through the swap CRT driver on a transform of half the length.
#pragma once
#include "multiply/ntt64/n64_swap_transform.h"
#include "multiply/ntt64/n64_multiplier.h"
#include "multiply/ntt64/n64_transform.h"
#include "multiply/swap_engine_multiplier.h"

namespace kzp {

// What the N64 swap multipliers add to the shared body.
struct N64_SwapEngine : N64_Engine, TableSwapTransforms<N64_SwapTransform, N64_Engine::storage> {
  static void get_memory(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks);
  static void get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks);
  static SwapFitNeed get_fit_memory(u64_t bits, u64_t memory, upL_t min_io, upL_t tasks) {
    return N64_swap_fit_memory(bits, memory, min_io, tasks);
  }
  static NTT_Parameters swap_half(u64_t bits) { return ram_half(bits); }
};

template <typename W>
using N64_SwapMultiplier = SwapEngineMultiplier<W, N64_SwapEngine>;
using N64_SwapMultiplier32 = N64_SwapMultiplier<u32_t>;
using N64_SwapMultiplier64 = N64_SwapMultiplier<u64_t>;

}  // namespace kzp
