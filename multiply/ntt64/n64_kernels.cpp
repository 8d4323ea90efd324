// The portable kernel table of the 64-bit NTT (corvo's kernels, and in vesk the
// reference of the AVX2 table), and the program's choice between the two.
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_kernels_impl.h"
#include "multiply/ntt64/n64_vector_ops.h"

namespace kzp {

const N64_Kernels& n64_kernels_portable() {
  static constexpr N64_Kernels table = n64_table_impl::kernel_table<N64_PortableOps>(
      "portable", n64_input_kernels_portable, n64_output_kernels_portable, n64_crt_kernels_portable,
      n64_root_pow_portable, n64_twiddles_advance_portable);
  return table;
}

// The one place that chooses the kernels of the program.
const N64_Kernels& n64_kernels() {
#if defined(TARNEX_X64)
  return n64_kernels_avx2();
#else
  return n64_kernels_portable();
#endif
}

N64_InputKernels n64_input_kernels_of(const N64_Kernels& k, u32_t f) {
  return f >= 3 && f <= 9 ? k.input[f - 3] : N64_InputKernels{nullptr, nullptr};
}
N64_OutputKernels n64_output_kernels_of(const N64_Kernels& k, u32_t f) {
  return f >= 3 && f <= 9 ? k.output[f - 3] : N64_OutputKernels{nullptr, nullptr};
}
N64_CrtKernel n64_crt_kernel_of(const N64_Kernels& k, u32_t f) { return f >= 3 && f <= 9 ? k.crt[f - 3] : nullptr; }
const N64_RowKernels* n64_row_kernels_of(const N64_Kernels& k, u32_t m) {
  return m == 1 || m == 3 || m == 5 || m == 7 ? &k.rows[m / 2] : nullptr;
}

}  // namespace kzp
