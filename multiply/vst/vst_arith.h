// The modular arithmetic of the VST transform on one double, in the portable form
// that the table builders, corvo's kernels and the reference of the vector
// kernels use.
//
// A residue modulo p (p < 2^48) is a double holding an integer x that stands for
// x mod p; it is balanced (normalised) when |x| <= p/2. h = -1/p is the IEEE
// quotient of -1 by p.
//
//   product   hi = a*b; lo = fma(a, b, -hi); q = fma(hi, h, C) - C;
//             r = lo + fma(q, p, hi)         (C = 1.5*2^52)
//             r = a*b + q*p exactly, |r| <= p/2 + 2^-52*|a*b|, for |a*b| < 2^51*p
//   reduce    q = fma(x, h, C) - C; r = fma(q, p, x): the balanced residue of
//             any integer |x| < 2^52
//
// Without a fused multiply-add (x87, and the baseline of the 64-bit program) the
// same values come from integer arithmetic: every fused operation above either
// has an exactly representable integer result (computed modulo 2^64, which it
// fits) or rounds a product to a grid (the constant C, or the split constant of
// the CRT), which the exact product of the two integers or mantissas gives,
// ties to even; the rounded product hi = a*b is the exact product rounded to 53
// bits the same way. So the portable forms give the bits of the vector kernels,
// and never touch the x87 unit (slow wherever it is emulated).
#pragma once
#include "platform/isa.h"
#include <cstring>
#include "platform/types.h"
#include "platform/word_mul.h"

