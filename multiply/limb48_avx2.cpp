// The 256-bit 48-bit limb kernels: four points per vector. The carry runs the
// four quarters of the block as four chains at once and joins them; blocks
// that do not split into quarters of an even length take the 128-bit carry.
#include "multiply/limb48.h"
#include "multiply/limb48_avx2.h"
#include "multiply/limb48_kernels.h"

namespace kzp {

namespace {

template <int F>
void unpack(u64_t P, s64_t* limbs, const u64_t* stream) {
  using Sh = limb48::Shape<F>;
  const u8_t* bytes = reinterpret_cast<const u8_t*>(stream);
  // m48 keeps the low 48 bits of each 8-byte read and drops the two bytes that belong to the next
  // limb.
  const __m256i m48 = _mm256_set1_epi64x((s64_t(1) << 48) - 1);
  u64_t i = 0;
  // Four points a step; lane k of each vector is point i + k, so one 256-bit store fills four
  // consecutive entries of a limb array.
  for (; i + 4 <= P; i += 4) {
    const u8_t* p = bytes + i * Sh::POINT_BYTES;
    // quad reads the 8 bytes at the same offset in each of the four points; _mm256_set_m128i takes
    // the high half first, so points i and i+1 land in lanes 0 and 1.
    const auto quad = [&](int offset) {
      const u8_t* q = p + offset;
      return _mm256_set_m128i(limb48::pair8(q + 2 * Sh::POINT_BYTES, q + 3 * Sh::POINT_BYTES),
                              limb48::pair8(q, q + Sh::POINT_BYTES));
    };
    for (int u = 0; u < Sh::U - 1; u++) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(limbs + u * P + i), _mm256_and_si256(quad(6 * u), m48));
    }
    // The top limb is read as the 8 bytes that end with the point, then shifted down by 64 -
    // TOP_BITS: for f = 4 these are bytes 1 to 8, the limb's bytes 6 to 8 sit at bits 40 to 63,
    // and a shift of 40 leaves its 24 bits.
    const __m256i top = _mm256_srli_epi64(quad(Sh::POINT_BYTES - 8), 64 - Sh::TOP_BITS);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(limbs + (Sh::U - 1) * P + i), top);
  }
  // With P a multiple of the step, points are left over only when P is 2 more than a multiple of
  // 4, as f = 9's step of 2 allows; the pair routine moves those two.
  if (i < P) limb48::unpack_pair<F>(P, limbs, bytes, i);
}

template <int F>
void pack(u64_t P, const s64_t* limbs, u64_t* stream) {
  using Sh = limb48::Shape<F>;
  u8_t* bytes = reinterpret_cast<u8_t*>(stream);
  const __m256i m48 = _mm256_set1_epi64x((s64_t(1) << 48) - 1);
  const __m256i mtop = _mm256_set1_epi64x((s64_t(1) << Sh::TOP_BITS) - 1);
  u64_t i = 0;
  for (; i + 4 <= P; i += 4) {
    u8_t* p = bytes + i * Sh::POINT_BYTES;
    // put writes the low 8 bytes of lane k at the given offset within point i + k.
    const auto put = [&](int offset, __m256i v) {
      u8_t* q = p + offset;
      const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
      limb48::store8(q, lo);
      limb48::store8(q + Sh::POINT_BYTES, _mm_unpackhi_epi64(lo, lo));
      limb48::store8(q + 2 * Sh::POINT_BYTES, hi);
      limb48::store8(q + 3 * Sh::POINT_BYTES, _mm_unpackhi_epi64(hi, hi));
    };
    __m256i prev = _mm256_setzero_si256();
    // Limbs below the top are stored upward as 8 bytes with two zero bytes on top; the next store
    // overwrites those two bytes.
    for (int u = 0; u < Sh::U - 1; u++) {
      prev = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(limbs + u * P + i)), m48);
      put(6 * u, prev);
    }
    const __m256i top =
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(limbs + (Sh::U - 1) * P + i)), mtop);
    // The top word ends with the point, so its low bytes overlap the limb below; prev shifted
    // right by TOP_BITS - 16 restores them. For f = 5 the word covers bytes 4 to 11, bytes 4 and 5
    // are bits 32 to 47 of limb 0, and the shift is 32.
    put(Sh::POINT_BYTES - 8,
        _mm256_or_si256(_mm256_slli_epi64(top, 64 - Sh::TOP_BITS), _mm256_srli_epi64(prev, Sh::TOP_BITS - 16)));
  }
  if (i < P) limb48::pack_pair<F>(P, limbs, bytes, i);
}

template <int F>
void carry(u64_t P, s64_t* coefs, s64_t* record) {
  // carry_lanes steps each chain two points at a time, so each chain's q = P / LANES points must
  // be even: four chains need P a multiple of 8, and other blocks run two chains, e.g. P = 12 as
  // two chains of 6.
  if (P % 8 == 0) {
    limb48::carry_lanes<F, limb48::AvxOps>(P, coefs, record);
  } else {
    limb48::carry_lanes<F, limb48::SseOps>(P, coefs, record);
  }
}

}  // namespace

// Defines the three exported kernels of one f on top of the templates above.
#define LIMB48_KERNELS(F)                                                                                              \
  void limb48_unpack_f##F##_avx2(u64_t P, s64_t* limbs, const u64_t* stream) { unpack<F>(P, limbs, stream); }          \
  void limb48_pack_f##F##_avx2(u64_t P, const s64_t* limbs, u64_t* stream) { pack<F>(P, limbs, stream); }              \
  void limb48_carry_f##F##_avx2(u64_t P, s64_t* coefs, s64_t* record) { carry<F>(P, coefs, record); }

LIMB48_KERNELS(4)
LIMB48_KERNELS(5)
LIMB48_KERNELS(6)
LIMB48_KERNELS(7)
LIMB48_KERNELS(8)
LIMB48_KERNELS(9)

#undef LIMB48_KERNELS

const Limb48_Kernels& limb48_kernels_avx2() {
  // Built at compile time from limb48_table_avx2, one entry per kernel at index f - 4, and
  // returned by reference.
  static constexpr Limb48_Kernels table = limb48_table_avx2();
  return table;
}

}  // namespace kzp
