#include "multiply/ntt64/n64_row_kernels.h"

namespace kzp {

const N64_RowKernels* n64_row_kernels(u32_t m) { return nullptr; }

}  // namespace kzp
