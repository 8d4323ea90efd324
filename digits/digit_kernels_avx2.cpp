// The digit kernels on AVX2 (vesk). They give the same bytes and words as the
// portable kernels of digit_kernels.cpp.
#include <immintrin.h>
#include <cstring>
#include "digits/digit_kernels.h"
#include "digits/digit_kernels_impl.h"
#include "digits/digit_ops_avx2.h"

namespace kzp {

namespace {

using digit_impl::DigitAvx2Ops;

//------------------------------------------------------------------------------
// Packing

inline u64_t pack_dec_tail(u32_t a, u32_t b, const u8_t* v) {
  return (u64_t)a * 100000000000ull + (u64_t)b * 1000 + (u32_t)(v[0] * 100 + v[1] * 10 + v[2]);
}

// Two words per step, one in each 128-bit lane: the first 16 digits of a word
// are joined into pairs (x10), quadruples (x100) and two groups of eight
// (x10^4) by lane-wise multiply-adds; the last three digits and the final
// 10^11 * A + 10^3 * B + C are scalar. The loads read digits 0..15 of each word
// and never pass its end.
void pack_dec_avx2(const u8_t* v, u64_t* words, upL_t n) {
  const __m256i by10 = _mm256_set1_epi16(0x010A);
  const __m256i by100 = _mm256_set1_epi32(0x00010064);
  const __m256i by10000 = _mm256_set1_epi32(0x00012710);
  upL_t k = 0;
  for (; k + 2 <= n; k += 2) {
    const u8_t* p = v + 19 * k;
    __m256i x = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    x = _mm256_inserti128_si256(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 19)), 1);
    x = _mm256_maddubs_epi16(x, by10);
    x = _mm256_madd_epi16(x, by100);
    x = _mm256_packus_epi32(x, x);
    x = _mm256_madd_epi16(x, by10000);  // [A0 B0 A0 B0 | A1 B1 A1 B1]
    u32_t g[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g), x);
    words[k] = pack_dec_tail(g[0], g[1], p + 16);
    words[k + 1] = pack_dec_tail(g[4], g[5], p + 35);
  }
  if (k < n) digit_kernels_portable.pack_dec_words(v + 19 * k, words + k, n - k);
}

// Four words per step: pairs of digit values become bytes (first digit in the
// high nibble), the bytes of each word are gathered and reversed into the
// little-endian word.
void pack_hex_avx2(const u8_t* v, u64_t* words, upL_t n) {
  const __m256i by16 = _mm256_set1_epi16(0x0110);
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,  //
                                           7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  upL_t k = 0;
  for (; k + 4 <= n; k += 4) {
    __m256i a = _mm256_maddubs_epi16(DigitAvx2Ops::load(v + 16 * k), by16);
    __m256i b = _mm256_maddubs_epi16(DigitAvx2Ops::load(v + 16 * k + 32), by16);
    __m256i c = _mm256_packus_epi16(a, b);                     // words 0 2 | 1 3
    c = _mm256_permute4x64_epi64(c, _MM_SHUFFLE(3, 1, 2, 0));  // words 0 1 2 3
    c = _mm256_shuffle_epi8(c, reverse);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + k), c);
  }
  if (k < n) digit_kernels_portable.pack_hex_words(v + 16 * k, words + k, n - k);
}

//------------------------------------------------------------------------------
// Unpacking

// 2^52 (a function, not a static: no vector instruction runs before main).
inline __m256d two52() { return _mm256_set1_pd(4503599627370496.0); }

// Integers below 2^52 held in 64-bit lanes, as doubles.
inline __m256d small_u64_to_double(__m256i v) {
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(v, _mm256_castpd_si256(two52()))), two52());
}

inline __m256d round_nearest(__m256d x) { return _mm256_sub_pd(_mm256_add_pd(x, two52()), two52()); }

// x = q * m + r with 0 <= r < m, for doubles holding integers: q is the
// nearest integer to x / m, lowered once when r comes out negative.
inline void split(__m256d x, double inv_m, double m, __m256d& q, __m256d& r) {
  q = round_nearest(_mm256_mul_pd(x, _mm256_set1_pd(inv_m)));
  r = _mm256_fnmadd_pd(q, _mm256_set1_pd(m), x);
  __m256d neg = _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OQ);
  q = _mm256_sub_pd(q, _mm256_and_pd(neg, _mm256_set1_pd(1.0)));
  r = _mm256_add_pd(r, _mm256_and_pd(neg, _mm256_set1_pd(m)));
}

