/*
 * Builds the AVX2 kernel table by instantiating the shared in-table implementation over the AVX2
 * lane and CRT policies.
 */
#include "multiply/c17/c17_crt_avx2.h"
#include "multiply/c17/c17_ops_avx2.h"
#include "multiply/c17/c17_block_levels_impl.h"

namespace kzp {

const C17_TableKernels& c17_table_kernels_avx2() {
  // Constant-initialized once, so each call returns a reference to the same table.
  static constexpr C17_TableKernels table = c17_table_impl::table_kernel_table<C17_Avx2Ops, C17_CrtAvx2>("AVX2");
  return table;
}

}  // namespace kzp
