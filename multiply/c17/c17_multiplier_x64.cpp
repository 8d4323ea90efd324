/*
 * Instantiates the C17 multiplier for both 32-bit and 64-bit words here.
 */
#include "multiply/c17/c17_multiplier.h"

namespace kzp {

template class EngineMultiplier<u32_t, C17_Engine>;
template class EngineMultiplier<u64_t, C17_Engine>;

}  // namespace kzp
