// The lane library of the 48-bit NTT on four 64-bit lanes of an AVX2 vector: the
// vector form of the operations of c17_residue.h, under the same names (read
// that header for the lane states; the vector lanes are sign-extended and need
// no bias). Products and reductions run in doubles: the exact product split by
// a fused multiply-add, the quotient through the double reciprocal. Companions
// of variable factors take 32x32-bit multiplies. No 64-bit multiply, no
// division, no branch.
//
// Signed lanes leave no use for a product with its quotient rounded down: the
// Horner step of the input stage takes the rounded product (C17_mulmod_fixed),
// whose result in (-p, p) plus a field stays far below 2^51.
//
// Only kernel files (_avx2) include this header.
#pragma once
#if !defined(TARNEX_AVX2_FILE)
#error "vector code: only kernel files (_avx2) include this header"
#endif
#include <immintrin.h>
#include "multiply/c17/c17_residue.h"
#include "multiply/c17/c17_tables.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN

using C17V = __m256i;
using C17D = __m256d;

inline C17V c17v_load(const void* p) { return _mm256_loadu_si256((const __m256i*)p); }
inline void c17v_store(void* p, C17V v) { _mm256_storeu_si256((__m256i*)p, v); }
inline C17V c17v_load_stream(const void* p) { return _mm256_stream_load_si256((const __m256i*)p); }
inline void c17v_stream(void* p, C17V v) { _mm256_stream_si256((__m256i*)p, v); }
inline C17V c17v_set1(u64_t x) { return _mm256_set1_epi64x((long long)x); }
inline C17D c17v_dset1(double x) { return _mm256_set1_pd(x); }
inline C17D c17v_asd(C17V v) { return _mm256_castsi256_pd(v); }
inline C17V c17v_asi(C17D v) { return _mm256_castpd_si256(v); }
inline C17V c17v_add(C17V a, C17V b) { return _mm256_add_epi64(a, b); }
inline C17V c17v_sub(C17V a, C17V b) { return _mm256_sub_epi64(a, b); }

// The fixed constants, as bit patterns.
constexpr u64_t C17V_TWO52_BITS = 0x4330000000000000ull;   // 2^52
constexpr u64_t C17V_TWO104_BITS = 0x4670000000000000ull;  // 2^104
constexpr double C17V_TWO52 = 4503599627370496.0;
constexpr double C17V_TWO52P1 = 4503599627370497.0;
constexpr double C17V_TWO104 = 20282409603651670423947251286016.0;
// 1.5*2^52: an integer below 2^51 in size added to it lands in the mantissa.
constexpr double C17V_ROUND = 6755399441055744.0;
constexpr u64_t C17V_ROUND_BITS = 0x4338000000000000ull;

// The lane as a double: its low 52 bits read as an unsigned number.
inline C17D C17_to_double(C17V x) {
  const C17V bits = _mm256_or_si256(_mm256_and_si256(x, c17v_set1(C17_MASK52)), c17v_set1(C17V_TWO52_BITS));
  return _mm256_sub_pd(c17v_asd(bits), c17v_dset1(C17V_TWO52));
}
// The same for a lane known to hold a value below 2^52 with bits 52..63 clear.
inline C17D c17v_to_double_clean(C17V x) {
  return _mm256_sub_pd(c17v_asd(_mm256_or_si256(x, c17v_set1(C17V_TWO52_BITS))), c17v_dset1(C17V_TWO52));
}

// The constants of one prime (or of four primes, lane by lane).
struct C17_Lanes {
  C17V p, nph;
  C17D pd, rp;
  explicit C17_Lanes(const C17_PrimeConstants& k)
      : p(c17v_load(k.prime)),
        nph(c17v_load(k.neg_prime_high)),
        pd(_mm256_loadu_pd(k.prime_f64)),
        rp(_mm256_loadu_pd(k.prime_recip)) {}
};
// The two more that companions of variable factors need.
struct C17_CompanionLanes {
  C17V inv_hi;
  C17D inv_lo;
  explicit C17_CompanionLanes(const C17_PrimeConstants& k)
      : inv_hi(c17v_load(k.inv104_high)), inv_lo(c17v_to_double_clean(c17v_load(k.inv104_low))) {}
};

