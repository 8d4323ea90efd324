// Where the row kernels of the 48-bit NTT leave each frequency of a row (the
// kernel order of c17_row_kernels.h), written out plainly for the tests.
#pragma once
#include "platform/types.h"

namespace c17naive {

using kzp::u32_t;

inline u32_t rev(u32_t x, u32_t bits) {
  u32_t r = 0;
  for (u32_t i = 0; i < bits; i++) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

// The frequency that the kernel order puts at position P of a row of radix m.
inline u32_t frequency_at(u32_t m, u32_t P) {
  if (m == 1 || m == 3) {
    const u32_t i = P / 8, h = (P % 8) / 4, l = P % 4, t = 8 * i + 2 * l + h;
    if (m == 1) return rev(t, 7);
    const u32_t b = t / 12, c = (t % 12) / 4, d = t % 4;
    return rev(b, 4) + 16 * (c + 3 * rev(d, 2));
  }
  const u32_t o = P / 4, lam = P % 4;
  const u32_t i = o / 2, b1 = o % 2, g = lam / 2, b0 = lam % 2;
  const u32_t v = 2 * i + g, b = 2 * b1 + b0;
  const u32_t t = v / (2 * m), h = (v % (2 * m)) / m, j = v % m;
  const u32_t r[4] = {0, 2, 1, 3};
  return 4 * (2 * (j + m * b) + h) + r[t];
}

}  // namespace c17naive
