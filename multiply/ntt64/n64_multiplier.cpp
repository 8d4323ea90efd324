// The N64 multipliers: sizing, transforms, tables and the half-length products.
#include "multiply/ntt64/n64_multiplier.h"
#include <algorithm>
#include "multiply/ntt_tuning.h"
#include "platform/exceptions.h"
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"

namespace kzp {

namespace {

// The half-length transform of an entry has at least 4 row levels.
bool has_half(const NTT_TuningEntry& e) { return (s32_t)e.k - 1 >= (s32_t)n64_row_shift(e.m) + 4; }

}  // namespace

// Entries without a half length are passed over, the same ones the CRT memory
// estimate passes over, so the estimate covers the transform chosen.
bool N64_crt_parameters(NTT_Parameters& p, u64_t bits) {
  for (const NTT_TuningList* v : {&N64_tuning_primary, &N64_tuning_secondary}) {
    for (upL_t i = 0; i < v->count; i++) {
      const NTT_TuningEntry& e = v->entries[i];
      const u64_t cap = n64_capacity(e.f, e.m, e.k);
      if (cap >= bits && has_half(e)) {
        p = {e.f, e.m, e.k - 1, cap / 2};
        return true;
      }
    }
  }
  return false;
}

template class EngineMultiplier<u32_t, N64_Engine>;
template class EngineMultiplier<u64_t, N64_Engine>;

}  // namespace kzp
