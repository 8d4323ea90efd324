// The portable kernel sets: on integers (the reference of the AVX2 set, same
// bits) and on scaled doubles (corvo's, on its x87 unit), and the program's
// choice of set.
#include "multiply/vst/vst_kernels.h"
#include "multiply/limb48.h"
#include "multiply/vst/vst_kernels_impl.h"
#include "multiply/vst/vst_ops.h"
#include "multiply/vst/vst_ops_scaled.h"

namespace kzp {

namespace {

template <int F>
struct Limb48Portable {
  static void unpack(u64_t R, s64_t* planes, const u64_t* words) { limb48_unpack_portable(F, R, planes, words); }
  static void carry(u64_t R, s64_t* limbs, s64_t* record) { limb48_carry_portable(F, R, limbs, record); }
  static void pack(u64_t R, const s64_t* limbs, u64_t* words) { limb48_pack_portable(F, R, limbs, words); }
};

template <int... F>
constexpr void set_limb48(VST_Kernels& k) {
  ((k.unpack_fields[F - 4] = Limb48Portable<F>::unpack, k.carry[F - 4] = Limb48Portable<F>::carry,
    k.pack_words[F - 4] = Limb48Portable<F>::pack),
   ...);
}

template <class Ops>
constexpr VST_Kernels portable_table(const char* name) {
  VST_Kernels k = vst_impl::vst_kernel_table<Ops>(name);
  set_limb48<4, 5, 6, 7, 8, 9>(k);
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
