// The AVX2+FMA kernel set: vesk's kernels.
#include "multiply/limb48.h"
#include "multiply/vst/vst_kernels_impl.h"
#include "multiply/vst/vst_ops_avx2.h"

namespace kzp {

namespace {

#define VST_LIMB48(F)                                                                                                  \
  k.unpack_fields[F - 4] = limb48_unpack_f##F##_avx2;                                                                  \
  k.carry[F - 4] = limb48_carry_f##F##_avx2;                                                                           \
  k.pack_words[F - 4] = limb48_pack_f##F##_avx2;

VST_Kernels make_avx2() {
  VST_Kernels k = vst_impl::make_kernels<VST_Avx2Ops>("f64v2: x64 AVX2 ~ Tolva");
  VST_LIMB48(4)
  VST_LIMB48(5)
  VST_LIMB48(6)
  VST_LIMB48(7)
  VST_LIMB48(8)
  VST_LIMB48(9)
  return k;
}

}  // namespace

const VST_Kernels& vst_kernels_avx2() {
  static const VST_Kernels k = make_avx2();
  return k;
}

const VST_Kernels& vst_kernels() { return vst_kernels_avx2(); }

}  // namespace kzp
