#include "multiply/c17/c17_inverse_passes.h"

#include <algorithm>

#include "platform/errors.h"

namespace kzp {

void C17_inverse_split(const C17_TableKernels& K, const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                       const u64_t* block_b, C17_TwiddleRecord* twiddles) {
  if (a <= entry->depth_a) {
    if (block_b == nullptr) return K.inverse_fsqr_in_table(entry, a, scratch, block);
    return K.inverse_fmul_in_table(entry, a, scratch, block, block_b);
  }
  if (a < 4) assertion_failure("Invalid Function Parameters:   ", "", "");
  // The sub-blocks of g contiguous rows first, then the last b levels down
  // the g columns of 2^b rows, g rows apart.
  const u32_t b = std::min(entry->depth_b, a - 2);
  const u64_t g = (u64_t)1 << (a - b), row = 4 * entry->packed_stride;
  for (u64_t j = 0; j < ((u64_t)1 << b); j++)
    C17_inverse_split(K, entry, a - b, scratch, block + j * g * row, block_b ? block_b + j * g * row : nullptr,
                      twiddles);
  C17_TwiddleState state;
  C17_twiddles_inv(state, twiddles, *entry, a, b, 0);
  for (u64_t i = 0; i < g; i++) K.inv_block(entry, b, scratch, block + i * row, g, &state);
}

void C17_inverse_fsqr_split(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                            C17_TwiddleRecord* twiddles) {
  C17_inverse_split(c17_table_kernels(), entry, a, scratch, block, nullptr, twiddles);
}
void C17_inverse_fmul_split(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                            const u64_t* block_b, C17_TwiddleRecord* twiddles) {
  C17_inverse_split(c17_table_kernels(), entry, a, scratch, block, block_b, twiddles);
}

}  // namespace kzp
