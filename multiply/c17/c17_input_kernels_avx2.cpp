/*
 * Builds the AVX2 instance of the input reduction table once, as a constexpr static, from the
 * shared template.
 */
#include "multiply/c17/c17_input_kernels.h"

#include "multiply/c17/c17_input_kernels_impl.h"
#include "multiply/c17/c17_ops_avx2.h"

namespace kzp {

const C17_InputKernels& c17_input_kernels_avx2() {
  static constexpr C17_InputKernels table = c17_input_impl::input_kernel_table<C17_Avx2Ops>("AVX2");
  return table;
}

}  // namespace kzp
