#include "multiply/c17/c17_ops.h"
#include "multiply/c17/c17_block_levels_impl.h"
#include "platform/errors.h"

namespace kzp {

const C17_TableKernels& c17_table_kernels_portable() {
  static constexpr C17_TableKernels table = c17_table_impl::table_kernel_table<C17_PortableOps, C17_CrtPortable>("Portable");
  return table;
}

// The engine exists in vesk only, whose kernels are the AVX2 ones.
const C17_TableKernels& c17_table_kernels() { return c17_table_kernels_avx2(); }

void C17_forward_in_table(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block) {
  c17_table_kernels().forward_in_table(entry, a, scratch, block);
}
void C17_inverse_fsqr_in_table(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block) {
  c17_table_kernels().inverse_fsqr_in_table(entry, a, scratch, block);
}
void C17_inverse_fmul_in_table(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                               const u64_t* block_b) {
  c17_table_kernels().inverse_fmul_in_table(entry, a, scratch, block, block_b);
}
void C17_fwd_in_scratch(const C17_PrimeBlock* prime, u32_t e, u64_t b, u64_t* rows, u32_t i, u64_t o) {
  c17_table_kernels().fwd_in_scratch(prime, e, b, rows, i, o);
}
void C17_inv_in_scratch(const C17_PrimeBlock* prime, u32_t e, u64_t b, u64_t* rows, u32_t i, u64_t o) {
  c17_table_kernels().inv_in_scratch(prime, e, b, rows, i, o);
}

// A block of more levels than the entry's block depth, or of other levels
// than its twiddle state, is a broken precondition.
static void check_block(const C17_TableEntry* entry, u32_t L, const C17_TwiddleState& state) {
  if (L < 2 || L > entry->depth_b || L != state.levels) assertion_failure("Invalid Function Parameters:   ", "", "");
}

void C17_fwd_block(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, u64_t stride,
                   const C17_TwiddleState& state) {
  check_block(entry, L, state);
  c17_table_kernels().fwd_block(entry, L, scratch, data, stride, &state);
}
void C17_inv_block(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, u64_t stride,
                   const C17_TwiddleState& state) {
  check_block(entry, L, state);
  c17_table_kernels().inv_block(entry, L, scratch, data, stride, &state);
}

}  // namespace kzp
