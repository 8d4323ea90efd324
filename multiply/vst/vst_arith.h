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
// same values come from the exact product of Dekker and Veltkamp: every fused
// operation above either has an exactly representable result, which
// (ph + c) + pl gives exactly, or is rounded to a grid (the constant C, or the
// split constant of the CRT), which ph + C gives except where ph lies exactly
// half-way between two grid points and the low part decides. So the portable
// forms give the bits of the vector kernels. They need round-to-nearest and
// 53-bit precision (corvo sets the x87 unit to it).
#pragma once
#include <cstring>
#include "platform/types.h"
#include "platform/word_mul.h"

namespace kzp::vst {

constexpr double ROUND = 6755399441055744.0;             // 1.5*2^52, bits 0x4338000000000000
constexpr double PACK = 4644337115725824.0;              // 2^52 + 2^47, bits 0x4330800000000000
constexpr double TWO52 = 4503599627370496.0;             // 2^52
constexpr double TWO48 = 281474976710656.0;              // 2^48
constexpr double TWO_M48 = 1.0 / 281474976710656.0;      // 2^-48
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

// a*b = hi + lo exactly (no overflow or underflow in our ranges).
inline void two_product(double a, double b, double& hi, double& lo) {
  const double S = 134217729.0;  // 2^27 + 1
  hi = a * b;
  const double ta = S * a, tb = S * b;
  const double ah = ta - (ta - a), bh = tb - (tb - b);
  const double al = a - ah, bl = b - bh;
  lo = ((ah * bh - hi) + ah * bl + al * bh) + al * bl;
}

// fma(a, b, c) when the exact result a*b + c is a double and c cancels the
// product's high part (|a*b + c| far below |a*b| or both small integers).
inline double fma_exact(double a, double b, double c) {
  double ph, pl;
  two_product(a, b, ph, pl);
  return (ph + c) + pl;
}

// fma(a, b, K) rounded on the grid of K = 1.5*2^e (grid step 2^(e-52)), for
// |a*b| < 2^(e-1).
inline double fma_grid(double a, double b, double K, double step) {
  double ph, pl;
  two_product(a, b, ph, pl);
  double t = ph + K;
  const double d = ph - (t - K);
  if (d == 0.5 * step && pl > 0) t += step;
  else if (d == -0.5 * step && pl < 0) t -= step;
  return t;
}

inline double mulmod(double a, double b, double p, double h) {
  double hi, lo;
  two_product(a, b, hi, lo);
  const double q = fma_grid(hi, h, ROUND, 1.0) - ROUND;
  return lo + fma_exact(q, p, hi);
}

inline double reduce(double x, double p, double h) {
  const double q = fma_grid(x, h, ROUND, 1.0) - ROUND;
  return fma_exact(q, p, x);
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

}  // namespace kzp::vst
