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

u64_t VST_Engine::memory(u64_t bits, upL_t tasks) {
  return std::max(VST_get_memory(VST_tuning_secondary, bits, tasks), VST_get_memory(VST_tuning_primary, bits, tasks));
}

u64_t VST_Engine::memory_crt(u64_t bits, upL_t tasks) {
  return std::max(VST_get_memory_crt(VST_tuning_secondary, bits, tasks),
                  VST_get_memory_crt(VST_tuning_primary, bits, tasks));
}

NTT_Parameters VST_Engine::ram_half(u64_t bits) {
  NTT_Parameters half;
  if (!VST_crt_parameters(half, bits)) ntt_no_parameters();
  return half;
}

template class EngineMultiplier<u32_t, VST_Engine>;
template class EngineMultiplier<u64_t, VST_Engine>;

void VST_print_kernel_label() { Console::println_labelled("VST\t", vst_kernels().name, 'P'); }

}  // namespace kzp
