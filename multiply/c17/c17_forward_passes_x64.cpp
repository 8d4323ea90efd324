#include "multiply/c17/c17_forward_passes.h"

#include <algorithm>

#include "platform/errors.h"

namespace kzp {

void C17_forward_split(const C17_TableKernels& K, const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                       C17_TwiddleRecord* twiddles) {
  if (a <= entry->depth_a) return K.forward_in_table(entry, a, scratch, block);
  if (a < 4) assertion_failure("Invalid Function Parameters:   ", "", "");
  // b outer levels down g columns of 2^b rows, g rows apart; then the 2^b
  // sub-blocks of g contiguous rows, which no longer meet.
  const u32_t b = std::min(entry->depth_b, a - 2);
  const u64_t g = (u64_t)1 << (a - b), row = 4 * entry->packed_stride;
  C17_TwiddleState state;
  C17_twiddles_fwd(state, twiddles, *entry, a, b, 0);
  for (u64_t i = 0; i < g; i++) K.fwd_block(entry, b, scratch, block + i * row, g, &state);
  for (u64_t j = 0; j < ((u64_t)1 << b); j++) C17_forward_split(K, entry, a - b, scratch, block + j * g * row, twiddles);
}

void C17_forward_split(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                       C17_TwiddleRecord* twiddles) {
  C17_forward_split(c17_table_kernels(), entry, a, scratch, block, twiddles);
}

}  // namespace kzp
