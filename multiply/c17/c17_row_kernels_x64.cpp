/*
 * Builds the portable row kernel table over the portable lane policy and routes the engine's
 * dispatch to the AVX2 table. The twelve exported row functions forward to that table, each
 * indexing the fwd, sqr or mul array by radix index: slot 0 for m = 1 and slots 1, 2, 3 for m = 3,
 * 5, 7.
 */
#include "multiply/c17/c17_ops.h"
#include "multiply/c17/c17_row_kernels_impl.h"

namespace kzp {

// The table is a static constexpr built at compile time, so the returned reference stays valid for
// the whole program.
const C17_RowKernels& c17_row_kernels_portable() {
  static constexpr C17_RowKernels table = c17_row_impl::row_kernel_table<C17_PortableOps>("Portable");
  return table;
}

// The engine exists in vesk only, whose kernels are the AVX2 ones.
const C17_RowKernels& c17_row_kernels() { return c17_row_kernels_avx2(); }

// Each wrapper fetches the table on every call instead of caching a function pointer, so it always
// dispatches through c17_row_kernels.
void C17_row_fwd_m1(const C17_PrimeBlock* block, u64_t* row) { c17_row_kernels().fwd[0](block, row); }
void C17_row_sqr_m1(const C17_PrimeBlock* block, u64_t* row) { c17_row_kernels().sqr[0](block, row); }
void C17_row_mul_m1(const C17_PrimeBlock* block, u64_t* row, const u64_t* other) {
  c17_row_kernels().mul[0](block, row, other);
}
void C17_row_fwd_m3(const C17_PrimeBlock* block, u64_t* row) { c17_row_kernels().fwd[1](block, row); }
void C17_row_sqr_m3(const C17_PrimeBlock* block, u64_t* row) { c17_row_kernels().sqr[1](block, row); }
void C17_row_mul_m3(const C17_PrimeBlock* block, u64_t* row, const u64_t* other) {
  c17_row_kernels().mul[1](block, row, other);
}
void C17_row_fwd_m5(const C17_PrimeBlock* block, u64_t* row) { c17_row_kernels().fwd[2](block, row); }
void C17_row_sqr_m5(const C17_PrimeBlock* block, u64_t* row) { c17_row_kernels().sqr[2](block, row); }
void C17_row_mul_m5(const C17_PrimeBlock* block, u64_t* row, const u64_t* other) {
  c17_row_kernels().mul[2](block, row, other);
}
void C17_row_fwd_m7(const C17_PrimeBlock* block, u64_t* row) { c17_row_kernels().fwd[3](block, row); }
void C17_row_sqr_m7(const C17_PrimeBlock* block, u64_t* row) { c17_row_kernels().sqr[3](block, row); }
void C17_row_mul_m7(const C17_PrimeBlock* block, u64_t* row, const u64_t* other) {
  c17_row_kernels().mul[3](block, row, other);
}

}  // namespace kzp
