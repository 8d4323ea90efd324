// The AVX2 kernel table of the 64-bit NTT, the one vesk runs.
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_kernels_impl.h"
#include "multiply/ntt64/n64_vector_ops_avx2.h"

namespace kzp {

const N64_Kernels& n64_kernels_avx2() {
  static constexpr N64_Kernels table =
      n64_table_impl::kernel_table<N64_Avx2Ops>("AVX2", n64_input_kernels_avx2, n64_output_kernels_avx2,
                                                n64_crt_kernels_avx2, n64_root_pow_avx2, n64_twiddles_advance_avx2);
  return table;
}

}  // namespace kzp
