// Residues modulo 2^61 - 1: the parts that need full products.
#include "platform/hashes/hash61.h"
#include <string>
#include "platform/console/console.h"
#include "platform/word_mul.h"

namespace kzp {

namespace {

// 64x32-bit product as hi:lo (hi below 2^32).
inline void mul_64x32(u64_t a, u32_t b, u64_t& hi, u64_t& lo) {
  u64_t p0 = (u64_t)(u32_t)a * b;
  u64_t p1 = (a >> 32) * b;
  lo = p0 + (p1 << 32);
  hi = (p1 >> 32) + (lo < p0 ? 1 : 0);
}

}  // namespace

u64_t hash61_words32(const u32_t* words, upL_t n, u64_t start) { return hash61_words<u32_t>(words, n, start); }
u64_t hash61_words64(const u64_t* words, upL_t n, u64_t start) { return hash61_words<u64_t>(words, n, start); }

u64_t hash61_digits(u32_t radix, const u32_t* digits, upL_t n, u64_t start) {
  u64_t h = start;
  for (upL_t i = n; i-- > 0;) {
    // h * radix + digit < 2^96: hi < 2^32, so the reduction's sum stays
    // below M + 2^35.
    u64_t hi, lo;
    mul_64x32(h, radix, hi, lo);
    u64_t s = lo + digits[i];
    hi += s < lo ? 1 : 0;
    h = hash61_detail::reduce128(hi, s);
  }
  return h;
}

void print_hash61(u64_t h) { Console::print(std::to_string(h), ' '); }

}  // namespace kzp
