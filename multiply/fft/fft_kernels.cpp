// The program's choice of the FFT's kernel table.
#include "multiply/fft/fft_kernels.h"

namespace kzp {

const FFT_Kernels& fft_kernels() {
#if defined(TARNEX_X64)
  return fft_kernels_avx2();
#else
  // No passes for the 32-bit program yet: its FFT multiplier does not exist.
  static constexpr FFT_Kernels none = {"none",  nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr};
  return none;
#endif
}

}  // namespace kzp
