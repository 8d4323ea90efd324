// The residue arithmetic of n64_residue.h on four 64-bit lanes of an AVX2 vector,
// built from 32x32->64 lane products only (there is no 64-bit lane multiply).
// Only the vesk kernels (files ending in _avx2.cpp) include this header. Loads and
// stores are the unaligned forms: a table block that is not 32-byte aligned is
// reported when it is built and must still work (it only costs speed).
#pragma once
#if !defined(TARNEX_AVX2_FILE)
#error "vector code: only kernel files (_avx2) include this header"
#endif
#include <immintrin.h>
#include "multiply/ntt64/n64_table.h"

namespace kzp {

// The prime's constant vectors, loaded once per kernel call.
struct N64_Lanes {
  __m256i p, neg_p_hi, recip_lo, recip_lo_sw, recip_hi;
  // All ones in the lanes whose floor(2^64/p) is 3 rather than 2 (p lies between
  // 2^62 and 2^63), so w*floor(2^64/p) is 2w plus w where set.
  __m256i recip_hi_is3;
  // p >> 32: p = 1 + (p >> 32)*2^32, which makes -1/p mod 2^64 = (p >> 32)*2^32 - 1.
  __m256i p_hi;
  explicit N64_Lanes(const N64_PrimeHeader& h)
      : p(load(h.p)),
        neg_p_hi(load(h.neg_p_hi)),
        recip_lo(load(h.recip_lo)),
        recip_lo_sw(load(h.recip_lo_sw)),
        recip_hi(load(h.recip_hi)),
        recip_hi_is3(_mm256_cmpeq_epi64(recip_hi, _mm256_set1_epi64x(3))),
        p_hi(_mm256_srli_epi64(p, 32)) {}
  static __m256i load(const u64_t* v) { return _mm256_loadu_si256((const __m256i*)v); }
};

// Exchanges the two 32-bit halves of every lane.
inline __m256i n64v_swap32(__m256i x) { return _mm256_shuffle_epi32(x, 0xB1); }

// All ones in 32-bit lanes 0 to n-1 of eight (a mask for partial loads and stores).
inline __m256i n64v_first_lanes(u32_t n) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32((int)n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Exchanges rows and columns of a 4x4 matrix of 64-bit values.
inline void n64v_transpose4(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
  __m256i t0 = _mm256_unpacklo_epi64(a, b), t1 = _mm256_unpackhi_epi64(a, b);
  __m256i t2 = _mm256_unpacklo_epi64(c, d), t3 = _mm256_unpackhi_epi64(c, d);
  a = _mm256_permute2x128_si256(t0, t2, 0x20);
  b = _mm256_permute2x128_si256(t1, t3, 0x20);
  c = _mm256_permute2x128_si256(t0, t2, 0x31);
  d = _mm256_permute2x128_si256(t1, t3, 0x31);
}

// Picks b in the lanes where the sign bit of m is set and a elsewhere (one blend;
// every correction below is "add p back where the signed result is negative").
inline __m256i n64v_select_neg(__m256i a, __m256i b, __m256i m) {
  return _mm256_castpd_si256(_mm256_blendv_pd(_mm256_castsi256_pd(a), _mm256_castsi256_pd(b), _mm256_castsi256_pd(m)));
}

inline __m256i n64v_add_mod(__m256i a, __m256i b, const N64_Lanes& k) {
  __m256i t = _mm256_add_epi64(a, b);
  __m256i s = _mm256_sub_epi64(t, k.p);
  return n64v_select_neg(s, t, s);
}
inline __m256i n64v_sub_mod(__m256i a, __m256i b, const N64_Lanes& k) {
  __m256i d = _mm256_sub_epi64(a, b);
  return n64v_select_neg(d, _mm256_add_epi64(d, k.p), d);
}
inline __m256i n64v_reduce_lazy(__m256i x, const N64_Lanes& k) {
  __m256i d = _mm256_sub_epi64(x, k.p);
  return n64v_select_neg(d, x, d);
}

// floor(x*y/2^64), y_sw = swap32(y).
inline __m256i n64v_mulhi(__m256i x, __m256i y, __m256i y_sw) {
  __m256i x_sw = n64v_swap32(x);
  __m256i ll = _mm256_mul_epu32(x, y);
  __m256i lh = _mm256_mul_epu32(x, y_sw);
  __m256i hl = _mm256_mul_epu32(x_sw, y);
  __m256i hh = _mm256_mul_epu32(x_sw, y_sw);
  __m256i low32 = _mm256_set1_epi64x(0xffffffff);
  __m256i mid = _mm256_add_epi64(_mm256_add_epi64(lh, _mm256_srli_epi64(ll, 32)), _mm256_and_si256(hl, low32));
  return _mm256_add_epi64(_mm256_add_epi64(hh, _mm256_srli_epi64(mid, 32)), _mm256_srli_epi64(hl, 32));
}

// t*w mod p in [0, 2p), uncorrected: w < p with companion c (and the halves-
// exchanged copies w_sw, c_sw).
inline __m256i n64v_twiddle_mul(__m256i t, __m256i w, __m256i w_sw, __m256i c, __m256i c_sw, const N64_Lanes& k) {
  __m256i q = n64v_mulhi(t, c, c_sw);
  __m256i lo = _mm256_mul_epu32(t, w);
  __m256i cross = _mm256_mullo_epi32(t, w_sw);  // halves: t0*w1 and t1*w0, low 32 bits
  cross = _mm256_add_epi32(cross, n64v_swap32(cross));
  __m256i qn = _mm256_mul_epu32(q, k.neg_p_hi);
  __m256i high = _mm256_slli_epi64(_mm256_add_epi32(cross, qn), 32);
  return _mm256_add_epi64(_mm256_sub_epi64(lo, q), high);
}
inline __m256i n64v_mul_shoup(__m256i t, __m256i w, __m256i w_sw, __m256i c, __m256i c_sw, const N64_Lanes& k) {
  return n64v_reduce_lazy(n64v_twiddle_mul(t, w, w_sw, c, c_sw, k), k);
}

// floor(w*2^64/p) for w < p, exactly.
inline __m256i n64v_companion(__m256i w, const N64_Lanes& k) {
  __m256i whi = _mm256_add_epi64(_mm256_add_epi64(w, w), _mm256_and_si256(w, k.recip_hi_is3));
  __m256i q = _mm256_add_epi64(whi, n64v_mulhi(w, k.recip_lo, k.recip_lo_sw));
  __m256i r = _mm256_sub_epi64(_mm256_slli_epi64(_mm256_mul_epu32(q, k.neg_p_hi), 32), q);
  __m256i m = _mm256_cmpgt_epi64(_mm256_sub_epi64(r, k.p), _mm256_set1_epi64x(-1));
  return _mm256_sub_epi64(q, m);
}

// Montgomery product: (x*y + m*p)/2^64 with m = -x*y/p mod 2^64, congruent to
// x*y/2^64 and below 2p for any x and y < p. It needs no companion of y, which
// suits factors computed on the fly (running twiddles kept as y = a*2^64 mod p).
inline __m256i n64v_redc_mul(__m256i x, __m256i y, const N64_Lanes& k) {
  __m256i x_sw = n64v_swap32(x), y_sw = n64v_swap32(y);
  __m256i ll = _mm256_mul_epu32(x, y);
  __m256i lh = _mm256_mul_epu32(x, y_sw);
  __m256i hl = _mm256_mul_epu32(x_sw, y);
  __m256i hh = _mm256_mul_epu32(x_sw, y_sw);
  __m256i low32 = _mm256_set1_epi64x(0xffffffff);
  __m256i mid = _mm256_add_epi64(_mm256_add_epi64(lh, _mm256_srli_epi64(ll, 32)), _mm256_and_si256(hl, low32));
  __m256i hi = _mm256_add_epi64(_mm256_add_epi64(hh, _mm256_srli_epi64(mid, 32)), _mm256_srli_epi64(hl, 32));
  __m256i lo = _mm256_blend_epi32(ll, _mm256_slli_epi64(mid, 32), 0xAA);
  // m = lo*((p >> 32)*2^32 - 1) mod 2^64; m*p = m + m*(p >> 32)*2^32, whose high
  // word is m1*(p >> 32) + ((m1 + m0*(p >> 32)) >> 32) for m = m1*2^32 + m0.
  __m256i m = _mm256_sub_epi64(_mm256_slli_epi64(_mm256_mul_epu32(ll, k.p_hi), 32), lo);
  __m256i m1 = _mm256_srli_epi64(m, 32);
  __m256i z = _mm256_add_epi64(m1, _mm256_mul_epu32(m, k.p_hi));
  __m256i mp_hi = _mm256_add_epi64(_mm256_mul_epu32(m1, k.p_hi), _mm256_srli_epi64(z, 32));
  // The low words of x*y and m*p add up to 2^64 unless both are 0.
  __m256i carry = _mm256_add_epi64(_mm256_cmpeq_epi64(lo, _mm256_setzero_si256()), _mm256_set1_epi64x(1));
  return _mm256_add_epi64(_mm256_add_epi64(hi, mp_hi), carry);
}

// The product of x (< p) and any y: congruent to x*y, below 2p.
inline __m256i n64v_mul_residues(__m256i x, __m256i y, const N64_Lanes& k) {
  __m256i c = n64v_companion(x, k);
  return n64v_twiddle_mul(y, x, n64v_swap32(x), c, n64v_swap32(c), k);
}

// Butterflies (see n64_residue.h).
inline void n64v_fwd_butterfly(__m256i& x, __m256i& y, __m256i w, __m256i w_sw, __m256i c, __m256i c_sw,
                               const N64_Lanes& k) {
  __m256i s = n64v_add_mod(x, y, k);
  __m256i d = _mm256_add_epi64(_mm256_sub_epi64(x, y), k.p);
  y = n64v_mul_shoup(d, w, w_sw, c, c_sw, k);
  x = s;
}
inline void n64v_fwd_butterfly(__m256i& x, __m256i& y, const N64_Lanes& k) {
  __m256i s = n64v_add_mod(x, y, k);
  y = n64v_sub_mod(x, y, k);
  x = s;
}
inline void n64v_inv_butterfly(__m256i& x, __m256i& y, __m256i w, __m256i w_sw, __m256i c, __m256i c_sw,
                               const N64_Lanes& k) {
  __m256i v = n64v_mul_shoup(y, w, w_sw, c, c_sw, k);
  __m256i u = n64v_reduce_lazy(x, k);
  x = _mm256_add_epi64(u, v);
  y = _mm256_add_epi64(_mm256_sub_epi64(u, v), k.p);
}
inline void n64v_inv_butterfly(__m256i& x, __m256i& y, const N64_Lanes& k) {
  __m256i v = n64v_reduce_lazy(y, k);
  __m256i u = n64v_reduce_lazy(x, k);
  x = _mm256_add_epi64(u, v);
  y = _mm256_add_epi64(_mm256_sub_epi64(u, v), k.p);
}

}  // namespace kzp
