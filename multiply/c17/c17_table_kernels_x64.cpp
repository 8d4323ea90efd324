/*
 * Routes each C17 transform entry point to one kernel table. c17_table_kernels() returns the AVX2
 * table, and each wrapper fetches it again and passes its arguments unchanged to the member of the
 * same name, so nothing is kept here between calls. A portable table is also built, for callers
 * that ask for it directly. Only the two block entry points add anything: they check their level
 * count against the entry and the twiddle state before dispatching.
 */
#include "multiply/c17/c17_ops.h"
#include "multiply/c17/c17_block_levels_impl.h"
#include "platform/errors.h"

namespace kzp {

// The table is a function-local static constexpr, so it is fixed at compile time from the portable
// lane and CRT operation sets. Every call returns a reference to the same object, which a caller
// may keep.
const C17_TableKernels& c17_table_kernels_portable() {
  static constexpr C17_TableKernels table =
      c17_table_impl::table_kernel_table<C17_PortableOps, C17_CrtPortable>("Portable");
  return table;
}

// The engine exists in vesk only, whose kernels are the AVX2 ones.
const C17_TableKernels& c17_table_kernels() { return c17_table_kernels_avx2(); }

// Like every wrapper down to C17_inv_whole_mul_r8, this makes no check of its own, so the
// arguments must already meet the chosen kernel's preconditions.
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
void C17_fwd_first_pass(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* dst, u64_t ds,
                        const u64_t* src, u64_t ss, u32_t i, u64_t o) {
  c17_table_kernels().fwd_first_pass(entry, prime, e, dst, ds, src, ss, i, o);
}
void C17_fwd_first_r8(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* dst, u64_t ds, const u64_t* src,
                      u64_t ss, u32_t i, u64_t o) {
  c17_table_kernels().fwd_first_r8(entry, prime, dst, ds, src, ss, i, o);
}
void C17_fwd_last_pass(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* rows, u64_t* out) {
  c17_table_kernels().fwd_last_pass(entry, prime, e, rows, out);
}
void C17_fwd_last_r8(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* rows, u64_t* out) {
  c17_table_kernels().fwd_last_r8(entry, prime, rows, out);
}
void C17_fwd_whole_r4(const C17_TableEntry* entry, u64_t* scratch, u64_t* block) {
  c17_table_kernels().fwd_whole_r4(entry, scratch, block);
}
void C17_fwd_whole_r8(const C17_TableEntry* entry, u64_t* scratch, u64_t* block) {
  c17_table_kernels().fwd_whole_r8(entry, scratch, block);
}
void C17_inv_first_pass_sqr(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* rows,
                            const u64_t* a) {
  c17_table_kernels().inv_first_pass_sqr(entry, prime, e, rows, a);
}
void C17_inv_first_pass_mul(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* rows,
                            const u64_t* a, const u64_t* b) {
  c17_table_kernels().inv_first_pass_mul(entry, prime, e, rows, a, b);
}
void C17_inv_first_sqr_r8(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* rows, const u64_t* a) {
  c17_table_kernels().inv_first_sqr_r8(entry, prime, rows, a);
}
void C17_inv_first_mul_r4(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* rows, const u64_t* a,
                          const u64_t* b) {
  c17_table_kernels().inv_first_mul_r4(entry, prime, rows, a, b);
}
void C17_inv_first_mul_r8(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* rows, const u64_t* a,
                          const u64_t* b) {
  c17_table_kernels().inv_first_mul_r8(entry, prime, rows, a, b);
}
void C17_inv_last_pass(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* rows, u64_t sb,
                       u64_t* out, u64_t tb, u32_t i, u64_t o) {
  c17_table_kernels().inv_last_pass(entry, prime, e, rows, sb, out, tb, i, o);
}
void C17_inv_whole_sqr_r4(const C17_TableEntry* entry, u64_t* scratch, u64_t* block) {
  c17_table_kernels().inv_whole_sqr_r4(entry, scratch, block);
}
void C17_inv_whole_sqr_r8(const C17_TableEntry* entry, u64_t* scratch, u64_t* block) {
  c17_table_kernels().inv_whole_sqr_r8(entry, scratch, block);
}
void C17_inv_whole_mul_r4(const C17_TableEntry* entry, u64_t* scratch, u64_t* block, const u64_t* block_b) {
  c17_table_kernels().inv_whole_mul_r4(entry, scratch, block, block_b);
}
void C17_inv_whole_mul_r8(const C17_TableEntry* entry, u64_t* scratch, u64_t* block, const u64_t* block_b) {
  c17_table_kernels().inv_whole_mul_r8(entry, scratch, block, block_b);
}

// A block of more levels than the entry's block depth, or of other levels
// than its twiddle state, is a broken precondition.
static void check_block(const C17_TableEntry* entry, u32_t L, const C17_TwiddleState& state) {
  // L is accepted only in 2..depth_b and only when it equals state.levels. For example, with
  // depth_b = 10 and a state of 6 levels, L = 6 passes, while L = 1, 5 or 11 each reach
  // assertion_failure.
  if (L < 2 || L > entry->depth_b || L != state.levels) assertion_failure("Invalid Function Parameters:   ", "", "");
}

void C17_fwd_block(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, u64_t stride,
                   const C17_TwiddleState& state) {
  // The check runs before the kernel, so no kernel sees a state of other levels than L. The state
  // goes by address, so the kernel reads the caller's object.
  check_block(entry, L, state);
  c17_table_kernels().fwd_block(entry, L, scratch, data, stride, &state);
}
void C17_inv_block(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, u64_t stride,
                   const C17_TwiddleState& state) {
  check_block(entry, L, state);
  // This follows the same order as the forward block: the check first, then the dispatch with the
  // caller's state.
  c17_table_kernels().inv_block(entry, L, scratch, data, stride, &state);
}

}  // namespace kzp