// A fixed factor ready for products: the factor, its companion and the factor
// itself as doubles (exact: below 2^52); what a kernel leaves unused costs
// nothing once inlined.
struct C17_Factor {
  C17V w;
  C17D wc, wd;
};
inline C17_Factor c17v_factor(C17V w, C17V c) { return {w, C17_to_double(c), c17v_to_double_clean(w)}; }
inline C17_Factor c17v_factor(const C17_VectorPair& pair) { return c17v_factor(c17v_load(pair.w), c17v_load(pair.c)); }

// floor(a*b/2^52) in the low 52 bits, for doubles a, b holding integers with
// a*b < 2^104: the product rounded against 2^104 leaves the rounded quotient in
// the mantissa, and the sign of the exact error says whether it rounded up.
inline C17V C17_mul_high(C17D a, C17D b) {
  const C17D t = _mm256_fmadd_pd(a, b, c17v_dset1(C17V_TWO104));
  const C17D e = _mm256_fmsub_pd(a, b, _mm256_sub_pd(t, c17v_dset1(C17V_TWO104)));
  return c17v_add(c17v_asi(t), c17v_asi(_mm256_cmp_pd(e, _mm256_setzero_pd(), _CMP_LT_OQ)));
}
// A sign-extended lane (|x| < 2^51) as a double and back: 1.5*2^52 + x lies
// in [2^52, 2^53), where the mantissa holds the integer.
inline C17D c17v_lane_to_double(C17V x) {
  return _mm256_sub_pd(c17v_asd(c17v_add(x, c17v_set1(C17V_ROUND_BITS))), c17v_dset1(C17V_ROUND));
}
inline C17V c17v_double_to_lane(C17D r) {
  return c17v_sub(c17v_asi(_mm256_add_pd(r, c17v_dset1(C17V_ROUND))), c17v_set1(C17V_ROUND_BITS));
}

// x*w mod 2^64: the low halves' full product, and the cross products in one
// 32-bit multiply of x by w with the halves of w swapped, their two halves
// added and moved up.
inline C17V C17_mul_low(C17V x, C17V w) {
  const C17V cross = _mm256_mullo_epi32(x, _mm256_shuffle_epi32(w, 0xB1));
  const C17V sum = c17v_add(cross, _mm256_srli_epi64(cross, 32));
  return c17v_add(_mm256_mul_epu32(x, w), _mm256_slli_epi64(sum, 32));
}

// The product by a fixed factor f (the double form multiplies by w itself and
// leaves the companion to the biased form of c17_residue.h):
// x lazy (sign-extended, |x| < 2^51): congruent to x*w, in (-p, p),
// sign-extended. All in doubles: h = x*w rounded and l = x*w - h exactly
// (fused), q = x*w/p rounded to an integer through the reciprocal, then h - q*p
// and + l are exact (integers below 2^50). The quotient is off by less than
// one: |x*w/p| < 2^51, and the two roundings of 2^-53 cost under 0.5, the
// rounding to an integer 0.5 more; so |x*w - q*p| < p.
// The same in doubles, for y and w integers with |y| < 2^51 and |w| < p:
// nothing in the argument needs w canonical, so a product's result serves as
// the next factor as it stands.
inline C17D c17v_mulmod_pd(C17D y, C17D w, const C17_Lanes& k) {
  const C17D h = _mm256_mul_pd(y, w);
  const C17D l = _mm256_fmsub_pd(y, w, h);
  const C17D q = _mm256_sub_pd(_mm256_fmadd_pd(h, k.rp, c17v_dset1(C17V_ROUND)), c17v_dset1(C17V_ROUND));
  return _mm256_add_pd(_mm256_fnmadd_pd(q, k.pd, h), l);
}
inline C17V C17_mulmod_fixed(C17V x, const C17_Factor& f, const C17_Lanes& k) {
  return c17v_double_to_lane(c17v_mulmod_pd(c17v_lane_to_double(x), f.wd, k));
}
// A reduced lane (in (-p, p)) to [0, p), bits 52..63 clear.
inline C17V C17_canonical(C17V r, const C17_Lanes& k) {
  const C17V sign = _mm256_slli_epi64(r, 12);
  const C17V fixed = c17v_asi(_mm256_blendv_pd(c17v_asd(r), c17v_asd(c17v_add(r, k.p)), c17v_asd(sign)));
  return _mm256_and_si256(fixed, c17v_set1(C17_MASK52));
}

