/*
 * The row kernel table instantiated over the AVX2 lane policy, built once as a constant.
 */
#include "multiply/c17/c17_ops_avx2.h"
#include "multiply/c17/c17_row_kernels_impl.h"

namespace kzp {

const C17_RowKernels& c17_row_kernels_avx2() {
  static constexpr C17_RowKernels table = c17_row_impl::row_kernel_table<C17_Avx2Ops>("AVX2");
  return table;
}

}  // namespace kzp
