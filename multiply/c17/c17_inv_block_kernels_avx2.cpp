/*
 * Builds the AVX2 instance of the inverse block kernel table once, as a constexpr static.
 */
#include "multiply/c17/c17_inv_block_kernels_impl.h"
#include "multiply/c17/c17_ops_avx2.h"

namespace kzp {

const C17_InvBlockKernels& c17_inv_block_kernels_avx2() {
  static constexpr C17_InvBlockKernels table = c17_inv_block_impl::inv_block_kernel_table<C17_Avx2Ops>("AVX2");
  return table;
}

}  // namespace kzp