// x lazy (sign-extended, |x| < 2^51): congruent, within p/2 (and a few units)
// of zero, sign-extended: x - q*p for q = x/p rounded, exact in doubles.
inline C17V C17_reduce(C17V x, const C17_Lanes& k) {
  const C17D y = c17v_lane_to_double(x);
  const C17D q = _mm256_sub_pd(_mm256_fmadd_pd(y, k.rp, c17v_dset1(C17V_ROUND)), c17v_dset1(C17V_ROUND));
  return c17v_double_to_lane(_mm256_fnmadd_pd(q, k.pd, y));
}
inline C17V C17_reduce_canonical(C17V x, const C17_Lanes& k) { return C17_canonical(C17_reduce(x, k), k); }

// floor(w*2^52/p) in the low 52 bits of a canonical w.
inline C17V C17_companion(C17V w, const C17_Lanes& k, const C17_CompanionLanes& c) {
  C17V Q = c17v_add(C17_mul_low(c.inv_hi, w), C17_mul_high(c17v_to_double_clean(w), c.inv_lo));
  C17V rem = c17v_sub(_mm256_slli_epi64(_mm256_mul_epu32(Q, k.nph), 32), Q);
  rem = _mm256_and_si256(rem, c17v_set1(C17_MASK52));
  const C17V ge = _mm256_cmpgt_epi64(c17v_sub(rem, k.p), c17v_set1(~(u64_t)0));
  return c17v_sub(Q, ge);
}
// The factor of a canonical variable residue.
inline C17_Factor c17v_factor_of(C17V w, const C17_Lanes& k, const C17_CompanionLanes& c) {
  return c17v_factor(w, C17_companion(w, k, c));
}
// The product of two variable residues: x lazy times v canonical.
inline C17V C17_mulmod(C17V x, C17V v, const C17_Lanes& k, const C17_CompanionLanes& c) {
  return C17_mulmod_fixed(x, c17v_factor_of(v, k, c), k);
}

// acc*2^48 + F through T = 2^48 mod p: acc sign-extended below 2^51 in size,
// F below 2^48; the result lies in (-p, p + 2^48).
inline C17V C17_horner48(C17V acc, C17V F, const C17_Factor& T, const C17_Lanes& k) {
  return c17v_add(C17_mulmod_fixed(acc, T, k), F);
}

// Packing of 16 canonical residues (four row vectors r0..r3) into three vectors:
// word l of A, B, C holds r0, r1, r2 in bits 0..47 and bits 0..15, 16..31, 32..47
// of r3 in bits 48..63.
inline void c17v_pack(C17V r0, C17V r1, C17V r2, C17V r3, C17V& A, C17V& B, C17V& C) {
  const C17V top = c17v_set1(~C17_MASK48);
  A = _mm256_or_si256(r0, _mm256_slli_epi64(r3, 48));
  B = _mm256_or_si256(r1, _mm256_and_si256(_mm256_slli_epi64(r3, 32), top));
  C = _mm256_or_si256(r2, _mm256_and_si256(_mm256_slli_epi64(r3, 16), top));
}
inline void c17v_unpack(C17V A, C17V B, C17V C, C17V& r0, C17V& r1, C17V& r2, C17V& r3) {
  const C17V low = c17v_set1(C17_MASK48);
  r0 = _mm256_and_si256(A, low);
  r1 = _mm256_and_si256(B, low);
  r2 = _mm256_and_si256(C, low);
  r3 = _mm256_or_si256(
      _mm256_or_si256(_mm256_srli_epi64(A, 48), _mm256_and_si256(_mm256_srli_epi64(B, 32), c17v_set1(0xFFFF0000ull))),
      _mm256_and_si256(_mm256_srli_epi64(C, 16), c17v_set1(0xFFFF00000000ull)));
}

