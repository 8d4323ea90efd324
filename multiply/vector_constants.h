// The 256-bit constants the transform and digit kernels load: each value in all
// four 64-bit lanes, in one aligned block. The doubles are the correctly rounded
// values, written as exact hexadecimal literals (the library cos/sin are an ulp
// off for some of these arguments).
#pragma once
#include "platform/types.h"

namespace kzp {

struct alignas(32) Vec4d {
  double lane[4];
};
struct alignas(32) Vec4u {
  u64_t lane[4];
};
constexpr Vec4d splat(double x) { return {{x, x, x, x}}; }
constexpr Vec4u splat_bits(u64_t x) { return {{x, x, x, x}}; }

struct alignas(64) VectorConstants {
  // Radix-5 passes and the products modulo 2^(32n)+1.
  Vec4d cos_2pi_5;  // cos(2pi/5)
  Vec4d cos_4pi_5;  // cos(4pi/5) = -(1 + sqrt 5)/4
  Vec4d sin_2pi_5;  // sin(2pi/5)
  Vec4d sin_pi_5;   // sin(pi/5)
  // FFT passes: the 2.0 of 2x - (x + y).
  Vec4d two;
  // Radix-4/8/16 steps.
  Vec4d sqrt_half;  // sqrt(1/2)
  Vec4d cos_pi_8;
  Vec4d sin_pi_8;
  // Radix-3 passes.
  Vec4d sqrt3_half;  // sqrt(3)/2
  Vec4d minus_half;
  // FFT rounding and carries.
  Vec4u bit51;       // 0x0008000000000000
  Vec4u low52_mask;  // 2^52 - 1
  Vec4d round52;     // 1.5 * 2^52
  // VST table entries and kernels.
  Vec4d one;
  // The stages shared by VST and C17.
  Vec4d two_52;
  Vec4d two_48;
  // VST output kernels.
  Vec4d vst_zero;
  Vec4d two_minus48;
  Vec4d vst_two_48;
  // C17 output kernels.
  Vec4d c17_zero;
  // Digit-extraction kernels.
  Vec4d bbp_one;
  Vec4u bbp_sign;  // the sign bit
  Vec4d bbp_round52;
  Vec4d bbp_two_48;
  Vec4d bbp_two_48_minus1;
  Vec4d bbp_two_15;
};

inline constexpr VectorConstants vector_constants = {
    splat(0x1.3c6ef372fe950p-2),
    splat(-0x1.9e3779b97f4a8p-1),
    splat(0x1.e6f0e134454ffp-1),
    splat(0x1.2cf2304755a5ep-1),
    splat(2.0),
    splat(0x1.6a09e667f3bcdp-1),
    splat(0x1.d906bcf328d46p-1),
    splat(0x1.87de2a6aea963p-2),
    splat(0x1.bb67ae8584caap-1),
    splat(-0.5),
    splat_bits(0x0008000000000000ull),
    splat_bits(0x000fffffffffffffull),
    splat(6755399441055744.0),
    splat(1.0),
    splat(4503599627370496.0),
    splat(281474976710656.0),
    splat(0.0),
    splat(0x1p-48),
    splat(281474976710656.0),
    splat(0.0),
    splat(1.0),
    splat_bits(0x8000000000000000ull),
    splat(6755399441055744.0),
    splat(281474976710656.0),
    splat(281474976710655.0),
    splat(32768.0),
};

}  // namespace kzp
