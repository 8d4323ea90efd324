/*
 * Builds the AVX2 kernel table from the generic kernel bodies over the AVX2 lane policy, with the
 * AVX2 recombine.
 */
#include "multiply/c17/c17_kernels_impl.h"
#include "multiply/c17/c17_recombine.h"
#include "multiply/c17/c17_ops_avx2.h"

namespace kzp {

const C17_Kernels& c17_kernels_avx2() {
  static constexpr C17_Kernels table = c17_impl::kernel_table<C17_Avx2Ops>("AVX2", &C17_recombine_avx2);
  return table;
}

}  // namespace kzp
