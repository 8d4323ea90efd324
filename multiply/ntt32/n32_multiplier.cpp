// The N32 multipliers: sizing, transforms, tables and the half-length products.
#include "multiply/ntt32/n32_multiplier.h"
#include <algorithm>
#include "multiply/ntt_tuning.h"
#include "platform/exceptions.h"
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"

namespace kzp {

void N32_TableSlot::configure(u64_t bits) {
  configured = bits;
  table.configure(bits);
  header_bytes = table.storage_bytes;
  data_bytes = table.table_bytes;
}

void N32_TableSlot::build(void* header, void* data) const { table.build((N32_TableEntry*)header, (char*)data); }

template class EngineMultiplier<u32_t, N32_Engine>;
template class EngineMultiplier<u64_t, N32_Engine>;

}  // namespace kzp
