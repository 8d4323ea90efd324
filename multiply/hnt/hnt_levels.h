// The serial level kernels of the hybrid NTT. Each transforms 2^a points in
// place with two scratch points; no tables: every root is a power of w applied
// by a rotation.
//
// Placement: point j of a kernel lies at data + j * s * (n + 1) words (stride s
// in points). Scratch: S0 at the scratch pointer, S1 one point after it; their
// contents on entry do not matter.
//
// Forward (decimation in frequency, natural order in, bit-reversed out): with
// twist c (0 <= c < 4N/2^a) and psi = w^(4N/2^a), position p ends holding
//
//   Y_p = w^(c*k) * sum_j x_j * psi^(j*k),   k = bitrev_a(p).
//
// Inverse: the mirror (bit-reversed in, natural out), unscaled: after a forward
// with the same a, stride and twist it leaves 2^a times the forward's input.
//
// A transform of more than 16 points (or of 16 when n is not a multiple of 8)
// is cut into columns of 2^R points (every 2^(a-R)-th point) and rows of 2^(a-R)
// consecutive points, R = HNT_block_levels(n, a): column i takes the twist
// c + i * 4N/2^a, every row the twist c * 2^R; the forward does the columns
// first, the inverse the rows first.
#pragma once
#include "multiply/hnt/hnt_records.h"
#include "platform/types.h"

namespace kzp {

// The forward of 2^a points at stride s with twist c (a >= 2).
void HNT_forward_strided(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* data, u64_t s, u64_t c);
// The forward of 2^a consecutive points with twist 0 (a >= 1).
void HNT_forward_contiguous(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* data);
// Point j (at stride s) first receives input block b0 + j*s, then the forward of
// HNT_forward_strided (a >= 2). Each point is loaded just before its first use.
void HNT_forward_input(const HNT_Context& ctx, const HNT_Input& input, u64_t b0, u32_t a, u32_t* scratch, u32_t* data,
                       u64_t s, u64_t c);

// The inverse of 2^a points at stride s with twist c (a >= 2).
void HNT_inverse_strided(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* data, u64_t s, u64_t c);
// Squares each of 2^a consecutive points (2^N squares to 1), then their inverse
// with twist 0 (a >= 1). The pointwise products borrow the scratch too.
void HNT_sqr_inverse_contiguous(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* data);
// A_j := A_j * B_j for 2^a consecutive pairs, then the inverse of A (a >= 1).
void HNT_mul_inverse_contiguous(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* A, const u32_t* B);
// The inverse of 2^a points at stride s with twist c, each finished point j
// written as coefficient f0 + j*s with the given not-first flag (a >= 2).
// Returns the or of the writes' results: nonzero when a coefficient failed.
u32_t HNT_inverse_output(const HNT_Context& ctx, const HNT_Output& output, u64_t f0, bool not_first, u32_t a,
                         u32_t* scratch, u32_t* data, u64_t s, u64_t c);

// r1 := (p + q) * w^e1; r2 := (p - q) * w^e2 (e1, e2 of one parity, < 4N). With
// odd exponents p and q are overwritten; r1, r2 distinct from them, except that
// r1 may be p when e1 = 0.
void HNT_butterfly_fwd_root(u32_t* p, u32_t* q, u64_t n, u64_t e1, u64_t e2, u32_t* r1, u32_t* r2);
// r1 := p * w^-e1 + q * w^-e2; r2 := p * w^-e1 - q * w^-e2 (p and q only read).
// r1 may be p when e1 = 0.
void HNT_butterfly_inv_root(const u32_t* p, const u32_t* q, u64_t n, u64_t e1, u64_t e2, u32_t* r1, u32_t* r2);

// a with its `bits` low bits reversed.
constexpr u64_t HNT_bitrev(u64_t x, u32_t bits) {
  u64_t r = 0;
  for (u32_t i = 0; i < bits; i++) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

}  // namespace kzp

// The unrolled kernels of 4, 8 and 16 points the entries above run:
// HNT_forward_{strided,contiguous,input}_{4,8,16} and
// HNT_inverse_{strided,contiguous,output}_{4,8,16}.
#include "multiply/hnt/hnt_levels_impl.h"
