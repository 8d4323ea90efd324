// The N32 multipliers: sizing, transforms, tables and the half-length products.
#include "multiply/ntt32/n32_multiplier.h"
#include <algorithm>
#include "multiply/ntt_tuning.h"
#include "platform/exceptions.h"
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"

namespace kzp {

template class EngineMultiplier<u32_t, N32_Engine>;
template class EngineMultiplier<u64_t, N32_Engine>;

}  // namespace kzp
