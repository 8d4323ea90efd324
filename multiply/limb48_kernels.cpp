// The portable table of the 48-bit limb kernels and the program's choice.
#include "multiply/limb48_kernels.h"

namespace kzp {

const Limb48_Kernels& limb48_kernels_portable() {
  static constexpr Limb48_Kernels table = limb48_table_portable();
  return table;
}

const Limb48_Kernels& limb48_kernels() {
#if defined(TARNEX_X64)
  return limb48_kernels_avx2();
#else
  return limb48_kernels_portable();
#endif
}

}  // namespace kzp
