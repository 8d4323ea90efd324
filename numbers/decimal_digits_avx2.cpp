// Digits of 64-bit decimal radix words (below 10^19) without integer division:
// four words at a time in 256-bit vectors.
//  1. hi = nearest integer to (u >> 12) * 4.096e-7 (about u / 10^10), lo = u -
//     hi * 10^10 exactly by a fused multiply-add; a negative lo borrows one hi.
//  2. hi (< 10^9) and lo (< 10^10) are each split the same way at 10^5.
//  3. Each part below 10^5 becomes digits in single precision: y = part *
//     10^-4 + 7e-6, digit = floor(y), then y = (y - floor(y)) * 10 + 7e-6; the
//     small bias keeps a fraction that should be exact from falling just below
//     an integer. The top part of hi is below 10^4 and gives 4 digits, the
//     others 5: 19 in all.
#include <immintrin.h>
#include "numbers/decimal_digits.h"

namespace kzp {

namespace {

// 2^52 in every lane; a function, since a vector constant at namespace scope
// would be set by code run before main.
inline __m256d two52() { return _mm256_set1_pd(4503599627370496.0); }

// Integers below 2^52 held in 64-bit lanes, as doubles.
inline __m256d small_u64_to_double(__m256i v) {
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(v, _mm256_castpd_si256(two52()))), two52());
}

inline __m256d round_nearest(__m256d x) { return _mm256_sub_pd(_mm256_add_pd(x, two52()), two52()); }

// x = q * m + r with 0 <= r < m, for doubles holding integers; q is the
// nearest integer to x * inv_m, corrected once when r comes out negative.
inline void split(__m256d x, double inv_m, double m, __m256d& q, __m256d& r) {
  q = round_nearest(_mm256_mul_pd(x, _mm256_set1_pd(inv_m)));
  r = _mm256_fnmadd_pd(q, _mm256_set1_pd(m), x);
  __m256d neg = _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OQ);
  q = _mm256_sub_pd(q, _mm256_and_pd(neg, _mm256_set1_pd(1.0)));
  r = _mm256_add_pd(r, _mm256_and_pd(neg, _mm256_set1_pd(m)));
}

// The digits of four parts below 10^5: digits[k][lane] for k = 0 .. 4.
inline void part_digits(__m256d part, s32_t digits[5][4]) {
  const __m128 bias = _mm_set1_ps(7e-6f);
  __m128 y = _mm_add_ps(_mm_mul_ps(_mm256_cvtpd_ps(part), _mm_set1_ps(1e-4f)), bias);
  for (int k = 0; k < 5; k++) {
    __m128 f = _mm_floor_ps(y);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digits[k]), _mm_cvttps_epi32(f));
    y = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(y, f), _mm_set1_ps(10.0f)), bias);
  }
}

}  // namespace

void radix_digits_avx2(char* out, const u64_t* words, upL_t n) {
  upL_t groups = n / 4 * 4;
  for (upL_t j = 0; j < groups; j += 4) {
    __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + j));
    __m256d top = small_u64_to_double(_mm256_srli_epi64(u, 12));
    __m256d low12 = small_u64_to_double(_mm256_and_si256(u, _mm256_set1_epi64x(4095)));
    // hi ~ u / 10^10; lo = (u >> 12) * 4096 - hi * 10^10 + (u & 4095), exact
    __m256d hi = round_nearest(_mm256_mul_pd(top, _mm256_set1_pd(4.096e-7)));
    __m256d lo = _mm256_fnmadd_pd(hi, _mm256_set1_pd(1e10), _mm256_mul_pd(top, _mm256_set1_pd(4096.0)));
    lo = _mm256_add_pd(lo, low12);
    __m256d neg = _mm256_cmp_pd(lo, _mm256_setzero_pd(), _CMP_LT_OQ);
    hi = _mm256_sub_pd(hi, _mm256_and_pd(neg, _mm256_set1_pd(1.0)));
    lo = _mm256_add_pd(lo, _mm256_and_pd(neg, _mm256_set1_pd(1e10)));

    __m256d hh, hl, lh, ll;
    split(hi, 1e-5, 1e5, hh, hl);
    split(lo, 1e-5, 1e5, lh, ll);
    s32_t d[4][5][4];
    part_digits(hh, d[0]);
    part_digits(hl, d[1]);
    part_digits(lh, d[2]);
    part_digits(ll, d[3]);
    for (int l = 0; l < 4; l++) {
      char* o = out + (n - 1 - (j + l)) * 19;
      for (int k = 1; k < 5; k++) *o++ = (char)d[0][k][l];  // hh < 10^4: its first digit is 0
      for (int part = 1; part < 4; part++)
        for (int k = 0; k < 5; k++) *o++ = (char)d[part][k][l];
    }
  }
  // the last one to three words by division, at their places among the n words
  for (upL_t j = groups; j < n; j++) radix_digits_divide(out + (n - 1 - j) * 19, words + j, 1);
}

}  // namespace kzp
