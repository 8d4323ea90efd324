// "VST": the VST transform as an in-memory Multiplier for each word size.
// Products up to VST_LIMIT_BITS bits; the transform length comes from the tuning
// vectors. The swap forms come with the out-of-core transform.
#pragma once
#include "multiply/engine_multiplier.h"
#include "multiply/vst/vst_transform.h"

namespace kzp {

// What the VST multipliers add to the shared body.
struct VST_Engine : SlotEngine<VST_Transform, VST_TableSlot, TABLE_VST, VST_global_table_storage, VST_LIMIT_BITS,
                               TwoListSizes<&VST_tuning_primary, &VST_tuning_secondary, VST_get_memory,
                                            VST_get_memory_crt, VST_crt_parameters>> {
  static constexpr const char* CODE = "VST";
  static constexpr const char* NAME = "VST Algorithm";
};

// Configures the set's VST table for products of bits bits when it serves less.
inline void VST_reserve_table(LookupTableSet& set, u64_t bits) { VST_Engine::reserve_table(set, bits); }

template <typename W>
using VST_Multiplier = EngineMultiplier<W, VST_Engine>;
using VST_Multiplier32 = VST_Multiplier<u32_t>;
using VST_Multiplier64 = VST_Multiplier<u64_t>;

// Prints the build-information line of the VST kernel set.
void VST_print_kernel_label();

}  // namespace kzp
