// The vector word kernels (AVX2 with fused multiply-add).
//
// Decimal, one word w < 10^19, with no division:
//  1. hi = w div 10^10, lo = w mod 10^10 in double precision: q = the integer
//     nearest to (w >> 12) 4.096e-7 (formed by an FMA with 2^52 and a
//     subtraction of 2^52), r = fma(-10^10, q, (w >> 32) 2^32) + (w mod 2^32),
//     exact; a negative r gives back one to q. q is w div 10^10 or one more,
//     since (w >> 12) 4.096e-7 lies within 10^-6 of w / 10^10.
//  2. hi and lo split the same way at 10^5 into four groups G0 .. G3 below
//     10^5 (G0 below 10^4), made single precision (exact below 2^24).
//  3. Five values per group in single precision: m = fma(x, 1e-4f, 7e-6f),
//     d = floor(m), then four times m = fma(m - d, 10, 7e-6f); the bias keeps
//     each m at or above its true value and below the next integer.
//  4. The 19 values: the last four of G0, then the five of G1, G2 and G3.
//
//   slot of one word:  0        4         9         14       19
//                      | G0 1-4 | G1 0-4  | G2 0-4  | G3 0-4 |
//   stored as three 8-byte stores, in this order:
//     at 11: values 16-18 in its top three bytes, zeros below
//     at  0: values 0-7
//     at  8: values 8-15 (over the zeros of the first store)
//   so no byte outside the run is written and no store is narrower than 8.
#include <immintrin.h>

#include <cstring>

#include "radix/radix_kernels.h"

namespace kzp {

namespace {

constexpr double TWO52 = 4503599627370496.0;

// Integers below 2^52 in 64-bit lanes as doubles.
inline __m256d small_to_double(__m256i v) {
  const __m256d two52 = _mm256_set1_pd(TWO52);
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(v, _mm256_castpd_si256(two52))), two52);
}

// x = q m + r, 0 <= r < m, of doubles holding integers: q the nearest integer
// to x inv_m, then one correction; q and r as singles.
inline void split_singles(__m256d x, double inv_m, double m, __m128& q_out, __m128& r_out) {
  const __m256d two52 = _mm256_set1_pd(TWO52);
  const __m256d q = _mm256_sub_pd(_mm256_fmadd_pd(_mm256_set1_pd(inv_m), x, two52), two52);
  const __m256d r = _mm256_fnmadd_pd(_mm256_set1_pd(m), q, x);
  __m128 qs = _mm256_cvtpd_ps(q);
  __m128 rs = _mm256_cvtpd_ps(r);
  const __m128 neg = _mm_cmplt_ps(rs, _mm_setzero_ps());
  q_out = _mm_sub_ps(qs, _mm_and_ps(neg, _mm_set1_ps(1.0f)));
  r_out = _mm_add_ps(rs, _mm_and_ps(neg, _mm_set1_ps((float)m)));
}

// The four groups of four words.
inline void word_groups(const u64_t* words, __m128 g[4]) {
  const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
  const __m256d two52 = _mm256_set1_pd(TWO52);
  const __m256d t = small_to_double(_mm256_srli_epi64(w, 12));
  const __m256d q = _mm256_sub_pd(_mm256_fmadd_pd(t, _mm256_set1_pd(4.096e-7), two52), two52);
  const __m256d h = _mm256_mul_pd(small_to_double(_mm256_srli_epi64(w, 32)), _mm256_set1_pd(4294967296.0));
  const __m256d l = small_to_double(_mm256_and_si256(w, _mm256_set1_epi64x(0xFFFFFFFFll)));
  const __m256d r = _mm256_add_pd(_mm256_fnmadd_pd(_mm256_set1_pd(1e10), q, h), l);
  const __m256d neg = _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OQ);
  const __m256d hi = _mm256_sub_pd(q, _mm256_and_pd(neg, _mm256_set1_pd(1.0)));
  const __m256d lo = _mm256_add_pd(r, _mm256_and_pd(neg, _mm256_set1_pd(1e10)));
  split_singles(hi, 1e-5, 1e5, g[0], g[1]);
  split_singles(lo, 1e-5, 1e5, g[2], g[3]);
}

// The five values of eight groups as singles.
inline void group_digits(__m256 x, __m256 d[5]) {
  const __m256 bias = _mm256_set1_ps(7e-6f);
  const __m256 ten = _mm256_set1_ps(10.0f);
  __m256 m = _mm256_fmadd_ps(x, _mm256_set1_ps(1e-4f), bias);
  d[0] = _mm256_floor_ps(m);
  for (int k = 1; k < 5; k++) {
    m = _mm256_fmadd_ps(_mm256_sub_ps(m, d[k - 1]), ten, bias);
    d[k] = _mm256_floor_ps(m);
  }
}

