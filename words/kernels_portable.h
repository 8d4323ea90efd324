// Portable word kernels over 32-bit and 64-bit words. corvo runs these; vesk
// runs its own 64-bit kernels (kernels_x64.cpp), which the tests compare with
// these twins. 32-bit words compute in 64-bit integers; 64-bit words use
// compare-based carries and the portable 64x64-bit product (no __int128).
#pragma once
#include "platform/word_mul.h"
#include "platform/types.h"

namespace kzp {
namespace portable {

// 64x64-bit product without __int128, so vesk tests the code path corvo runs.
inline u64_t mul_word(u64_t a, u64_t b, u64_t& hi) { return mul_wide_portable(a, b, hi); }
inline u32_t mul_word(u32_t a, u32_t b, u32_t& hi) { return mul_wide(a, b, hi); }

template <typename W>
inline u8_t add_carry(W a, W b, u8_t c, W& s) {
  if constexpr (sizeof(W) == 4) {
    u64_t t = (u64_t)a + b + c;
    s = (W)t;
    return (u8_t)(t >> 32);
  } else {
    W t = a + b;
    u8_t c1 = t < a;
    s = t + c;
    return c1 | (u8_t)(s < t);
  }
}

template <typename W>
inline u8_t sub_borrow(W a, W b, u8_t c, W& d) {
  if constexpr (sizeof(W) == 4) {
    // the borrow is the sign of the 64-bit difference
    u64_t t = (u64_t)a - b - c;
    d = (W)t;
    return (u8_t)(t >> 63);
  } else {
    W t = a - b;
    u8_t c1 = a < b;
    d = t - c;
    return c1 | (u8_t)(t < (W)c);
  }
}

template <typename W>
void carry_ripple(W* p, u8_t c) {
  if (!c) return;
  while (++*p == 0) p++;
}

template <typename W>
u8_t carry_ripple_n(W* p, upL_t n, u8_t c) {
  if (!c) return 0;
  for (upL_t i = 0; i < n; i++) {
    if (++p[i] != 0) return 0;
  }
  return 1;
}

template <typename W>
u8_t add_ip(W* dst, const W* src, upL_t n, u8_t c) {
  for (upL_t i = 0; i < n; i++) c = add_carry(dst[i], src[i], c, dst[i]);
  return c;
}

template <typename W>
u8_t sub_ip(W* dst, const W* src, upL_t n, u8_t c) {
  for (upL_t i = 0; i < n; i++) c = sub_borrow(dst[i], src[i], c, dst[i]);
  return c;
}

template <typename W>
u8_t add(W* dst, const W* a, const W* b, upL_t n, u8_t c) {
  for (upL_t i = 0; i < n; i++) c = add_carry(a[i], b[i], c, dst[i]);
  return c;
}

template <typename W>
u8_t sub(W* dst, const W* a, const W* b, upL_t n, u8_t c) {
  for (upL_t i = 0; i < n; i++) c = sub_borrow(a[i], b[i], c, dst[i]);
  return c;
}

template <typename W>
void add_ip_ripple(W* dst, const W* src, upL_t n, u8_t c) {
  carry_ripple(dst + n, add_ip(dst, src, n, c));
}

template <typename W>
void sub_ip_ripple(W* dst, const W* src, upL_t n, u8_t c) {
  if (!sub_ip(dst, src, n, c)) return;
  W* p = dst + n;
  while ((*p)-- == 0) p++;
}

// dst = src * w + c; returns the word that belongs at dst[n]. dst may be src.
template <typename W>
W mul_uW(W* dst, const W* src, upL_t n, W w, W c) {
  for (upL_t i = 0; i < n; i++) {
    W hi;
    W lo = mul_word(src[i], w, hi);
    lo += c;
    hi += lo < c;
    dst[i] = lo;
    c = hi;
  }
  return c;
}

// out[0 .. n - 1] += a * w; returns the word that belongs at out[n].
template <typename W>
W addmul_uW(W* out, const W* a, upL_t n, W w) {
  W c = 0;
  for (upL_t i = 0; i < n; i++) {
    W hi;
    W lo = mul_word(a[i], w, hi);
    lo += c;
    hi += lo < c;
    W t = out[i] + lo;
    hi += t < lo;
    out[i] = t;
    c = hi;
  }
  return c;
}

// Operand scanning: one row per word of b, each row's carry stored above it.
template <typename W>
void mul_rows(W* out, const W* a, upL_t na, const W* b, upL_t nb) {
  out[na] = mul_uW(out, a, na, b[0], W(0));
  for (upL_t j = 1; j < nb; j++) out[j + na] = addmul_uW(out + j, a, na, b[j]);
}

// Square of n >= 1 words: each off-diagonal product a[i]·a[j] (i < j) is
// formed once, row by row into out[1 .. 2n - 2] with each row's carry stored
// above it; one pass from the bottom then doubles that sum (a one-bit shift)
// and adds the squares of the words on the diagonal.
template <typename W>
void sqr_rows(W* out, const W* a, upL_t n) {
  constexpr int TOP = (int)sizeof(W) * 8 - 1;
  out[0] = 0;
  out[n] = n > 1 ? mul_uW(out + 1, a + 1, n - 1, a[0], W(0)) : W(0);
  for (upL_t i = 1; i + 1 < n; i++) out[n + i] = addmul_uW(out + 2 * i + 1, a + i + 1, n - 1 - i, a[i]);
  out[2 * n - 1] = 0;
  W shifted_out = 0;
  u8_t c = 0;
  for (upL_t i = 0; i < n; i++) {
    W hi;
    W lo = mul_word(a[i], a[i], hi);
    W w0 = out[2 * i], w1 = out[2 * i + 1];
    W d0 = (W)(w0 << 1) | shifted_out;
    W d1 = (W)(w1 << 1) | (W)(w0 >> TOP);
    shifted_out = w1 >> TOP;
    c = add_carry(d0, lo, c, out[2 * i]);
    c = add_carry(d1, hi, c, out[2 * i + 1]);
  }
}

// The 32-bit basecase with a 64-bit accumulator: a[i]*b[j] + out + carry
// never overflows 64 bits.
inline void mulB_c32i(u32_t* out, const u32_t* a, upL_t na, const u32_t* b, upL_t nb) {
  if (na < nb) {
    const u32_t* t = a;
    a = b;
    b = t;
    upL_t tn = na;
    na = nb;
    nb = tn;
  }
  u64_t c = 0;
  for (upL_t i = 0; i < na; i++) {
    u64_t t = (u64_t)a[i] * b[0] + c;
    out[i] = (u32_t)t;
    c = t >> 32;
  }
  out[na] = (u32_t)c;
  for (upL_t j = 1; j < nb; j++) {
    c = 0;
    u64_t bj = b[j];
    for (upL_t i = 0; i < na; i++) {
      u64_t t = a[i] * bj + out[i + j] + c;
      out[i + j] = (u32_t)t;
      c = t >> 32;
    }
    out[j + na] = (u32_t)c;
  }
}

}  // namespace portable
}  // namespace kzp
