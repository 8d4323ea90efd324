/*
 * Builds the portable reduction table and routes the per-prime-count entry points through the
 * table that c17_input_kernels returns. That table is the AVX2 one, so each entry point runs the
 * AVX2 kernel.
 */
#include "multiply/c17/c17_input_kernels.h"

#include "multiply/c17/c17_input_kernels_impl.h"
#include "multiply/c17/c17_ops.h"

namespace kzp {

const C17_InputKernels& c17_input_kernels_portable() {
  static constexpr C17_InputKernels table = c17_input_impl::input_kernel_table<C17_PortableOps>("Portable");
  return table;
}

// The engine exists in vesk only, whose kernels are the AVX2 ones.
const C17_InputKernels& c17_input_kernels() { return c17_input_kernels_avx2(); }

void C17_reduce_row_f4(const C17_TableEntry* e, u64_t* row, const u64_t* planes) {
  // The table index is f - 4, so f = 4 uses slot 0 and f = 9 uses slot 5.
  c17_input_kernels().reduce_row[0](e, row, planes);
}
void C17_reduce_row_f5(const C17_TableEntry* e, u64_t* row, const u64_t* planes) {
  c17_input_kernels().reduce_row[1](e, row, planes);
}
void C17_reduce_row_f6(const C17_TableEntry* e, u64_t* row, const u64_t* planes) {
  c17_input_kernels().reduce_row[2](e, row, planes);
}
void C17_reduce_row_f7(const C17_TableEntry* e, u64_t* row, const u64_t* planes) {
  c17_input_kernels().reduce_row[3](e, row, planes);
}
void C17_reduce_row_f8(const C17_TableEntry* e, u64_t* row, const u64_t* planes) {
  c17_input_kernels().reduce_row[4](e, row, planes);
}
void C17_reduce_row_f9(const C17_TableEntry* e, u64_t* row, const u64_t* planes) {
  c17_input_kernels().reduce_row[5](e, row, planes);
}

}  // namespace kzp
