// The BBP kernels on AVX2, FMA and LZCNT ("f64v2_AVX2").
#include "digits/bbp/bbp_kernels.h"
#include "digits/bbp/bbp_kernels_impl.h"
#include "digits/bbp/bbp_ops_avx2.h"

namespace kzp {

const BBP_Kernels& bbp_kernels_avx2() {
  static constexpr BBP_Kernels table = bbp_impl::BBPAlgorithms<bbp_impl::BBPAvx2Ops>::table("f64v2_AVX2");
  return table;
}

}  // namespace kzp
