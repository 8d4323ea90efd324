// "NTT64" over swap files: the out-of-core 64-bit NTT as the SwapMultiplier of
// each word size, the last row of both swap registries. The squares and
// products are the shared ones (swap_multiplier.h); the half-length products
// run through the swap CRT driver on a transform of half the length.
#pragma once
#include "multiply/ntt64/n64_swap_transform.h"
#include "multiply/ntt64/n64_transform.h"
#include "multiply/swap_engine_multiplier.h"

namespace kzp {

// What the N64 swap multipliers add to the shared body.
struct N64_SwapEngine {
  using Swap = N64_SwapTransform;
  using Ram = N64_Transform;
  static constexpr const char* CODE = "N64";
  static constexpr const char* NAME = "64-bit NTT";

  static u64_t limit_bits() { return N64_LIMIT_BITS; }
  static void reserve_table(LookupTableSet& set, u64_t bits);
  static void get_memory(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks);
  static void get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks);
  static NTT_Parameters swap_half(u64_t bits);
  static NTT_Parameters ram_half(u64_t bits) { return swap_half(bits); }
  static Swap* swap(Place<Swap> place, u64_t bits, u64_t memory, upL_t min_io, upL_t tasks);
  static Swap* swap(Place<Swap> place, const LookupTables* tables, u64_t bits, u64_t memory, upL_t min_io,
                    BasicParallelizer* framework, upL_t tasks);
  static Swap* swap(Place<Swap> place, const SwapMulContext& ctx, const NTT_Parameters& half);
  static void check_tables(const SwapMulContext& ctx, const Swap& t);
  static Ram* ram(Place<Ram> place, u64_t bits, upL_t tasks);
  static Ram* ram(Place<Ram> place, const MulContext& ctx, u64_t bits);
  static Ram* ram(Place<Ram> place, const MulContext& ctx, const NTT_Parameters& half);
};

template <typename W>
using N64_SwapMultiplier = SwapEngineMultiplier<W, N64_SwapEngine>;
using N64_SwapMultiplier32 = N64_SwapMultiplier<u32_t>;
using N64_SwapMultiplier64 = N64_SwapMultiplier<u64_t>;

extern template class SwapEngineMultiplier<u32_t, N64_SwapEngine>;
extern template class SwapEngineMultiplier<u64_t, N64_SwapEngine>;

}  // namespace kzp
