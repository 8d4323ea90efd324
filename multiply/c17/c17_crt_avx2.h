// The AVX2 lanes of the output stage's recombination (c17_crt_impl.h).
#pragma once
#if !defined(TARNEX_AVX2_FILE)
#error "vector code: only kernel files (_avx2) include this header"
#endif
#include <immintrin.h>

#include "platform/isa.h"
#include "platform/types.h"

namespace kzp {
TARNEX_ISA_BEGIN

struct C17_CrtAvx2 {
  using V = __m256d;
  static V set1(double x) { return _mm256_set1_pd(x); }
  // Below 2^52: the bits under the exponent of 2^52, less 2^52.
  static V residues(const u64_t* p) {
    // The mask keeps bits 0..51, as the portable policy does, so the OR below never touches the
    // exponent.
    const __m256i x = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)p), _mm256_set1_epi64x(0xfffffffffffffll));
    // The OR gives the double 2^52 + x exactly, and taking 2^52 off leaves x. For example, 5
    // becomes 2^52 + 5, then 5.0.
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(x, _mm256_set1_epi64x(0x4330000000000000ll))),
                         _mm256_set1_pd(0x1p52));
  }
  static V fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
  static V add(V a, V b) { return _mm256_add_pd(a, b); }
  static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V fms(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
  static V fnma(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
  static u64_t store_digits(s64_t* p, V v, bool top) {
    // Adding 1.5*2^52 puts an integral lane below 2^51 in size into the low mantissa bits, and
    // subtracting that double's bit pattern leaves the signed value. For example, -3 gives
    // 1.5*2^52 - 3, then -3.
    const __m256i x = _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(v, _mm256_set1_pd(0x1.8p52))),
                                       _mm256_set1_epi64x(0x4338000000000000ll));
    _mm256_storeu_si256((__m256i*)p, x);
    if (!top) return 0;
    // cmpgt gives all ones on negative lanes, so s is x XOR (x >> 63), which is zero for 0 and -1.
    const __m256i s = _mm256_xor_si256(x, _mm256_cmpgt_epi64(_mm256_setzero_si256(), x));
    // This folds the four lanes into one word by ORing the two halves and then the two 64-bit
    // words.
    const __m128i h = _mm_or_si128(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    return (u64_t)(_mm_cvtsi128_si64(h) | _mm_extract_epi64(h, 1));
  }
};

TARNEX_ISA_END
}  // namespace kzp
