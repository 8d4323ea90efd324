#include "multiply/c17/c17_kernels_impl.h"
#include "multiply/c17/c17_recombine.h"
#include "multiply/c17/c17_ops.h"

namespace kzp {

const C17_Kernels& c17_kernels_portable() {
  static constexpr C17_Kernels table = c17_impl::kernel_table<C17_PortableOps>("Portable", &C17_recombine);
  return table;
}

// The engine exists in vesk only, whose kernels are the AVX2 ones.
const C17_Kernels& c17_kernels() { return c17_kernels_avx2(); }

}  // namespace kzp
