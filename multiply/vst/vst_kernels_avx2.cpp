// The AVX2+FMA kernel set: vesk's kernels.
#include "multiply/vst/vst_kernels.h"
#include "multiply/limb48_kernels.h"
#include "multiply/vst/vst_kernels_impl.h"
#include "multiply/vst/vst_ops_avx2.h"

namespace kzp {

namespace {

// Starts from the shared template table for the AVX2 lane operations, then fills its limb48 slot,
// which the template leaves value-initialised, with the AVX2 limb kernels.
constexpr VST_Kernels avx2_table() {
  VST_Kernels k = vst_impl::vst_kernel_table<VST_Avx2Ops>("f64v2: x64 AVX2 ~ Tolva");
  k.limb48 = limb48_table_avx2();
  return k;
}

}  // namespace

const VST_Kernels& vst_kernels_avx2() {
  static constexpr VST_Kernels table = avx2_table();
  return table;
}

}  // namespace kzp
