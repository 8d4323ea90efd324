// The portable kernel table of the 32-bit NTT (corvo's kernels, and in vesk the
// reference of the AVX2 table), the program's choice between the two, and the
// kernels by name.
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt32/n32_kernels_impl.h"
#include "multiply/ntt32/n32_vector_ops.h"
#include "platform/console/console.h"

namespace kzp {

const N32_Kernels& n32_kernels_portable() {
  static constexpr N32_Kernels table = n32_table_impl::kernel_table<N32_PortableOps>(
      "portable", n32_input_kernels_portable, n32_output_kernels_portable, n32_crt_kernels_portable,
      n32_root_pow_portable, n32_twiddles_jump_portable);
  return table;
}

// The one place that chooses the kernels of the program.
const N32_Kernels& n32_kernels() {
#if defined(TARNEX_X64)
  return n32_kernels_avx2();
#else
  return n32_kernels_portable();
#endif
}

const N32_RowKernels* n32_row_kernels_of(const N32_Kernels& k, u32_t m) {
  return m == 1 || m == 3 || m == 5 || m == 7 ? &k.rows[m / 2] : nullptr;
}

void NTT32_print_kernel_label() {
#if defined(TARNEX_X64)
  Console::println_labelled("NTT32\t", "i32v3: x64 AVX2 ~ Vesk", 'P');
#else
  Console::println_labelled("NTT32\t", "i32v0: Default ~ Corvo", 'w');
#endif
}

}  // namespace kzp
