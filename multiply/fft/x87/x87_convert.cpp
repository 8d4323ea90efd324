#include "multiply/fft/x87/x87_convert.h"

namespace kzp {
namespace x87 {

// Both directions keep one 64-bit bit buffer and step point by point: fewer
// than b bits wait in it between points (b <= 32), so one word read (or
// written) a point is always enough.

void f64v0_unpack(const u32_t* words, u32_t* points, upL_t count, upL_t n, u32_t b) {
  const u64_t mask = (u64_t(1) << b) - 1;
  // The whole fields of the stream; each one ends within word n - 1, so every
  // word it needs exists.
  const upL_t whole = upL_t(32 * u64_t(n) / b);
  u64_t buffer = 0;
  u32_t bits = 0;
  upL_t w = 0, j = 0;
  for (; j < whole; j++) {
    if (bits < b) {
      buffer |= u64_t(words[w++]) << bits;
      bits += 32;
    }
    points[j] = u32_t(buffer & mask);
    buffer >>= b;
    bits -= b;
  }
  // Fewer than b bits are left, all in the buffer: the top field of the stream
  // when it holds anything; zeros up to count.
  if (buffer != 0) points[j++] = u32_t(buffer);
  for (; j < count; j++) points[j] = 0;
}

void f64v0_pack(u32_t* words, const u32_t* points, upL_t n, u32_t b) {
  u64_t buffer = 0;
  u32_t bits = 0;
  for (upL_t w = 0; w < n;) {
    buffer |= u64_t(*points++) << bits;
    bits += b;
    if (bits >= 32) {
      words[w++] = u32_t(buffer);
      buffer >>= 32;
      bits -= 32;
    }
  }
}

}  // namespace x87
}  // namespace kzp
