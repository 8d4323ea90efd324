// Full products of two words: the low word is returned, the high word stored.
// corvo has neither __int128 nor MULX, so the 64-bit product has a portable form
// built from four 32x32-bit products; vesk uses the 128-bit product.
#pragma once
#include "platform/types.h"

namespace kzp {

inline u64_t mul_wide_portable(u64_t a, u64_t b, u64_t& hi) {
  u64_t a0 = (u32_t)a, a1 = a >> 32;
  u64_t b0 = (u32_t)b, b1 = b >> 32;
  u64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // middle column: never overflows 64 bits (three terms below 2^32 each scaled)
  u64_t mid = (p00 >> 32) + (u32_t)p01 + (u32_t)p10;
  hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  return (mid << 32) | (u32_t)p00;
}

inline u64_t mul_wide(u64_t a, u64_t b, u64_t& hi) {
#if defined(__SIZEOF_INT128__)
  unsigned __int128 p = (unsigned __int128)a * b;
  hi = (u64_t)(p >> 64);
  return (u64_t)p;
#else
  return mul_wide_portable(a, b, hi);
#endif
}

inline u32_t mul_wide(u32_t a, u32_t b, u32_t& hi) {
  u64_t p = (u64_t)a * b;
  hi = (u32_t)(p >> 32);
  return (u32_t)p;
}

}  // namespace kzp
