// The 128-bit 48-bit limb kernels: two points per vector. The carry runs the
// first and the second half of the block as two chains at once and joins them.
#include "multiply/limb48.h"
#include "multiply/limb48_x64.h"

namespace kzp {

namespace {

template <int F>
void unpack(u64_t P, s64_t* limbs, const u64_t* stream) {
  const u8_t* bytes = reinterpret_cast<const u8_t*>(stream);
  for (u64_t i = 0; i < P; i += 2) limb48::unpack_pair<F>(P, limbs, bytes, i);
}

template <int F>
void pack(u64_t P, const s64_t* limbs, u64_t* stream) {
  u8_t* bytes = reinterpret_cast<u8_t*>(stream);
  for (u64_t i = 0; i < P; i += 2) limb48::pack_pair<F>(P, limbs, bytes, i);
}

}  // namespace

#define LIMB48_KERNELS(F)                                                                                              \
  void limb48_unpack_f##F(u64_t P, s64_t* limbs, const u64_t* stream) { unpack<F>(P, limbs, stream); }                 \
  void limb48_pack_f##F(u64_t P, const s64_t* limbs, u64_t* stream) { pack<F>(P, limbs, stream); }                     \
  void limb48_carry_f##F(u64_t P, s64_t* coefs, s64_t* record) {                                                       \
    limb48::carry_lanes<F, limb48::SseOps>(P, coefs, record);                                                          \
  }

LIMB48_KERNELS(4)
LIMB48_KERNELS(5)
LIMB48_KERNELS(6)
LIMB48_KERNELS(7)
LIMB48_KERNELS(8)
LIMB48_KERNELS(9)

#undef LIMB48_KERNELS

}  // namespace kzp
