// The 32-byte vector operations of the digit kernels on AVX2: the same bytes as
// DigitPortableOps. Included by _avx2 files only.
#pragma once
#include <immintrin.h>
#include "platform/types.h"

namespace kzp::digit_impl {

struct DigitAvx2Ops {
  static constexpr upL_t WIDTH = 32;
  using V = __m256i;
  static V load(const u8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(u8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V splat(u8_t c) { return _mm256_set1_epi8((char)c); }
  static V add(V a, V b) { return _mm256_add_epi8(a, b); }
  static V sub(V a, V b) { return _mm256_sub_epi8(a, b); }
  static V min(V a, V b) { return _mm256_min_epu8(a, b); }
  static V eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V and_(V a, V b) { return _mm256_and_si256(a, b); }
  static V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static bool all_set(V v) { return _mm256_movemask_epi8(v) == -1; }
};

}  // namespace kzp::digit_impl
