// Word-array kernels: carry propagation, addition and subtraction, products by
// one word and basecase products. Least significant word first; carries and
// borrows are 0 or 1. The kernels check nothing: lengths, overlaps and a word
// above the data that absorbs an unbounded carry are the caller's duty.
//
// This is the bottom library of the arithmetic: it stands on the platform only,
// and the multiplication layer and the number records stand on it.
#pragma once
#include "platform/types.h"

namespace kzp {

// Carry propagation and array addition and subtraction.
void kzp_carry_ripple(u32_t* p, u8_t c);
void kzp_carry_ripple(u64_t* p, u8_t c);
u8_t kzp_carry_ripple_n(u32_t* p, upL_t n, u8_t c);
u8_t kzp_carry_ripple_n(u64_t* p, upL_t n, u8_t c);
void kzp_add_ip_ripple(u32_t* dst, const u32_t* src, upL_t n, u8_t c);
void kzp_add_ip_ripple(u64_t* dst, const u64_t* src, upL_t n, u8_t c);
void kzp_sub_ip_ripple(u32_t* dst, const u32_t* src, upL_t n, u8_t c);
void kzp_sub_ip_ripple(u64_t* dst, const u64_t* src, upL_t n, u8_t c);
u8_t kzp_add_ip(u32_t* dst, const u32_t* src, upL_t n, u8_t c);
u8_t kzp_add_ip(u64_t* dst, const u64_t* src, upL_t n, u8_t c);
u8_t kzp_sub_ip(u32_t* dst, const u32_t* src, upL_t n, u8_t c);
u8_t kzp_sub_ip(u64_t* dst, const u64_t* src, upL_t n, u8_t c);
u8_t kzp_add(u32_t* dst, const u32_t* a, const u32_t* b, upL_t n, u8_t c);
u8_t kzp_add(u64_t* dst, const u64_t* a, const u64_t* b, upL_t n, u8_t c);
u8_t kzp_sub(u32_t* dst, const u32_t* a, const u32_t* b, upL_t n, u8_t c);
u8_t kzp_sub(u64_t* dst, const u64_t* a, const u64_t* b, upL_t n, u8_t c);

// Multiplication by one word (n >= 1); the result is the word above the array.
u32_t kzp_mul_uW_ip(u32_t* p, upL_t n, u32_t w, u32_t c);
u64_t kzp_mul_uW_ip(u64_t* p, upL_t n, u64_t w, u64_t c);
u32_t kzp_mul_uW(u32_t* dst, const u32_t* src, upL_t n, u32_t w, u32_t c);
u64_t kzp_mul_uW(u64_t* dst, const u64_t* src, upL_t n, u64_t w, u64_t c);
u32_t kzp_mul_uW_store(const u32_t* src, upL_t n, u32_t w, u32_t* dst);

// Basecase products; out (na + nb words) does not overlap the operands.
// The 64-bit form needs na >= 2 and nb >= 1, longer operand first.
void kzb_MULB_c64i_mulB(u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb);
void kzb_MULB_c32i_mulB(u32_t* out, const u32_t* a, upL_t na, const u32_t* b, upL_t nb);
// The 64-bit basecase square: out[0 .. 2n - 1] = a², n >= 1, out not
// overlapping a. The products a[i]·a[j] off the diagonal are formed once.
void kzb_MULB_c64i_sqrB(u64_t* out, const u64_t* a, upL_t n);
void kzp_sqrB(u32_t* out, const u32_t* a, upL_t n);
void kzp_sqrB(u64_t* out, const u64_t* a, upL_t n);
void kzp_mulB(u32_t* out, const u32_t* a, upL_t na, const u32_t* b, upL_t nb);
void kzp_mulB(u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb);

}  // namespace kzp