// Four words below 10^19 as four parts each, in 32-bit lanes with one word per
// 128-bit row: word j gives [w / 10^15, w / 10^10 mod 10^5, w / 10^5 mod 10^5,
// w mod 10^5] (the first below 10^4). The word is first cut at 10^10 as
// (w >> 12) * 4096 - hi * 10^10 + (w & 4095), exact under one fused rounding.
inline void dec_parts(const u64_t* words, __m256i& w01, __m256i& w23) {
  __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
  __m256d top = small_u64_to_double(_mm256_srli_epi64(u, 12));
  __m256d low12 = small_u64_to_double(_mm256_and_si256(u, _mm256_set1_epi64x(4095)));
  __m256d hi = round_nearest(_mm256_mul_pd(top, _mm256_set1_pd(4.096e-7)));
  __m256d lo = _mm256_fnmadd_pd(hi, _mm256_set1_pd(1e10), _mm256_mul_pd(top, _mm256_set1_pd(4096.0)));
  lo = _mm256_add_pd(lo, low12);
  __m256d neg = _mm256_cmp_pd(lo, _mm256_setzero_pd(), _CMP_LT_OQ);
  hi = _mm256_sub_pd(hi, _mm256_and_pd(neg, _mm256_set1_pd(1.0)));
  lo = _mm256_add_pd(lo, _mm256_and_pd(neg, _mm256_set1_pd(1e10)));
  __m256d hh, hl, lh, ll;
  split(hi, 1e-5, 1e5, hh, hl);
  split(lo, 1e-5, 1e5, lh, ll);
  // rows: part, lanes: word -> rows: word, lanes: part
  __m128i q0 = _mm256_cvttpd_epi32(hh), q1 = _mm256_cvttpd_epi32(hl);
  __m128i q2 = _mm256_cvttpd_epi32(lh), q3 = _mm256_cvttpd_epi32(ll);
  __m128i t0 = _mm_unpacklo_epi32(q0, q1), t1 = _mm_unpackhi_epi32(q0, q1);
  __m128i t2 = _mm_unpacklo_epi32(q2, q3), t3 = _mm_unpackhi_epi32(q2, q3);
  w01 = _mm256_setr_m128i(_mm_unpacklo_epi64(t0, t2), _mm_unpackhi_epi64(t0, t2));
  w23 = _mm256_setr_m128i(_mm_unpacklo_epi64(t1, t3), _mm_unpackhi_epi64(t1, t3));
}

// The five digits of parts q below 10^5, all at once in single precision:
// t_j = floor(q * 10^-j + b_j) is floor(q / 10^j), since q / 10^j lies at
// least 10^-j below the next integer and b_j = 10^-j / 2 is more than the
// error of one fused rounding with the rounded factor; then digit k is
// t_(4-k) - 10 t_(5-k).
inline void part_digits(__m256i parts, __m256i d[5]) {
  const __m256 q = _mm256_cvtepi32_ps(parts), ten = _mm256_set1_ps(10.0f);
  __m256 t[5];
  t[0] = q;
  t[1] = _mm256_floor_ps(_mm256_fmadd_ps(q, _mm256_set1_ps(1e-1f), _mm256_set1_ps(5e-2f)));
  t[2] = _mm256_floor_ps(_mm256_fmadd_ps(q, _mm256_set1_ps(1e-2f), _mm256_set1_ps(5e-3f)));
  t[3] = _mm256_floor_ps(_mm256_fmadd_ps(q, _mm256_set1_ps(1e-3f), _mm256_set1_ps(5e-4f)));
  t[4] = _mm256_floor_ps(_mm256_fmadd_ps(q, _mm256_set1_ps(1e-4f), _mm256_set1_ps(5e-5f)));
  d[0] = _mm256_cvttps_epi32(t[4]);
  d[1] = _mm256_cvttps_epi32(_mm256_fnmadd_ps(ten, t[4], t[3]));
  d[2] = _mm256_cvttps_epi32(_mm256_fnmadd_ps(ten, t[3], t[2]));
  d[3] = _mm256_cvttps_epi32(_mm256_fnmadd_ps(ten, t[2], t[1]));
  d[4] = _mm256_cvttps_epi32(_mm256_fnmadd_ps(ten, t[1], t[0]));
}