// Four values of each lane into the bytes of one 32-bit lane, the first in the
// lowest byte: pairs joined as a + 256 b in single precision (exact), then the
// two pairs by a shift.
inline __m256i bytes4(__m256 a, __m256 b, __m256 c, __m256 d) {
  const __m256 s = _mm256_set1_ps(256.0f);
  const __m256i ab = _mm256_cvttps_epi32(_mm256_fmadd_ps(b, s, a));
  const __m256i cd = _mm256_cvttps_epi32(_mm256_fmadd_ps(d, s, c));
  return _mm256_or_si256(ab, _mm256_slli_epi32(cd, 16));
}

// Eight words (four when only the low half is valid) into their slots;
// `count` is 8 or 4. Word k + j goes to slot (word_count - 1 - k - j).
inline void eight_words(u8_t* out, const u64_t* words, u64_t k, u64_t word_count, int count) {
  __m128 lo[4], hi[4];
  word_groups(words + k, lo);
  if (count == 8) {
    word_groups(words + k + 4, hi);
  } else {
    for (int i = 0; i < 4; i++) hi[i] = lo[i];
  }
  __m256 d[4][5];
  for (int i = 0; i < 4; i++) group_digits(_mm256_set_m128(hi[i], lo[i]), d[i]);
  const __m256 zero = _mm256_setzero_ps();
  const __m256i v0 = bytes4(d[0][1], d[0][2], d[0][3], d[0][4]);
  const __m256i v1 = bytes4(d[1][0], d[1][1], d[1][2], d[1][3]);
  const __m256i v2 = bytes4(d[1][4], d[2][0], d[2][1], d[2][2]);
  const __m256i v3 = bytes4(d[2][3], d[2][4], d[3][0], d[3][1]);
  const __m256i v4 = bytes4(d[3][2], d[3][3], d[3][4], zero);

  // 64-bit lanes per word: unpacking gives words 0 1 4 5 and 2 3 6 7.
  const __m256i a_lo = _mm256_unpacklo_epi32(v0, v1), a_hi = _mm256_unpackhi_epi32(v0, v1);
  const __m256i b_lo = _mm256_unpacklo_epi32(v2, v3), b_hi = _mm256_unpackhi_epi32(v2, v3);
  alignas(32) u64_t A[8], B[8], C[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(A), _mm256_permute2x128_si256(a_lo, a_hi, 0x20));
  _mm256_store_si256(reinterpret_cast<__m256i*>(A + 4), _mm256_permute2x128_si256(a_lo, a_hi, 0x31));
  _mm256_store_si256(reinterpret_cast<__m256i*>(B), _mm256_permute2x128_si256(b_lo, b_hi, 0x20));
  _mm256_store_si256(reinterpret_cast<__m256i*>(B + 4), _mm256_permute2x128_si256(b_lo, b_hi, 0x31));
  _mm256_store_si256(reinterpret_cast<__m256i*>(C),
                     _mm256_slli_epi64(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(v4)), 40));
  _mm256_store_si256(reinterpret_cast<__m256i*>(C + 4),
                     _mm256_slli_epi64(_mm256_cvtepu32_epi64(_mm256_extracti128_si256(v4, 1)), 40));
  for (int j = 0; j < count; j++) {
    u8_t* slot = out + 19 * (word_count - 1 - k - (u64_t)j);
    std::memcpy(slot + 11, &C[j], 8);
    std::memcpy(slot, &A[j], 8);
    std::memcpy(slot + 8, &B[j], 8);
  }
}

}  // namespace

void dec_words_to_chars_avx2(u8_t* out, const u64_t* words, u64_t word_count) {
  u64_t k = 0;
  for (; k + 8 <= word_count; k += 8) eight_words(out, words, k, word_count, 8);
  if (k + 4 <= word_count) {
    eight_words(out, words, k, word_count, 4);
    k += 4;
  }
  // The most significant word_count mod 4 words one at a time.
  for (; k < word_count; k++) dec_word_to_chars(out + 19 * (word_count - 1 - k), words[k]);
}

void hex_words_to_chars_avx2(u8_t* out, const u64_t* words, u64_t word_count) {
  // Bytes reversed inside each word (most significant first), then the high
  // and low nibble of each byte interleaved: one 16-byte store per word.
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                           15, 14, 13, 12, 11, 10, 9, 8);
  const __m256i low4 = _mm256_set1_epi8(15);
  u64_t k = 0;
  for (; k + 4 <= word_count; k += 4) {
    const __m256i w = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k)), reverse);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(w, 4), low4);
    const __m256i lo = _mm256_and_si256(w, low4);
    const __m256i even = _mm256_unpacklo_epi8(hi, lo);  // words k, k + 2
    const __m256i odd = _mm256_unpackhi_epi8(hi, lo);   // words k + 1, k + 3
    u8_t* slot = out + 16 * (word_count - 1 - k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(slot), _mm256_castsi256_si128(even));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(slot - 16), _mm256_castsi256_si128(odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(slot - 32), _mm256_extracti128_si256(even, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(slot - 48), _mm256_extracti128_si256(odd, 1));
  }
  if (k < word_count) hex_words_to_chars_portable(out, words + k, word_count - k);
}

const RadixKernels& radix_kernels_avx2() {
  static constexpr RadixKernels table = {dec_words_to_chars_avx2, hex_words_to_chars_avx2};
  return table;
}

}  // namespace kzp
