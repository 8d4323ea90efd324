// "NTT64": the 64-bit NTT as an in-memory Multiplier for each word size. Products
// up to N64_LIMIT_BITS bits; the transform length comes from the tuning vectors.
#pragma once
#include "multiply/engine_multiplier.h"
#include "multiply/ntt64/n64_transform.h"

namespace kzp {

// The N64 member of a lookup-table set.
using N64_TableSlot = TableSlot<N64_LookupTable>;

// The half-length parameters of a CRT product of bits bits: the first entry (the
// primary vector first) that reaches bits and whose half length (k - 1) still
// has 4 row levels, halved. False past the last entry.
bool N64_crt_parameters(NTT_Parameters& half, u64_t bits);

// What the N64 multipliers add to the shared body.
struct N64_Engine : SlotEngine<N64_Transform, N64_TableSlot, TABLE_N64, N64_global_table_storage, N64_LIMIT_BITS,
                               TwoListSizes<&n64_tuning_vectors[0], &n64_tuning_vectors[1], N64_get_memory,
                                            N64_get_memory_crt, N64_crt_parameters>> {
  static constexpr const char* CODE = "N64";
  static constexpr const char* NAME = "64-bit NTT";
};

// Configures the set's N64 table for products of bits bits when it serves less.
inline void N64_reserve_table(LookupTableSet& set, u64_t bits) { N64_Engine::reserve_table(set, bits); }

template <typename W>
using N64_Multiplier = EngineMultiplier<W, N64_Engine>;
using N64_Multiplier32 = N64_Multiplier<u32_t>;
using N64_Multiplier64 = N64_Multiplier<u64_t>;

}  // namespace kzp
