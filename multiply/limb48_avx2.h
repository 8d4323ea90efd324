// The 256-bit lane operations of the 48-bit limb carry: four points per vector,
// the same values as the 128-bit SseOps of limb48_x64.h.
#pragma once
#if !defined(TARNEX_AVX2_FILE)
#error "vector code: only kernel files (_avx2) include this header"
#endif
#include <immintrin.h>
#include "multiply/limb48_x64.h"

namespace kzp::limb48 {
TARNEX_ISA_BEGIN

struct AvxOps {
  using V = __m256i;
  static V zero() { return _mm256_setzero_si256(); }
  static V add(V a, V b) { return _mm256_add_epi64(a, b); }
  template <int B>
  static V low(V a) {
    // Keeps the low B bits; together with sra, x = low<B>(x) + sra<B>(x)·2^B for any signed x,
    // which the carry relies on.
    return _mm256_and_si256(a, _mm256_set1_epi64x((s64_t(1) << B) - 1));
  }
  template <int B>
  static V sra(V a) {
    // For B = 48 and a = -1: the logical shift gives 0xFFFF, m is 0x8000, the xor gives 0x7FFF and
    // the subtraction -1; for non-negative a the bit at 63 - B is clear, so the xor and the
    // subtraction cancel.
    const V m = _mm256_set1_epi64x(s64_t(1) << (63 - B));
    return _mm256_sub_epi64(_mm256_xor_si256(_mm256_srli_epi64(a, B), m), m);
  }
  template <int B>
  static V shl(V a) {
    return _mm256_slli_epi64(a, B);
  }

  static constexpr int LANES = 4;
  // Only lane 0 takes the record, so chain 0 starts from it and chains 1 to 3 from zero;
  // _mm256_set_epi64x lists lanes from the highest down.
  static V first_lane(s64_t x) { return _mm256_set_epi64x(0, 0, 0, x); }
  // Lane k of a and b gets entries k·q + i and k·q + i + 1, points i and i+1 of run k; the unpacks
  // work within 128-bit halves, so runs 0 and 2 share one vector and runs 1 and 3 the other.
  static void load(const s64_t* array, u64_t q, u64_t i, V& a, V& b) {
    const auto ld = [&](u64_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(array + k * q + i)); };
    const V x = _mm256_set_m128i(ld(2), ld(0));  // lanes 0 and 2
    const V y = _mm256_set_m128i(ld(3), ld(1));  // lanes 1 and 3
    a = _mm256_unpacklo_epi64(x, y);
    b = _mm256_unpackhi_epi64(x, y);
  }
  // The exact inverse of load: the unpacks turn lanes back into consecutive point pairs, written
  // to runs 0, 2, 1 and 3.
  static void store(s64_t* array, u64_t q, u64_t i, V a, V b) {
    const V x = _mm256_unpacklo_epi64(a, b);
    const V y = _mm256_unpackhi_epi64(a, b);
    const auto st = [&](u64_t k, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(array + k * q + i), v); };
    st(0, _mm256_castsi256_si128(x));
    st(2, _mm256_extracti128_si256(x, 1));
    st(1, _mm256_castsi256_si128(y));
    st(3, _mm256_extracti128_si256(y, 1));
  }
  // Lane k goes to out[k], which carry_lanes reads as chain k's amount.
  static void lanes(V v, s64_t* out) { _mm256_storeu_si256(reinterpret_cast<V*>(out), v); }
};

TARNEX_ISA_END
}  // namespace kzp::limb48
