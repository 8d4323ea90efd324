/*
 * Provides the inverse block kernels. A portable table is built at compile time from the generic
 * bodies over the portable lane policy, and a selector hands back the AVX2 table. The free
 * functions send each call through that selector, so every one of these entry points runs the
 * kernels it returns.
 */
#include "multiply/c17/c17_inv_block_kernels.h"

#include "multiply/c17/c17_inv_block_kernels_impl.h"
#include "multiply/c17/c17_ops.h"

namespace kzp {

const C17_InvBlockKernels& c17_inv_block_kernels_portable() {
  // Being static constexpr, the table of function pointers is fixed at compile time, and every
  // call returns the same object.
  static constexpr C17_InvBlockKernels table = c17_inv_block_impl::inv_block_kernel_table<C17_PortableOps>("Portable");
  return table;
}

// The engine exists in vesk only, whose kernels are the AVX2 ones.
const C17_InvBlockKernels& c17_inv_block_kernels() { return c17_inv_block_kernels_avx2(); }

void C17_inv_radix(const C17_PrimeBlock* prime, u32_t a, u64_t s, u64_t* x, u32_t b, u64_t j) {
  c17_inv_block_kernels().radix(prime, a, s, x, b, j);
}
void C17_inv_unpack_levels(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t L, u64_t* x, u64_t s,
                           const u64_t* y, u64_t t, C17_TwiddleRecord* W) {
  c17_inv_block_kernels().unpack_levels(entry, prime, L, x, s, y, t, W);
}
void C17_inv_unpack_r8(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* x, u64_t s, const u64_t* y,
                       u64_t t, C17_TwiddleRecord* W) {
  c17_inv_block_kernels().unpack_r8(entry, prime, x, s, y, t, W);
}
void C17_inv_pack_levels(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t a, u64_t* x, u64_t s, u64_t* y,
                         u64_t t, u32_t b, u64_t j) {
  c17_inv_block_kernels().pack_levels(entry, prime, a, x, s, y, t, b, j);
}
void C17_inv_block_r4(const C17_TableEntry* entry, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState& S) {
  // The kernel table takes the twiddle state by pointer, so the reference is passed on as &S.
  c17_inv_block_kernels().block_r4(entry, x, y, c, &S);
}
void C17_inv_block_r8(const C17_TableEntry* entry, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState& S) {
  c17_inv_block_kernels().block_r8(entry, x, y, c, &S);
}

}  // namespace kzp
