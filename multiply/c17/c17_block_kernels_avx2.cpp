/*
 * Builds the forward block-kernel table over the AVX2 lane policy once, as a constant static, and
 * returns it.
 */
#include "multiply/c17/c17_ops_avx2.h"
#include "multiply/c17/c17_block_kernels_impl.h"

namespace kzp {

const C17_BlockKernels& c17_block_kernels_avx2() {
  static constexpr C17_BlockKernels table = c17_block_impl::block_kernels<C17_Avx2Ops>("AVX2");
  return table;
}

}  // namespace kzp
