// Basecase and Karatsuba products over word arrays, least significant word
// first. One kernel family over 32-bit words and one over 64-bit words; the
// 64-bit family reads its thresholds (kzp_c64i_sqr_threshold and
// kzp_c64i_mul_threshold) at every call, the 32-bit family uses 22 for squares
// and 14 for products.
//
// Outputs never overlap inputs. Scratch, in words of the kernel's own size:
//   square, equal-length product of n words: K(n, T) (kzp_kscratch_sum), T the
//     square or the product threshold;
//   product of unequal lengths, shorter operand ns words: 0 when ns < T_mul,
//     else 2·ns + K(ns, T_mul).
// None of them checks its arguments.
#pragma once
#include "platform/types.h"

namespace kzp {

// 64-bit words: output first.
void kzb_MULB_c64i_sqr(u64_t* out, const u64_t* A, upL_t n, u64_t* scratch);
void kzb_MULB_c64i_elm(u64_t* out, const u64_t* A, const u64_t* B, upL_t n, u64_t* scratch);
void kzb_MULB_c64i_mul(u64_t* out, const u64_t* A, upL_t na, const u64_t* B, upL_t nb, u64_t* scratch);

// 32-bit words: operands first, output after them.
void kzb_MULB_c32i_sqr(const u32_t* A, upL_t n, u32_t* out, u32_t* scratch);
void kzb_MULB_c32i_elm(const u32_t* A, const u32_t* B, upL_t n, u32_t* out, u32_t* scratch);
void kzb_MULB_c32i_mul(const u32_t* A, upL_t na, const u32_t* B, upL_t nb, u32_t* out, u32_t* scratch);

// 32-bit schoolbook square and equal-length product (n >= 1, no scratch).
void kzb_MULB_c32i_sqrB(const u32_t* A, upL_t n, u32_t* out);
void kzb_MULB_c32i_elmB(const u32_t* A, const u32_t* B, upL_t n, u32_t* out);

}  // namespace kzp
