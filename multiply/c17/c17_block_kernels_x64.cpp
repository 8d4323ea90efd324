/*
 * Supplies the block kernel tables of the 48-bit NTT and forwards the free C17_fwd_* entry points
 * to the active one. The portable table is built at compile time from the generic kernels over
 * C17_PortableOps, while the active table is the AVX2 one. Each wrapper passes its arguments
 * unchanged to the matching table entry.
 */
#include "multiply/c17/c17_ops.h"
#include "multiply/c17/c17_block_kernels_impl.h"

namespace kzp {

const C17_BlockKernels& c17_block_kernels_portable() {
  // As a function-local constexpr static it is built at compile time, so there is no
  // initialisation order to keep, and the returned reference stays valid for the program's life.
  static constexpr C17_BlockKernels table = c17_block_impl::block_kernels<C17_PortableOps>("Portable");
  return table;
}

// The engine exists in vesk only, whose kernels are the AVX2 ones.
const C17_BlockKernels& c17_block_kernels() { return c17_block_kernels_avx2(); }

void C17_fwd_radix(const C17_PrimeBlock* prime, u32_t a, u64_t s, u64_t* x, u32_t b, u64_t j) {
  c17_block_kernels().fwd_radix(prime, a, s, x, b, j);
}
void C17_fwd_pack_levels(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t L, u64_t* x, u64_t s, u64_t* y,
                         u64_t t, C17_TwiddleRecord* W) {
  c17_block_kernels().fwd_pack_levels(entry, prime, L, x, s, y, t, W);
}
void C17_fwd_unpack_levels(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t h, u64_t* x, u64_t s,
                           const u64_t* y, u64_t t, u32_t b, u64_t j) {
  c17_block_kernels().fwd_unpack_levels(entry, prime, h, x, s, y, t, b, j);
}
void C17_fwd_unpack_r8(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* x, u64_t s, const u64_t* y,
                       u64_t t, u32_t b) {
  c17_block_kernels().fwd_unpack_r8(entry, prime, x, s, y, t, b);
}
void C17_fwd_unpack_r8_tw(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* x, u64_t s, const u64_t* y,
                          u64_t t, u32_t b, u64_t j) {
  c17_block_kernels().fwd_unpack_r8_tw(entry, prime, x, s, y, t, b, j);
}
void C17_fwd_block_r4(const C17_TableEntry* entry, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState& state) {
  // The table entry takes the state by pointer, so that pointer is good only while the caller's
  // state lives.
  c17_block_kernels().fwd_block_r4(entry, x, y, c, &state);
}
void C17_fwd_block_r8(const C17_TableEntry* entry, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState& state) {
  c17_block_kernels().fwd_block_r8(entry, x, y, c, &state);
}

}  // namespace kzp
