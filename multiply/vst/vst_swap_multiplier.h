// "VST" over swap files: the out-of-core VST transform as the SwapMultiplier of
// each word size, the first row of the swap registries. The squares and
// products are the shared ones (swap_multiplier.h); the half-length products
// run through the swap CRT driver on a transform of half the length.
#pragma once
#include "multiply/swap_engine_multiplier.h"
#include "multiply/vst/vst_swap_transform.h"
#include "multiply/vst/vst_transform.h"

namespace kzp {

// What the VST swap multipliers add to the shared body.
struct VST_SwapEngine {
  using Swap = VST_SwapTransform;
  using Ram = VST_Transform;
  static constexpr const char* CODE = "VST";
  static constexpr const char* NAME = "VST Algorithm";

  static u64_t limit_bits() { return VST_LIMIT_BITS; }
  static void reserve_table(LookupTableSet& set, u64_t bits) { VST_reserve_table(set, bits); }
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
using VST_SwapMultiplier = SwapEngineMultiplier<W, VST_SwapEngine>;
using VST_SwapMultiplier32 = VST_SwapMultiplier<u32_t>;
using VST_SwapMultiplier64 = VST_SwapMultiplier<u64_t>;

extern template class SwapEngineMultiplier<u32_t, VST_SwapEngine>;
extern template class SwapEngineMultiplier<u64_t, VST_SwapEngine>;

// The VST table storage of a built set, or the global storage (sizes only)
// when it has none.
void* vst_table_storage(const LookupTables* tables);

}  // namespace kzp
