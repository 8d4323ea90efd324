// Exact residue arithmetic on scaled doubles, without fused multiply-add: corvo's
// form of the VST arithmetic on its x87 unit (53-bit precision, round to nearest,
// the state the program starts the unit in), and plain double arithmetic that
// SSE2 computes to the same bits.
//
// A residue is an integer rho, congruent to the value modulo p, held as the
// double rho*2^-25: the integer part of the double is rho's high part and its
// fraction (25 bits) the low part, so one rounding splits an operand, and
// products of parts stay within 53 bits. Every prime is p = PH*2^25 + 1 with
// 2^45.3 < p < 2^48.
//
//   rnd(y) = (y + K) - K, the integer nearest to y (|y| < 2^51, ties to even)
//   frac(y) = y - rnd(y), in [-1/2, 1/2]
//
// Working modulo 1 on values times 2^-50 drops every integer (and every integer
// times PH) that the exact result does not need: a result rho with |rho| < 2^49
// is exactly 2^50 times the fraction that remains.
#pragma once
#include <cstring>
#include "platform/isa.h"
#include "platform/types.h"

namespace kzp::vst::scaled {
TARNEX_ISA_BEGIN

constexpr double K = 6755399441055744.0;  // 1.5*2^52
constexpr double TWO_M25 = 0x1p-25;
constexpr double TWO_23 = 0x1p23;
constexpr double TWO_25 = 0x1p25;
constexpr double TWO_27 = 0x1p27;
constexpr u64_t TWO_27_BITS = 0x41A0000000000000ull;  // the double 2^27: its last place is 2^-25
constexpr double SIGNED_OFFSET = 0x1p27 + 0x1p26;     // 2^27 + 2^51*2^-25

[[gnu::always_inline]] inline double rnd(double y) { return (y + K) - K; }
[[gnu::always_inline]] inline double frac(double y) { return y - rnd(y); }

[[gnu::always_inline]] inline double double_of(u64_t u) {
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
[[gnu::always_inline]] inline u64_t bits_of(double d) {
  u64_t u;
  std::memcpy(&u, &d, 8);
  return u;
}

// A word x < 2^52 as x*2^-25: its bits become the mantissa of a double of
// exponent 27 (no conversion instruction).
[[gnu::always_inline]] inline double of_word(u64_t x) { return double_of(x | TWO_27_BITS) - TWO_27; }
// A signed integer |v| < 2^51 as v*2^-25.
[[gnu::always_inline]] inline double of_signed(s64_t v) {
  return double_of(((u64_t)v + ((u64_t)1 << 51)) | TWO_27_BITS) - SIGNED_OFFSET;
}

// The constants of one prime, all exact power-of-two scalings of p and of
// h = -1/p (the double nearest to it): PH = (p - 1)*2^-25, n25 = h*2^25,
// n50 = h*2^50, n73 = h*2^73.
struct Prime {
  double ph, n25, n50;
};
[[gnu::always_inline]] inline Prime prime(double p, double h) { return {(p - 1) * TWO_M25, h * TWO_25, h * 0x1p50}; }

// The modular product of a = A*2^-25 and b = B*2^-25 (integers |A|, |B| < 2^53,
// |A*B| < 2^51*p): r*2^-25 with r = A*B + q*p, q the integer nearest to the
// rounded product times -2^50/p, |r| <= p/2 + 3*2^-53*|A*B|.
//   a = a1 + a0 (a1 = rnd(a), a0 a multiple of 2^-25 below 1/2), b likewise;
//   A*B*2^-50 = a1*b1 + a1*b0 + a0*b1 + a0*b0, the first term an integer;
//   q*p*2^-50 = (q*2^-25)*PH + q*2^-50, whose first term modulo 1 is frac(q*2^-25)*PH.
// The sum c of the terms at 2^-25 stays below 2^28 (52 bits), the one at 2^-50
// below 3 (52 bits), so every product and sum is exact; |r| < 2^49.
[[gnu::always_inline]] inline double mulmod(double a, double b, const Prime& P) {
  const double a1 = rnd(a), a0 = a - a1;
  const double b1 = rnd(b), b0 = b - b1;
  const double q = rnd((a * b) * P.n50);
  const double bq = q * TWO_M25;
  const double c1 = frac(a1 * b0 + a0 * b1 + frac(bq) * P.ph);
  const double d1 = frac(c1 + a0 * b0 + bq * TWO_M25);
  return d1 * TWO_25;
}

// The balanced representative of x = X*2^-25 (|X| < 2^53): X + q*p with q the
// integer nearest to x*(-2^25/p), |q| < 2^8; x + q*PH is exact (a multiple of
// 2^-25 near the result).
[[gnu::always_inline]] inline double reduce(double x, const Prime& P) {
  const double q = rnd(x * P.n25);
  return (x + q * P.ph) + q * TWO_M25;
}

// Step(h, l) of the input fold, for h = H*2^-25 (|H| < 8p) and l = L*2^-25:
// (L + H*2^48 + q*p)*2^-25 with q = rnd(h*n73) within 1.5 of -H*2^48/p, so
// |H*2^48 + q*p| < 1.5p < 2^49. Modulo 1, (H*2^48 + q*p)*2^-50 is
// h*2^23 + q*PH*2^-25 + q*2^-50 (p = PH*2^25 + 1).
[[gnu::always_inline]] inline double fold(double h, double l, double PH, double N73) {
  const double q = rnd(h * N73);
  const double a1 = frac(h * TWO_23);
  const double b = q * TWO_M25;
  const double c1 = frac(a1 + frac(b) * PH);
  const double d1 = frac(b * TWO_M25 + c1);
  return d1 * TWO_25 + l;
}

TARNEX_ISA_END
}  // namespace kzp::vst::scaled