// Two words, one per 128-bit row of d: byte 4k + j of `head` is digit k of
// part j, byte j of `last` digit 4 of part j. The word's 19 digits are
// part 0's digits 1-4, then the five digits of parts 1, 2 and 3.
template <bool CHARS>
inline void store_two_words(u8_t* out, const __m256i d[5]) {
  __m256i head = _mm256_packus_epi16(_mm256_packs_epi32(d[0], d[1]), _mm256_packs_epi32(d[2], d[3]));
  __m256i last = _mm256_packus_epi16(_mm256_packs_epi32(d[4], d[4]), _mm256_setzero_si256());
  const __m256i head16 = _mm256_setr_epi8(4, 8, 12, -1, 1, 5, 9, 13, -1, 2, 6, 10, 14, -1, 3, 7,  //
                                          4, 8, 12, -1, 1, 5, 9, 13, -1, 2, 6, 10, 14, -1, 3, 7);
  const __m256i last16 = _mm256_setr_epi8(-1, -1, -1, 0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1,  //
                                          -1, -1, -1, 0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1);
  const __m256i head3 = _mm256_setr_epi8(11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                         11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i last3 = _mm256_setr_epi8(-1, -1, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                         -1, -1, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(head, head16), _mm256_shuffle_epi8(last, last16));
  __m256i tail = _mm256_or_si256(_mm256_shuffle_epi8(head, head3), _mm256_shuffle_epi8(last, last3));
  if (CHARS) {
    first = _mm256_add_epi8(first, _mm256_set1_epi8('0'));
    tail = _mm256_add_epi8(tail, _mm256_set1_epi8('0'));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 19), _mm256_extracti128_si256(first, 1));
  u32_t t0 = (u32_t)_mm256_extract_epi32(tail, 0), t1 = (u32_t)_mm256_extract_epi32(tail, 4);
  std::memcpy(out + 16, &t0, 3);
  std::memcpy(out + 35, &t1, 3);
}

template <bool CHARS>
void unpack_dec_avx2(u8_t* out, const u64_t* words, upL_t n) {
  upL_t k = 0;
  for (; k + 4 <= n; k += 4) {
    __m256i w01, w23, d[5];
    dec_parts(words + k, w01, w23);
    part_digits(w01, d);
    store_two_words<CHARS>(out + 19 * k, d);
    part_digits(w23, d);
    store_two_words<CHARS>(out + 19 * k + 38, d);
  }
  if (k < n)
    (CHARS ? digit_kernels_portable.unpack_dec_chars : digit_kernels_portable.unpack_dec_values)(out + 19 * k,
                                                                                                 words + k, n - k);
}

// Four words per step: the bytes of each word reversed (top byte first), split
// into high and low nibbles and interleaved.
template <bool CHARS>
void unpack_hex_avx2(u8_t* out, const u64_t* words, upL_t n) {
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,  //
                                           7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m256i nibble = _mm256_set1_epi8(15);
  upL_t k = 0;
  for (; k + 4 <= n; k += 4) {
    __m256i w = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k)), reverse);
    __m256i hi = _mm256_and_si256(_mm256_srli_epi16(w, 4), nibble);
    __m256i lo = _mm256_and_si256(w, nibble);
    __m256i u0 = _mm256_unpacklo_epi8(hi, lo);  // words 0 | 2
    __m256i u1 = _mm256_unpackhi_epi8(hi, lo);  // words 1 | 3
    __m256i a = _mm256_permute2x128_si256(u0, u1, 0x20);
    __m256i b = _mm256_permute2x128_si256(u0, u1, 0x31);
    if (CHARS) {
      const __m256i zero = _mm256_set1_epi8('0'), nine = _mm256_set1_epi8(9), gap = _mm256_set1_epi8('a' - '0' - 10);
      a = _mm256_add_epi8(_mm256_add_epi8(a, zero), _mm256_and_si256(_mm256_cmpgt_epi8(a, nine), gap));
      b = _mm256_add_epi8(_mm256_add_epi8(b, zero), _mm256_and_si256(_mm256_cmpgt_epi8(b, nine), gap));
    }
    DigitAvx2Ops::store(out + 16 * k, a);
    DigitAvx2Ops::store(out + 16 * k + 32, b);
  }
  if (k < n)
    (CHARS ? digit_kernels_portable.unpack_hex_chars : digit_kernels_portable.unpack_hex_values)(out + 16 * k,
                                                                                                 words + k, n - k);
}

