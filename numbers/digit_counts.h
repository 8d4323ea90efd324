// Conversions between counts of decimal digits, hexadecimal digits, bits and
// words: one double multiplication by a fixed logarithm each. Every conversion
// first checks a limit below which double arithmetic still counts exactly, and
// ends the program when it is reached.
#pragma once
#include <cmath>
#include <cstring>
#include "platform/errors.h"
#include "platform/types.h"

namespace kzp {

// The request copied into every formula: the precision in words of this
// program (the words below the radix point the result must carry) and the
// digit counts asked for.
struct DigitCounts {
  u64_t precision = 0;
  u64_t decimal = 0;
  u64_t hex = 0;
};

constexpr double LOG16_10 = 0.8304820237218405;     // hexadecimal digits per decimal digit
constexpr double LOG10_16 = 1.2041199826559248;     // decimal digits per hexadecimal digit
constexpr double LOG10_2 = 0.3010299956639812;      // decimal digits per bit
constexpr double LOG10_2_X64 = 19.265919722494797;  // decimal digits per 64-bit word
constexpr double LOG10_2_X32 = 9.632959861247398;   // decimal digits per 32-bit word

// Truncation toward zero over the whole unsigned 64-bit range.
inline u64_t double_to_u64_trunc(double x) {
  const double two63 = 9223372036854775808.0;
  if (x >= two63) return (u64_t)(s64_t)(x - two63) + ((u64_t)1 << 63);
  return (u64_t)(s64_t)x;
}

inline u64_t DecToHex(u64_t d) {
  if (d >= ((u64_t)1 << 52)) fatal_error("DecToHex(): Float-Indexing Limit Exceeded");
  return double_to_u64_trunc((double)d * LOG16_10) + 1;
}

inline u64_t HexToDec(u64_t h) {
  if (h >= ((u64_t)1 << 52)) fatal_error("HexToDec(): Float-Indexing Limit Exceeded");
  return double_to_u64_trunc((double)h * LOG10_16);
}

// Rounded to nearest in the current rounding mode (ties to even by default).
inline s64_t BitToDec(s64_t b) {
  if (b >= ((s64_t)1 << 48)) fatal_error("BitToDec(): Float-Indexing Limit Exceeded");
  double y = (double)b * LOG10_2;
  return (s64_t)std::llrint(y);
}

template <typename W>
inline u64_t WordToDec(u64_t n) {
  if (n >= ((u64_t)1 << 48)) fatal_error("WordToDec(): Float-Indexing Limit Exceeded");
  const double per_word = sizeof(W) == 8 ? LOG10_2_X64 : LOG10_2_X32;
  return double_to_u64_trunc((double)n * per_word) + 1;
}

// x = (sign ? +1 : -1) * mantissa * 2^exponent; returns the exponent.
// Infinities and NaNs are decomposed like any other bit pattern.
inline s32_t decompose_double(double x, u64_t& mantissa, s32_t& exponent, u8_t& sign) {
  u64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  sign = (bits >> 63) ? 0 : 1;
  s32_t biased = (s32_t)((bits >> 52) & 0x7FF);
  mantissa = bits & (((u64_t)1 << 52) - 1);
  if (biased != 0) mantissa |= (u64_t)1 << 52;
  exponent = (biased != 0 ? biased : 1) - 1075;
  return exponent;
}

}  // namespace kzp
