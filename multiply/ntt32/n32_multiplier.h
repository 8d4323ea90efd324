// "NTT32": the 32-bit NTT as an in-memory Multiplier for each word size, name
// "N32", long name "32-bit NTT", products up to N32_LIMIT_BITS bits. In no
// default row of the registries: the stress tester and the benchmarks reach it
// by its code.
#pragma once
#include "multiply/engine_multiplier.h"
#include "multiply/ntt32/n32_transform.h"

namespace kzp {

// The N32 member of a lookup-table set.
using N32_TableSlot = TableSlot<N32_LookupTable>;

// What the N32 multipliers add to the shared body. Transforms over the global
// storage (no tables built) are refused by the products.
struct N32_Engine : SlotEngine<N32_Transform, N32_TableSlot, TABLE_N32, N32_global_table_storage, N32_LIMIT_BITS,
                               TwoListSizes<&N32_tuning_primary, &N32_tuning_secondary, N32_get_memory,
                                            N32_get_memory_crt, N32_crt_parameters>> {
  static constexpr const char* CODE = "N32";
  static constexpr const char* NAME = "32-bit NTT";
};

// Configures the set's N32 table for products of bits bits when it serves less.
inline void N32_reserve_table(LookupTableSet& set, u64_t bits) { N32_Engine::reserve_table(set, bits); }

template <typename W>
using N32_Multiplier = EngineMultiplier<W, N32_Engine>;
using N32_Multiplier32 = N32_Multiplier<u32_t>;
using N32_Multiplier64 = N32_Multiplier<u64_t>;

}  // namespace kzp
