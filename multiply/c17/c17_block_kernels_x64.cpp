#include "multiply/c17/c17_block_kernels_impl.h"
#include "multiply/c17/c17_ops.h"

namespace kzp {

const C17_BlockKernels& c17_block_kernels_portable() {
  static constexpr C17_BlockKernels table = c17_block_impl::kernel_table<C17_PortableOps>("Portable");
  return table;
}

// The engine exists in vesk only, whose kernels are the AVX2 ones.
const C17_BlockKernels& c17_block_kernels() { return c17_block_kernels_avx2(); }

}  // namespace kzp
