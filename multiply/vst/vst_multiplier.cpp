#include "multiply/vst/vst_multiplier.h"
#include <algorithm>
#include "multiply/vst/vst_kernels.h"
#include "platform/console.h"
#include "platform/lookup_storage.h"
#include "platform/mul_context.h"

namespace kzp {

void* vst_table_storage(const LookupTables* tables) {
  if (tables != nullptr && tables->tables[TABLE_VST] != nullptr) return tables->tables[TABLE_VST];
  return VST_global_table_storage();
}

template class EngineMultiplier<u32_t, VST_Engine>;
template class EngineMultiplier<u64_t, VST_Engine>;

void VST_print_kernel_label() { Console::println_labelled("VST\t", vst_kernels().name, 'P'); }

}  // namespace kzp
