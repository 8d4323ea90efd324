// The recombination of the 48-bit NTT in doubles, four points at a time: the
// vector form of C17_recombine (c17_recombine_x64.cpp), another algorithm with
// the same values.
//
// X = sum_j y_j*C_j - q*P with C_j = P/p_j in 48-bit digits and q the rounded
// sum of y_j/p_j (y_j canonical, scaled so that X is the point's value). Every
// product y_j*c (below 2^96) splits exactly into hi*2^48 + lo: hi*2^48 is the
// product rounded against 1.5*2^100 (whose last mantissa bit is worth 2^48),
// lo = y_j*c - hi*2^48 by a fused multiply-subtract, |lo| <= 2^47. Column d
// sums the lo of digit d and the hi of digit d - 1: at most 18 terms below
// 2^48, minus q times a digit of P, all exact in doubles. One carry pass
// leaves digits in [-2^47, 2^47] and the top digit signed, for the carry
// kernel (which takes signed limbs).
#include <immintrin.h>
#include "multiply/c17/c17_recombine.h"

namespace kzp {

namespace {

constexpr double ROUND = 6755399441055744.0;                   // 1.5*2^52
constexpr double ROUND48 = 1901475900342344102245054808064.0;  // 1.5*2^100
constexpr double TWO48 = 281474976710656.0;                    // 2^48
constexpr double TWO_M48 = 1.0 / 281474976710656.0;            // 2^-48
constexpr long long ROUND_BITS = 0x4338000000000000ll;

inline __m256d lane_to_double(__m256i x) {
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(x, _mm256_set1_epi64x(ROUND_BITS))), _mm256_set1_pd(ROUND));
}
inline __m256i double_to_lane(__m256d x) {
  return _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(x, _mm256_set1_pd(ROUND))), _mm256_set1_epi64x(ROUND_BITS));
}
inline __m256d round_int(__m256d x) {
  return _mm256_sub_pd(_mm256_add_pd(x, _mm256_set1_pd(ROUND)), _mm256_set1_pd(ROUND));
}

}  // namespace

u64_t C17_recombine_avx2(const C17_Entry* e, u32_t kb, u64_t P, const u64_t* res, s64_t* coefs) {
  const u32_t f = e->f, G = e->groups, lanes = 4 * G;
  // The digits as doubles; cofactors have f - 1 digits.
  double cof[9][9], mod[9];
  for (u32_t j = 0; j < f; j++)
    for (u32_t d = 0; d < f; d++) cof[j][d] = (double)e->cofactor[j][d];
  for (u32_t d = 0; d < f; d++) mod[d] = (double)e->modulus[d];
  // The value bound of the redundancy check, one bit wider than the scalar
  // form's: the balanced digits below the top one move it by half a unit.
  const __m256i bound = _mm256_set1_epi64x((long long)1 << (kb + 1));
  __m256i top = _mm256_setzero_si256();
  for (u64_t i = 0; i < P; i += 4) {
    // The residues of points i..i+3 by prime: a 4x4 transpose per group.
    __m256d y[12];
    for (u32_t g = 0; g < G; g++) {
      const u64_t* base = res + lanes * i + 4 * g;
      const __m256i r0 = _mm256_loadu_si256((const __m256i*)base);
      const __m256i r1 = _mm256_loadu_si256((const __m256i*)(base + lanes));
      const __m256i r2 = _mm256_loadu_si256((const __m256i*)(base + 2 * lanes));
      const __m256i r3 = _mm256_loadu_si256((const __m256i*)(base + 3 * lanes));
      const __m256i a = _mm256_unpacklo_epi64(r0, r1), b = _mm256_unpackhi_epi64(r0, r1);
      const __m256i c = _mm256_unpacklo_epi64(r2, r3), d = _mm256_unpackhi_epi64(r2, r3);
      y[4 * g + 0] = lane_to_double(_mm256_permute2x128_si256(a, c, 0x20));
      y[4 * g + 1] = lane_to_double(_mm256_permute2x128_si256(b, d, 0x20));
      y[4 * g + 2] = lane_to_double(_mm256_permute2x128_si256(a, c, 0x31));
      y[4 * g + 3] = lane_to_double(_mm256_permute2x128_si256(b, d, 0x31));
    }
    __m256d s = _mm256_setzero_pd();
    for (u32_t j = 0; j < f; j++) s = _mm256_fmadd_pd(y[j], _mm256_set1_pd(e->recip[j]), s);
    const __m256d q = round_int(s);

    __m256d D[10];
    for (u32_t d = 0; d <= f; d++) D[d] = _mm256_setzero_pd();
    for (u32_t j = 0; j < f; j++) {
      for (u32_t d = 0; d + 1 < f; d++) {
        const __m256d c = _mm256_set1_pd(cof[j][d]);
        const __m256d hi = _mm256_sub_pd(_mm256_fmadd_pd(y[j], c, _mm256_set1_pd(ROUND48)), _mm256_set1_pd(ROUND48));
        D[d] = _mm256_add_pd(D[d], _mm256_fmsub_pd(y[j], c, hi));
        D[d + 1] = _mm256_fmadd_pd(hi, _mm256_set1_pd(TWO_M48), D[d + 1]);
      }
    }
    for (u32_t d = 0; d < f; d++) D[d] = _mm256_fnmadd_pd(q, _mm256_set1_pd(mod[d]), D[d]);
    // Carry once up the digits; the top digit takes what is left.
    for (u32_t d = 0; d + 1 < f; d++) {
      const __m256d c = round_int(_mm256_mul_pd(D[d], _mm256_set1_pd(TWO_M48)));
      D[d] = _mm256_fnmadd_pd(c, _mm256_set1_pd(TWO48), D[d]);
      D[d + 1] = _mm256_add_pd(D[d + 1], c);
    }
    for (u32_t d = 0; d < f; d++) _mm256_storeu_si256((__m256i*)(coefs + d * P + i), double_to_lane(D[d]));
    const __m256i L = double_to_lane(D[f - 1]);
    top = _mm256_or_si256(top, _mm256_srli_epi64(_mm256_add_epi64(L, bound), kb + 2));
  }
  alignas(32) u64_t t[4];
  _mm256_store_si256((__m256i*)t, top);
  return t[0] | t[1] | t[2] | t[3];
}

}  // namespace kzp
