// Word-array kernels: carry propagation, addition and subtraction, products by
// one word, basecase products, the helpers and scratch sizes of the Karatsuba
// recursion and the range products. Least significant word first; carries and
// borrows are 0 or 1. The kernels check nothing: lengths, overlaps and a word
// above the data that absorbs an unbounded carry are the caller's duty.
#pragma once
#include <algorithm>
#include <cstring>
#include "platform/types.h"

namespace kzp {

// Basecase - Karatsuba thresholds in words. The 64-bit ones are settings read
// at every call; the 32-bit ones are constants.
inline u64_t kzp_c64i_sqr_threshold = 31;
inline u64_t kzp_c64i_mul_threshold = 31;
constexpr upL_t KZP_C32I_SQR_THRESHOLD = 22;
constexpr upL_t KZP_C32I_MUL_THRESHOLD = 14;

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

// Karatsuba helpers: compare and subtract the two halves of a split operand
// (nl = nh or nh + 1).
template <typename W>
int kzp_karatsuba_cmp_halves(const W* lo, upL_t nl, const W* hi, upL_t nh) {
  if (nl > nh && lo[nh] != 0) return 1;
  for (upL_t i = nh; i-- > 0;) {
    if (lo[i] != hi[i]) return lo[i] > hi[i] ? 1 : 0;
  }
  return 1;
}

template <typename W>
void kzp_karatsuba_sub_halves(const W* x, int lo_first, upL_t nl, upL_t nh, W* dst) {
  const W* lo = x;
  const W* hi = x + nl;
  u8_t borrow = lo_first ? kzp_sub(dst, lo, hi, nh, 0) : kzp_sub(dst, hi, lo, nh, 0);
  if (nl > nh) dst[nh] = lo_first ? W(lo[nh] - borrow) : W(0);
}

// K(n, t): the Karatsuba scratch sum in words.
inline upL_t kzp_kscratch_sum(upL_t n, upL_t t) {
  upL_t sum = 0;
  for (upL_t x = n; x >= t && x > 0; x = (x + 1) / 2) {
    sum += (x + 1) & ~(upL_t)1;
    if (x == 1) break;
  }
  return sum;
}
upL_t kzp_kscratch_mul(upL_t n);
upL_t kzp_kscratch_mul_unbalanced(upL_t a, upL_t b);

template <typename W>
upL_t kzp_threshold_sqr() {
  return sizeof(W) == 4 ? KZP_C32I_SQR_THRESHOLD : (upL_t)kzp_c64i_sqr_threshold;
}
template <typename W>
upL_t kzp_threshold_mul() {
  return sizeof(W) == 4 ? KZP_C32I_MUL_THRESHOLD : (upL_t)kzp_c64i_mul_threshold;
}

// Range products: words s .. e - 1 of the product into dst[0 .. e - s - 1],
// the full product formed in the scratch area by the Karatsuba kernels. When
// the shorter operand is shorter than s, the low words that cannot reach the
// window are dropped, and the window then lacks the carries of the dropped
// part.
template <typename W>
void kzp_sqr_range(W* dst, upL_t s, upL_t e, const W* A, upL_t n, W* scratch);
template <typename W>
void kzp_mul_range(W* dst, upL_t s, upL_t e, const W* A, const W* B, upL_t n, W* scratch);
template <typename W>
void kzp_mul_range_unbalanced(W* dst, upL_t s, upL_t e, const W* A, upL_t na, const W* B, upL_t nb, W* scratch);
template <typename W>
upL_t kzp_sqr_range_bytes(upL_t s, upL_t e, upL_t n);
template <typename W>
upL_t kzp_mul_range_bytes(upL_t s, upL_t e, upL_t n);
template <typename W>
upL_t kzp_mul_range_unbalanced_bytes(upL_t s, upL_t e, upL_t na, upL_t nb);
// Scratch bytes of a full product of n words.
template <typename W>
upL_t kzp_mul_bytes(upL_t n);

}  // namespace kzp
