// The portable kernel sets: on integers (the reference of the AVX2 set, same
// bits) and on scaled doubles (corvo's, on its x87 unit), and the program's
// choice of set.
#include "multiply/vst/vst_kernels.h"
#include "multiply/limb48_kernels.h"
#include "multiply/vst/vst_kernels_impl.h"
#include "multiply/vst/vst_ops.h"
#include "multiply/vst/vst_ops_scaled.h"

namespace kzp {

namespace {

template <class Ops>
constexpr VST_Kernels portable_table(const char* name) {
  VST_Kernels k = vst_impl::vst_kernel_table<Ops>(name);
  k.limb48 = limb48_table_portable();
  return k;
}

}  // namespace

const VST_Kernels& vst_kernels_portable() {
  static constexpr VST_Kernels table = portable_table<VST_PortableOps>("f64v0: Integer ~ Corvo");
  return table;
}

const VST_Kernels& vst_kernels_scaled() {
  static constexpr VST_Kernels table = portable_table<VST_ScaledOps>("f64v0: Default ~ Corvo");
  return table;
}

const VST_Kernels& vst_kernels() {
#if defined(TARNEX_X64)
  return vst_kernels_avx2();
#else
  return vst_kernels_scaled();
#endif
}

}  // namespace kzp
