// The 48-bit limb kernels of the multi-prime transforms (limb48.h) as one table
// by f - 4, the program's choice made once: the 256-bit forms in vesk, the
// portable forms in corvo. VST's kernel set holds the same table; C17's stages
// and the output seams call it directly.
#pragma once
#include "multiply/limb48.h"
#include "platform/isa.h"
#include "platform/types.h"

namespace kzp {

struct Limb48_Kernels {
  // Operand words to limb planes, limb arrays normalised with the seam record,
  // limbs to product words (limb48.h), for R points.
  void (*unpack[6])(u64_t R, s64_t* planes, const u64_t* words);
  void (*carry[6])(u64_t R, s64_t* limbs, s64_t* record);
  void (*pack[6])(u64_t R, const s64_t* limbs, u64_t* words);
};

const Limb48_Kernels& limb48_kernels();
const Limb48_Kernels& limb48_kernels_portable();
#if defined(TARNEX_X64)
const Limb48_Kernels& limb48_kernels_avx2();
#endif

TARNEX_ISA_BEGIN
namespace limb48_table_impl {

template <int F>
struct Portable {
  static void unpack(u64_t R, s64_t* planes, const u64_t* words) { limb48_unpack_portable(F, R, planes, words); }
  static void carry(u64_t R, s64_t* limbs, s64_t* record) { limb48_carry_portable(F, R, limbs, record); }
  static void pack(u64_t R, const s64_t* limbs, u64_t* words) { limb48_pack_portable(F, R, limbs, words); }
};

template <int... F>
constexpr Limb48_Kernels portable_table() {
  Limb48_Kernels k{};
  ((k.unpack[F - 4] = Portable<F>::unpack, k.carry[F - 4] = Portable<F>::carry, k.pack[F - 4] = Portable<F>::pack),
   ...);
  return k;
}

}  // namespace limb48_table_impl

// The tables as values, for kernel sets that embed them.
constexpr Limb48_Kernels limb48_table_portable() { return limb48_table_impl::portable_table<4, 5, 6, 7, 8, 9>(); }
#if defined(TARNEX_X64)
constexpr Limb48_Kernels limb48_table_avx2() {
  return {{limb48_unpack_f4_avx2, limb48_unpack_f5_avx2, limb48_unpack_f6_avx2, limb48_unpack_f7_avx2,
           limb48_unpack_f8_avx2, limb48_unpack_f9_avx2},
          {limb48_carry_f4_avx2, limb48_carry_f5_avx2, limb48_carry_f6_avx2, limb48_carry_f7_avx2, limb48_carry_f8_avx2,
           limb48_carry_f9_avx2},
          {limb48_pack_f4_avx2, limb48_pack_f5_avx2, limb48_pack_f6_avx2, limb48_pack_f7_avx2, limb48_pack_f8_avx2,
           limb48_pack_f9_avx2}};
}
#endif
TARNEX_ISA_END

}  // namespace kzp