namespace kzp::vst {
TARNEX_ISA_BEGIN

constexpr double ROUND = 6755399441055744.0;                          // 1.5*2^52, bits 0x4338000000000000
constexpr double PACK = 4644337115725824.0;                           // 2^52 + 2^47, bits 0x4330800000000000
constexpr double TWO52 = 4503599627370496.0;                          // 2^52
constexpr double TWO48 = 281474976710656.0;                           // 2^48
constexpr double TWO_M48 = 1.0 / 281474976710656.0;                   // 2^-48
constexpr double SPLIT100 = 1.5 * 1267650600228229401496703205376.0;  // 1.5*2^100
constexpr u64_t ROUND_BITS = 0x4338000000000000ull;
constexpr u64_t EXP52_BITS = 0x4330000000000000ull;
constexpr u64_t LOW48 = 0xFFFFFFFFFFFFull;

inline u64_t bits_of(double x) {
  u64_t u;
  std::memcpy(&u, &x, 8);
  return u;
}
inline double double_of(u64_t u) {
  double x;
  std::memcpy(&x, &u, 8);
  return x;
}

// Integer views of integer-valued doubles, from their bits (no conversion
// instruction, so no rounding-mode change on x87).
[[gnu::always_inline]] inline u64_t mantissa_of(u64_t bits) {
  return (bits & ((u64_t(1) << 52) - 1)) | (u64_t(1) << 52);
}
// x mod 2^64 for an integer-valued x (|x| may pass 2^64), from its bits.
[[gnu::always_inline]] inline u64_t int_of_bits(u64_t u) {
  const int e = (int)((u >> 52) & 2047);
  if (e == 0) return 0;
  const int sh = e - 1075;  // x = mantissa * 2^sh
  u64_t m = mantissa_of(u);
  if (sh >= 64)
    m = 0;
  else if (sh >= 0)
    m <<= sh;
  else
    m >>= -sh;  // exact: x is an integer
  return (u >> 63) ? 0 - m : m;
}
inline u64_t mod64(double x) { return int_of_bits(bits_of(x)); }
inline s64_t to_int(double x) { return (s64_t)mod64(x); }

// ---- integer forms on signed 64-bit values (the portable lanes) ----

// round((hi:lo) / 2^sh) to the nearest integer, ties to even; 1 <= sh <= 127 and
// the result below 2^64.
[[gnu::always_inline]] inline u64_t shift_round(u64_t hi, u64_t lo, int sh) {
  u64_t q;
  bool up;
  if (sh < 64) {
    q = (lo >> sh) | (hi << (64 - sh));
    const u64_t r = lo & ((u64_t(1) << sh) - 1), half = u64_t(1) << (sh - 1);
    up = r > half || (r == half && (q & 1));
  } else if (sh == 64) {
    q = hi;
    up = lo > (u64_t(1) << 63) || (lo == (u64_t(1) << 63) && (q & 1));
  } else {
    const int t = sh - 64;
    q = hi >> t;
    const u64_t r = hi & ((u64_t(1) << t) - 1), half = u64_t(1) << (t - 1);
    up = r > half || (r == half && (lo != 0 || (q & 1)));
  }
  return up ? q + 1 : q;
}

[[gnu::always_inline]] inline int bit_length(u64_t x) { return x == 0 ? 0 : 64 - __builtin_clzll(x); }

// (hi:lo) rounded to 53 significant bits as IEEE doubles round: M * 2^e.
[[gnu::always_inline]] inline void round53(u64_t hi, u64_t lo, u64_t& M, int& e) {
  const int n = hi != 0 ? 64 + bit_length(hi) : bit_length(lo);
  if (n <= 53) {
    M = lo, e = 0;
    return;
  }
  e = n - 53;
  M = shift_round(hi, lo, e);
  if (M >> 53) M >>= 1, e++;
}

// A double as sign, 53-bit mantissa and exponent: d = (neg ? -1 : 1) * m * 2^x.
struct Split {
  u64_t m;
  int x;
  bool neg;
};
inline Split split_double(double d) {
  const u64_t u = bits_of(d);
  return {mantissa_of(u), (int)((u >> 52) & 2047) - 1075, (u >> 63) != 0};
}

// round(+-M*2^e * d) to the nearest integer, ties to even, exactly (|result|
// below 2^62).
[[gnu::always_inline]] inline s64_t round_times(u64_t M, int e, bool neg, const Split& d) {
  if (M == 0) return 0;
  u64_t hi;
  const u64_t lo = mul_wide_portable(M, d.m, hi);
  const int sh = -(e + d.x);
  const u64_t q = sh <= 0 ? lo << -sh : sh >= 128 ? 0 : shift_round(hi, lo, sh);
  return neg != d.neg ? -(s64_t)q : (s64_t)q;
}

[[gnu::always_inline]] inline u64_t magnitude(s64_t x) { return x < 0 ? 0 - (u64_t)x : (u64_t)x; }

// The exact modular product on integers: the product rounded as the unit rounds
// it, the quotient from it, the residue modulo 2^64 (which it fits).
[[gnu::always_inline]] inline s64_t mulmod_int(s64_t a, s64_t b, s64_t p, const Split& h) {
  u64_t hi;
  const u64_t lo = mul_wide_portable(magnitude(a), magnitude(b), hi);
  u64_t M;
  int e;
  round53(hi, lo, M, e);
  const s64_t q = round_times(M, e, (a < 0) != (b < 0), h);
  return (s64_t)((u64_t)a * (u64_t)b + (u64_t)q * (u64_t)p);
}
[[gnu::always_inline]] inline s64_t reduce_int(s64_t x, s64_t p, const Split& h) {
  const s64_t q = round_times(magnitude(x), 0, x < 0, h);
  return (s64_t)((u64_t)x + (u64_t)q * (u64_t)p);
}
// The bits of the double of an integer below 2^53 in magnitude.
[[gnu::always_inline]] inline u64_t bits_of_int(s64_t v) {
  if (v == 0) return 0;
  const u64_t u = magnitude(v);
  const int n = bit_length(u);
  const u64_t m = u << (53 - n);
  return (v < 0 ? u64_t(1) << 63 : 0) | ((u64_t)(1022 + n) << 52) | (m & ((u64_t(1) << 52) - 1));
}
inline double double_of_int(s64_t v) { return double_of(bits_of_int(v)); }

// The modular product and the normalisation on integer-valued doubles, through
// the integer forms (so the rounded product is the one the unit computes, even
// where the compiler evaluates doubles in extended precision).
inline double mulmod(double a, double b, double p, double h) {
  return double_of_int(mulmod_int(to_int(a), to_int(b), to_int(p), split_double(h)));
}
inline double reduce(double x, double p, double h) {
  return double_of_int(reduce_int(to_int(x), to_int(p), split_double(h)));
}

// The 96-byte packed block of 16 balanced residues (|v| < 2^47): field
// F = v + 2^47; residue k < 12 in bits 0-47 of word k, residue 12 + j in the top
// 16 bits of words j, 4 + j and 8 + j (low piece first).
inline void pack16(const double* v, u64_t* w) {
  u64_t F[16];
  for (int k = 0; k < 16; k++) F[k] = bits_of(v[k] + PACK) & LOW48;
  for (int j = 0; j < 4; j++) {
    w[j] = F[j] | (F[12 + j] << 48);
    w[4 + j] = F[4 + j] | ((F[12 + j] >> 16) << 48);
    w[8 + j] = F[8 + j] | ((F[12 + j] >> 32) << 48);
  }
}

inline void unpack16(const u64_t* w, double* v) {
  for (int k = 0; k < 12; k++) v[k] = double_of((w[k] & LOW48) | EXP52_BITS) - PACK;
  for (int j = 0; j < 4; j++) {
    const u64_t F = (w[j] >> 48) | ((w[4 + j] >> 48) << 16) | ((w[8 + j] >> 48) << 32);
    v[12 + j] = double_of(F | EXP52_BITS) - PACK;
  }
}

// The 48-byte packed block of 8 balanced residues: the tail of a run of 4n + 2
// vectors (corvo's rows of 40 and 56 points). Field F = v + 2^47 of residue k in
// bytes 6k .. 6k + 5, low byte first; integers only, as the portable kernels.
inline void pack8(const double* v, u8_t* w) {
  for (int k = 0; k < 8; k++) {
    const u64_t F = (u64_t)((s64_t)mod64(v[k]) + ((s64_t)1 << 47)) & LOW48;
    for (int b = 0; b < 6; b++) w[6 * k + b] = (u8_t)(F >> (8 * b));
  }
}

inline void unpack8(const u8_t* w, double* v) {
  for (int k = 0; k < 8; k++) {
    u64_t F = 0;
    for (int b = 0; b < 6; b++) F |= (u64_t)w[6 * k + b] << (8 * b);
    v[k] = double_of_int((s64_t)F - ((s64_t)1 << 47));
  }
}

// x^e by left-to-right binary exponentiation with the modular product (e >= 1):
// the leading bit seeds the result with x.
inline double powmod(double x, u64_t e, double p, double h) {
  int top = 63;
  while (top > 0 && !((e >> top) & 1)) top--;
  double r = x;
  for (int b = top - 1; b >= 0; b--) {
    r = mulmod(r, r, p, h);
    if ((e >> b) & 1) r = mulmod(r, x, p, h);
  }
  return r;
}

// Exact modular products of the table builders on integers, for one prime
// p < 2^48 (Montgomery form, R = 2^64): every value a builder stores comes out as
// the balanced residue, whatever the order of the products, and without the
// floating-point work that corvo's x87 unit would have to emulate.
struct Mont48 {
  u64_t p, pinv, r2;  // pinv = -p^-1 mod 2^64, r2 = 2^128 mod p

