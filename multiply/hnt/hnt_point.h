// Points of the hybrid NTT: integers modulo 2^N+1, N = 32n, held as n residue
// words and a top word, least significant first:
//
//   | word 0 | word 1 | ... | word n-1 | top |
//
// Normal form: the value lies in [0, 2^N]; the top word is 1 only for 2^N
// (which is -1), and then every residue word is 0. Every operation here takes
// its inputs in normal form and leaves its outputs in normal form; n is a
// multiple of 4 and at least 4. Unless a line says otherwise an output point
// must not overlap an input point.
//
// The roots of unity of the transform are powers of w = 2^(3N/4) - 2^(N/4), the
// square root of 2 (w has order 4N): an exponent e in [0, 4N) stands for w^e;
// even exponents are shifts by e/2 bits, odd ones a shift times w. A shift of z
// words is a factor 2^(32z), one of s bits a factor 2^s.
#pragma once
#include "platform/types.h"

namespace kzp {

// p := p + q; d := p - q (both from the old p). d distinct from p.
void HNT_add_sub_to(u32_t* p, const u32_t* q, u64_t n, u32_t* d);
// p := p + q; q := p - q.
void HNT_add_sub(u32_t* p, u32_t* q, u64_t n);

// d := x * 2^(32z), 0 <= z < n (z = 0 copies all n + 1 words).
void HNT_mul_pow2_words(const u32_t* x, u64_t n, u64_t z, u32_t* d);
// d := -x * 2^(32z), 0 <= z < n.
void HNT_mul_pow2_words_neg(const u32_t* x, u64_t n, u64_t z, u32_t* d);
// d := x * 2^s and d := -x * 2^s, 0 < s < N, s not a multiple of 32.
void HNT_mul_pow2_bits(const u32_t* x, u64_t n, u64_t s, u32_t* d);
void HNT_mul_pow2_bits_neg(const u32_t* x, u64_t n, u64_t s, u32_t* d);

// d := x * 2^(j*N/2 + 32o) * (2^(N/2) - 1) for quadrant j, 0 <= o < n/2.
void HNT_mul_sqrt2_words_q0(const u32_t* x, u64_t n, u64_t o, u32_t* d);
void HNT_mul_sqrt2_words_q1(const u32_t* x, u64_t n, u64_t o, u32_t* d);
void HNT_mul_sqrt2_words_q2(const u32_t* x, u64_t n, u64_t o, u32_t* d);
void HNT_mul_sqrt2_words_q3(const u32_t* x, u64_t n, u64_t o, u32_t* d);
// d := x * 2^(j*N/2 + o) * (2^(N/2) - 1), 0 < o < N/2, o not a multiple of 32.
void HNT_mul_sqrt2_bits_q0(const u32_t* x, u64_t n, u64_t o, u32_t* d);
void HNT_mul_sqrt2_bits_q1(const u32_t* x, u64_t n, u64_t o, u32_t* d);
void HNT_mul_sqrt2_bits_q2(const u32_t* x, u64_t n, u64_t o, u32_t* d);
void HNT_mul_sqrt2_bits_q3(const u32_t* x, u64_t n, u64_t o, u32_t* d);

// d := x * w^e, 0 <= e < 4N; d := x * w^-e, 0 <= e <= 4N.
void HNT_mul_root(const u32_t* x, u64_t n, u64_t e, u32_t* d);
void HNT_mul_root_inv(const u32_t* x, u64_t n, u64_t e, u32_t* d);

// Forward butterflies: p := p + q; r := (p - q) * 2^(32z) (0 <= z < n), or
// * 2^s (0 < s < N, s not a multiple of 32). q is only read.
void HNT_butterfly_fwd_words(u32_t* p, const u32_t* q, u64_t n, u64_t z, u32_t* r);
void HNT_butterfly_fwd_c32i(u32_t* p, const u32_t* q, u64_t n, u64_t s, u32_t* r);
// Inverse butterflies: p := p + q * 2^(-32z); r := p - q * 2^(-32z) (or 2^-s).
void HNT_butterfly_inv_words(u32_t* p, const u32_t* q, u64_t n, u64_t z, u32_t* r);
void HNT_butterfly_inv_c32i(u32_t* p, const u32_t* q, u64_t n, u64_t s, u32_t* r);
// r := p + q; v := (p - q) * 2^(32z); p and q only read.
void HNT_butterfly_fwd_words_to(const u32_t* p, const u32_t* q, u64_t n, u64_t z, u32_t* r, u32_t* v);
// u := p + q * 2^(-32z); v := p - q * 2^(-32z); p and q only read.
void HNT_butterfly_inv_words_to(const u32_t* p, const u32_t* q, u64_t n, u64_t z, u32_t* u, u32_t* v);

// The general passes every operation above is made of, for the kernels of the
// levels. Shifts are rotations in bits, 0 <= s < 2N (2^N = -1).
//   HNT_rotate_sum_diff: r1 := (p + q) * 2^s1; r2 := (p - q) * 2^s2. An output may
//     be an input only when its shift is 0.
//   HNT_rotate_read: r1 := x * 2^s1 + y * 2^s2; r2 := x * 2^s1 - y * 2^s2; either
//     output may be null; y null reads as 0. An output may be an input only when
//     that input's shift is 0.
void HNT_rotate_sum_diff(const u32_t* p, const u32_t* q, u64_t n, u32_t* r1, u64_t s1, u32_t* r2, u64_t s2);
void HNT_rotate_read(const u32_t* x, u64_t s1, const u32_t* y, u64_t s2, u64_t n, u32_t* r1, u32_t* r2);

// The point 2^N (top word 1) is -1.
inline bool HNT_is_minus_one(const u32_t* x, u64_t n) { return x[n] != 0; }

}  // namespace kzp
