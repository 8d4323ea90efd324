// The AVX2 kernel table of the 32-bit NTT, the one vesk runs.
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt32/n32_kernels_impl.h"
#include "multiply/ntt32/n32_vector_ops_avx2.h"

namespace kzp {

const N32_Kernels& n32_kernels_avx2() {
  static constexpr N32_Kernels table =
      n32_table_impl::kernel_table<N32_Avx2Ops>("AVX2", n32_input_kernels_avx2, n32_output_kernels_avx2,
                                                n32_crt_kernels_avx2, n32_root_pow_avx2, n32_twiddles_jump_avx2);
  return table;
}

}  // namespace kzp