  explicit Mont48(u64_t prime) : p(prime) {
    u64_t inv = p;  // p^-1 mod 2^64 by Newton's iteration, 3 bits to 96
    for (int i = 0; i < 5; i++) inv *= 2 - p * inv;
    pinv = 0 - inv;
    u64_t r = (0 - p) % p;  // 2^64 mod p
    for (int i = 0; i < 64; i++) r = r >= p - r ? r - (p - r) : r + r;
    r2 = r;
  }
  // a*b*2^-64 mod p for a, b < p.
  u64_t mul(u64_t a, u64_t b) const {
    u64_t thi;
    const u64_t tlo = mul_wide(a, b, thi);
    const u64_t m = tlo * pinv;
    u64_t mhi;
    const u64_t mlo = mul_wide(m, p, mhi);
    const u64_t lo = tlo + mlo;
    u64_t u = thi + mhi + (lo < tlo ? 1 : 0);
    return u >= p ? u - p : u;
  }
  u64_t enter(double x) const {
    const s64_t v = (s64_t)x % (s64_t)p;
    return mul(v < 0 ? (u64_t)(v + (s64_t)p) : (u64_t)v, r2);
  }
  double leave(u64_t x) const {
    const u64_t v = mul(x, 1);
    return v > p / 2 ? -(double)(p - v) : (double)v;
  }
  u64_t pow(u64_t x, u64_t e) const {
    u64_t r = mul(r2, 1);  // 1
    for (int b = 63; b >= 0; b--) {
      r = mul(r, r);
      if ((e >> b) & 1) r = mul(r, x);
    }
    return r;
  }
};

TARNEX_ISA_END
}  // namespace kzp::vst
