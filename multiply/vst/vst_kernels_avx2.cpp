// The AVX2+FMA kernel set: vesk's kernels.
#include "multiply/vst/vst_kernels.h"
#include "multiply/limb48.h"
#include "multiply/vst/vst_kernels_impl.h"
#include "multiply/vst/vst_ops_avx2.h"

namespace kzp {

namespace {

constexpr VST_Kernels avx2_table() {
  VST_Kernels k = vst_impl::vst_kernel_table<VST_Avx2Ops>("f64v2: x64 AVX2 ~ Tolva");
  k.unpack_fields[0] = limb48_unpack_f4_avx2, k.carry[0] = limb48_carry_f4_avx2, k.pack_words[0] = limb48_pack_f4_avx2;
  k.unpack_fields[1] = limb48_unpack_f5_avx2, k.carry[1] = limb48_carry_f5_avx2, k.pack_words[1] = limb48_pack_f5_avx2;
  k.unpack_fields[2] = limb48_unpack_f6_avx2, k.carry[2] = limb48_carry_f6_avx2, k.pack_words[2] = limb48_pack_f6_avx2;
  k.unpack_fields[3] = limb48_unpack_f7_avx2, k.carry[3] = limb48_carry_f7_avx2, k.pack_words[3] = limb48_pack_f7_avx2;
  k.unpack_fields[4] = limb48_unpack_f8_avx2, k.carry[4] = limb48_carry_f8_avx2, k.pack_words[4] = limb48_pack_f8_avx2;
  k.unpack_fields[5] = limb48_unpack_f9_avx2, k.carry[5] = limb48_carry_f9_avx2, k.pack_words[5] = limb48_pack_f9_avx2;
  return k;
}

}  // namespace

const VST_Kernels& vst_kernels_avx2() {
  static constexpr VST_Kernels table = avx2_table();
  return table;
}

}  // namespace kzp