//------------------------------------------------------------------------------
// Counting

constexpr upL_t COUNT_BLOCK = 4096;

// One pass over a block for the values FIRST .. FIRST+COUNT-1 (COUNT <= 4):
// per value 32 lanes of 8-bit counters, each compare adding one where the
// byte equals the value (a lane sees at most 128 bytes), summed at the end.
template <int FIRST, int COUNT>
inline void count_pass(u64_t* counts, const u8_t* block) {
  // (unrolled, so that the counters stay in registers)
  __m256i acc[COUNT], val[COUNT];
#pragma GCC unroll 4
  for (int j = 0; j < COUNT; j++) {
    acc[j] = _mm256_setzero_si256();
    val[j] = _mm256_set1_epi8((char)(FIRST + j));
  }
  for (upL_t i = 0; i < COUNT_BLOCK; i += 32) {
    __m256i v = DigitAvx2Ops::load(block + i);
#pragma GCC unroll 4
    for (int j = 0; j < COUNT; j++) acc[j] = _mm256_sub_epi8(acc[j], _mm256_cmpeq_epi8(v, val[j]));
  }
#pragma GCC unroll 4
  for (int j = 0; j < COUNT; j++) {
    __m256i s = _mm256_sad_epu8(acc[j], _mm256_setzero_si256());
    counts[FIRST + j] += (u64_t)_mm256_extract_epi64(s, 0) + (u64_t)_mm256_extract_epi64(s, 1) +
                         (u64_t)_mm256_extract_epi64(s, 2) + (u64_t)_mm256_extract_epi64(s, 3);
  }
}

template <unsigned RADIX>
inline void count_block(u64_t* counts, const u8_t* block) {
  count_pass<0, 4>(counts, block);
  count_pass<4, 4>(counts, block);
  if constexpr (RADIX == 10) {
    count_pass<8, 2>(counts, block);
  } else {
    count_pass<8, 4>(counts, block);
    count_pass<12, 4>(counts, block);
  }
}

// Whole blocks by vector passes; a block whose counts fall short of its size
// holds a byte outside the radix, which the byte step then finds.
template <unsigned RADIX>
upL_t tally_avx2(u64_t* counts, const u8_t* v, upL_t n) {
  u64_t local[RADIX] = {};
  upL_t i = 0;
  for (; i + COUNT_BLOCK <= n; i += COUNT_BLOCK) {
    u64_t block[RADIX] = {};
    count_block<RADIX>(block, v + i);
    u64_t sum = 0;
    for (unsigned d = 0; d < RADIX; d++) sum += block[d];
    if (sum != COUNT_BLOCK) return i + digit_impl::tally_bytes(block, v + i, COUNT_BLOCK, RADIX);
    for (unsigned d = 0; d < RADIX; d++) local[d] += block[d];
  }
  upL_t bad = digit_impl::tally_bytes(local, v + i, n - i, RADIX);
  if (bad != n - i) return i + bad;
  for (unsigned d = 0; d < RADIX; d++) counts[d] += local[d];
  return n;
}

}  // namespace

const DigitKernels digit_kernels_avx2 = {
    "AVX2",
    digit_impl::dec_values_to_chars<DigitAvx2Ops>,
    digit_impl::hex_values_to_chars<DigitAvx2Ops>,
    digit_impl::dec_chars_to_values<DigitAvx2Ops>,
    digit_impl::hex_chars_to_values<DigitAvx2Ops>,
    pack_dec_avx2,
    pack_hex_avx2,
    unpack_dec_avx2<false>,
    unpack_dec_avx2<true>,
    unpack_hex_avx2<false>,
    unpack_hex_avx2<true>,
    tally_avx2<10>,
    tally_avx2<16>,
};

}  // namespace kzp
