// The N32 multipliers: sizing, transforms, tables and the half-length products.
#include "multiply/ntt32/n32_multiplier.h"
#include <algorithm>
#include "multiply/ntt_tuning.h"
#include "platform/exceptions.h"
#include "platform/lookup_storage.h"
#include "platform/mul_context.h"

namespace kzp {

void N32_TableSlot::configure(u64_t bits) {
  configured = bits;
  table.configure(bits);
  header_bytes = table.storage_bytes;
  data_bytes = table.table_bytes;
}

void N32_TableSlot::build(void* header, void* data) const { table.build((N32_TableEntry*)header, (char*)data); }

void* N32_table_storage(const LookupTables* tables) {
  if (tables != nullptr && tables->tables[TABLE_N32] != nullptr) return tables->tables[TABLE_N32];
  return N32_global_table_storage();
}

void N32_reserve_table(LookupTableSet& set, u64_t bits) {
  Multiplier::reserve_own_table<N32_TableSlot>(set, TABLE_N32, bits);
}

u64_t N32_Engine::memory(u64_t bits, upL_t tasks) {
  return std::max(N32_get_memory(N32_tuning_secondary, bits, tasks), N32_get_memory(N32_tuning_primary, bits, tasks));
}

u64_t N32_Engine::memory_crt(u64_t bits, upL_t tasks) {
  return std::max(N32_get_memory_crt(N32_tuning_secondary, bits, tasks),
                  N32_get_memory_crt(N32_tuning_primary, bits, tasks));
}

NTT_Parameters N32_Engine::ram_half(u64_t bits) {
  NTT_Parameters half;
  if (!N32_crt_parameters(half, bits)) ntt_no_parameters();
  return half;
}

template class EngineMultiplier<u32_t, N32_Engine>;
template class EngineMultiplier<u64_t, N32_Engine>;

}  // namespace kzp
