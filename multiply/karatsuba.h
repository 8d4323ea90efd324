// Basecase and Karatsuba products over word arrays, least significant word
// first. One kernel family over 32-bit words and one over 64-bit words; the
// 64-bit family reads its thresholds (kzp_c64i_sqr_threshold and
// kzp_c64i_mul_threshold) at every call, the 32-bit family uses 22 for squares
// (40 in corvo, whose 32-bit basecase square is relatively faster) and 14 for
// products.
//
// Outputs never overlap inputs. Scratch, in words of the kernel's own size:
//   square, equal-length product of n words: K(n, T) (kzp_kscratch_sum), T the
//     square or the product threshold;
//   product of unequal lengths, shorter operand ns words: 0 when ns < T_mul,
//     else 2·ns + K(ns, T_mul).
// None of them checks its arguments.
#pragma once
#include "words/kernels.h"
#include "platform/types.h"

namespace kzp {

// Basecase - Karatsuba thresholds in words. The 64-bit ones are settings read
// at every call (their defaults differ by program: corvo forms each 64-bit
// word product from four 32-bit ones, so Karatsuba pays off sooner); the 32-bit
// ones are constants.
#if defined(TARNEX_X86)
constexpr u64_t KZP_C64I_SQR_DEFAULT = 20;
constexpr u64_t KZP_C64I_MUL_DEFAULT = 7;
constexpr upL_t KZP_C32I_SQR_THRESHOLD = 40;
#else
constexpr u64_t KZP_C64I_SQR_DEFAULT = 31;
constexpr u64_t KZP_C64I_MUL_DEFAULT = 31;
constexpr upL_t KZP_C32I_SQR_THRESHOLD = 22;
#endif
constexpr upL_t KZP_C32I_MUL_THRESHOLD = 14;
inline u64_t kzp_c64i_sqr_threshold = KZP_C64I_SQR_DEFAULT;
inline u64_t kzp_c64i_mul_threshold = KZP_C64I_MUL_DEFAULT;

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

}  // namespace kzp
