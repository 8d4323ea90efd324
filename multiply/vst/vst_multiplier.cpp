#include "multiply/vst/vst_multiplier.h"
#include <algorithm>
#include "multiply/vst/vst_kernels.h"
#include "platform/console/console.h"
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"

namespace kzp {

template class EngineMultiplier<u32_t, VST_Engine>;
template class EngineMultiplier<u64_t, VST_Engine>;

// The vector kernels show in purple, the portable ones in white.
void VST_print_kernel_label() {
  const VST_Kernels& k = vst_kernels();
  const bool portable = &k == &vst_kernels_portable() || &k == &vst_kernels_scaled();
  Console::println_labelled("VST\t", k.name, portable ? 'w' : 'P');
}

}  // namespace kzp