// Four points of a group of L < 4 primes (lanes 0 .. L-1 of x[0..3]) to the
// L vectors of their residue stream (point after point, L residues each), and
// back with the lanes of the absent primes zero.
inline void c17v_to_stream(u32_t L, const C17V* x, C17V* s) {
  if (L == 1) {
    s[0] = _mm256_permute2x128_si256(_mm256_unpacklo_epi64(x[0], x[1]), _mm256_unpacklo_epi64(x[2], x[3]), 0x20);
  } else if (L == 2) {
    s[0] = _mm256_permute2x128_si256(x[0], x[1], 0x20);
    s[1] = _mm256_permute2x128_si256(x[2], x[3], 0x20);
  } else {
    // (x0.0 x0.1 x0.2 x1.0) (x1.1 x1.2 x2.0 x2.1) (x2.2 x3.0 x3.1 x3.2)
    s[0] = _mm256_blend_epi32(x[0], _mm256_permute4x64_epi64(x[1], 0x00), 0xC0);
    s[1] = _mm256_blend_epi32(_mm256_permute4x64_epi64(x[1], 0x09), _mm256_permute4x64_epi64(x[2], 0x40), 0xF0);
    s[2] = _mm256_blend_epi32(_mm256_permute4x64_epi64(x[3], 0x90), _mm256_permute4x64_epi64(x[2], 0x02), 0x03);
  }
}
inline void c17v_from_stream(u32_t L, const C17V* s, C17V* x) {
  const C17V zero = _mm256_setzero_si256();
  if (L == 1) {
    const C17V lane0 = _mm256_setr_epi64x(-1, 0, 0, 0);
    x[0] = _mm256_and_si256(s[0], lane0);
    x[1] = _mm256_and_si256(_mm256_permute4x64_epi64(s[0], 0x01), lane0);
    x[2] = _mm256_and_si256(_mm256_permute4x64_epi64(s[0], 0x02), lane0);
    x[3] = _mm256_and_si256(_mm256_permute4x64_epi64(s[0], 0x03), lane0);
  } else if (L == 2) {
    x[0] = _mm256_permute2x128_si256(s[0], s[0], 0x80);
    x[1] = _mm256_permute2x128_si256(s[0], s[0], 0x81);
    x[2] = _mm256_permute2x128_si256(s[1], s[1], 0x80);
    x[3] = _mm256_permute2x128_si256(s[1], s[1], 0x81);
  } else {
    x[0] = _mm256_blend_epi32(s[0], zero, 0xC0);
    x[1] = _mm256_blend_epi32(_mm256_permute4x64_epi64(s[0], 0x03), _mm256_permute4x64_epi64(s[1], 0x10), 0x3C);
    x[1] = _mm256_blend_epi32(x[1], zero, 0xC0);
    x[2] = _mm256_blend_epi32(_mm256_permute4x64_epi64(s[1], 0x0E), _mm256_permute4x64_epi64(s[2], 0x00), 0x30);
    x[2] = _mm256_blend_epi32(x[2], zero, 0xC0);
    x[3] = _mm256_blend_epi32(_mm256_permute4x64_epi64(s[2], 0x39), zero, 0xC0);
  }
}

TARNEX_ISA_END
}  // namespace kzp
