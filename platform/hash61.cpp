// Residues modulo 2^61 - 1: the parts that need full products.
#include "platform/hash61.h"
#include <string>
#include "platform/console.h"

namespace kzp {

namespace {

// Full 128-bit product of two 64-bit values as hi:lo. The 32-bit build has
// no 128-bit integer type, so it adds up four 32x32-bit products.
inline void mul_64x64(u64_t a, u64_t b, u64_t& hi, u64_t& lo) {
#if defined(__SIZEOF_INT128__)
  unsigned __int128 p = (unsigned __int128)a * b;
  lo = (u64_t)p;
  hi = (u64_t)(p >> 64);
#else
  u64_t a0 = (u32_t)a, a1 = a >> 32;
  u64_t b0 = (u32_t)b, b1 = b >> 32;
  u64_t p00 = a0 * b0;
  u64_t p01 = a0 * b1;
  u64_t p10 = a1 * b0;
  u64_t p11 = a1 * b1;
  // Middle column: at most 3 * (2^32 - 1), no overflow.
  u64_t mid = (p00 >> 32) + (u32_t)p01 + (u32_t)p10;
  lo = (mid << 32) | (u32_t)p00;
  hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
#endif
}

// 64x32-bit product as hi:lo (hi below 2^32).
inline void mul_64x32(u64_t a, u32_t b, u64_t& hi, u64_t& lo) {
  u64_t p0 = (u64_t)(u32_t)a * b;
  u64_t p1 = (a >> 32) * b;
  lo = p0 + (p1 << 32);
  hi = (p1 >> 32) + (lo < p0 ? 1 : 0);
}

// hi * 2^64 + lo reduced modulo M, valid when the sum of the two parts below
// stays under 2M: 2^64 = 8 (mod M), so x = (lo AND M) + 8*hi + (lo >> 61).
inline u64_t reduce128(u64_t hi, u64_t lo) {
  u64_t x = (lo & HASH61_MOD) + ((hi << 3) | (lo >> 61));
  return x >= HASH61_MOD ? x - HASH61_MOD : x;
}

}  // namespace

u64_t hash61_words32(const u32_t* words, upL_t n, u64_t start) {
  return hash61_words<u32_t>(words, n, start);
}
u64_t hash61_words64(const u64_t* words, upL_t n, u64_t start) {
  return hash61_words<u64_t>(words, n, start);
}

u64_t hash61_digits(u32_t radix, const u32_t* digits, upL_t n, u64_t start) {
  u64_t h = start;
  for (upL_t i = n; i-- > 0;) {
    // h * radix + digit < 2^96: hi < 2^32, so the reduction's sum stays
    // below M + 2^35.
    u64_t hi, lo;
    mul_64x32(h, radix, hi, lo);
    u64_t s = lo + digits[i];
    hi += s < lo ? 1 : 0;
    h = reduce128(hi, s);
  }
  return h;
}

void mulmod61(u64_t& h, u64_t a) {
  // Both below M: the product is below 2^122, so hi < 2^58.
  u64_t hi, lo;
  mul_64x64(h, a, hi, lo);
  h = reduce128(hi, lo);
}

void print_hash61(u64_t h) { Console::print(std::to_string(h), ' '); }

}  // namespace kzp
