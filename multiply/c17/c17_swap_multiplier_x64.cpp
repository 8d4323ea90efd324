/*
 * Instantiates once the two swap multipliers, u32_t and u64_t, that the header declares extern.
 */
#include "multiply/c17/c17_swap_multiplier.h"

namespace kzp {

template class SwapEngineMultiplier<u32_t, C17_SwapEngine<C17_SetEntries>>;
template class SwapEngineMultiplier<u64_t, C17_SwapEngine<C17_SetEntries>>;

}  // namespace kzp
