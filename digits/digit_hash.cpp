#include "digits/digit_hash.h"

namespace kzp {

// 10h = 5 * 2h, each product folded at 2^61 (2^61 = 1 modulo M): with h below
// 2^61 + 14, 2h fits 64 bits, the fold a is at most 2^61 + 1, 5a stays below
// 2^64 and its fold below M + 6, so h + d stays below 2^61 + 14.
upL_t DigitHash::append(const u8_t* v, upL_t n) {
  u64_t h = h_;
  for (upL_t i = 0; i < n; i++) {
    if (v[i] >= 10) {
      h_ = h;
      return i;
    }
    u64_t t = h << 1;
    u64_t a = (t & M) + (t >> 61);
    u64_t u = a * 5;
    h = (u & M) + (u >> 61) + v[i];
  }
  h_ = h;
  return n;
}

u64_t DigitHash::value() {
  if (h_ >= M) h_ -= M;
  return h_;
}

}  // namespace kzp
