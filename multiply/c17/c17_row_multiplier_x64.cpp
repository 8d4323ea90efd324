/*
 * Instantiates EngineMultiplier over the row engine for u32_t and u64_t.
 */
#include "multiply/c17/c17_row_multiplier.h"

namespace kzp {

template class EngineMultiplier<u32_t, C17_RowEngine>;
template class EngineMultiplier<u64_t, C17_RowEngine>;

}  // namespace kzp
