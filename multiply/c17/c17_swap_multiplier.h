// "C17" over swap files (vesk only): the out-of-core 48-bit NTT as the
// SwapMultiplier of each word size. No registry row names it; it is reached
// by its code. The squares and products are the shared ones
// (swap_multiplier.h); the half-length products run through the swap CRT
// driver on a transform of half the length.
#pragma once
#include "multiply/c17/c17_multiplier.h"
#include "multiply/c17/c17_swap_transform.h"
#include "multiply/swap_engine_multiplier.h"

namespace kzp {

// What the C17 swap multipliers add to the shared body; the transforms take the
// entries as the in-memory ones do.
struct C17_SwapEngine : C17_Engine {
  using Swap = C17_SwapTransform;

  static void get_memory(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks) {
    C17_swap_get_memory(disk, memory, bits, min_io, tasks);
  }
  static void get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks) {
    C17_swap_get_memory_crt(disk, memory, bits, min_io, tasks);
  }
  static NTT_Parameters swap_half(u64_t bits);
  static Swap* swap(Place<Swap> place, u64_t bits, u64_t memory, upL_t min_io, upL_t tasks);
  static Swap* swap(Place<Swap> place, const LookupTables* tables, u64_t bits, u64_t memory, upL_t min_io,
                    BasicParallelizer* framework, upL_t tasks);
  static Swap* swap(Place<Swap> place, const SwapMulContext& ctx, const NTT_Parameters& half);
  static void check_tables(const SwapMulContext&, const Swap&) {}  // the entries were checked
};

template <typename W>
using C17_SwapMultiplier = SwapEngineMultiplier<W, C17_SwapEngine>;
using C17_SwapMultiplier32 = C17_SwapMultiplier<u32_t>;
using C17_SwapMultiplier64 = C17_SwapMultiplier<u64_t>;

}  // namespace kzp
