// Shared by the BBP tests: the kernel tables of this program, and fractions
// compared as integers modulo 2^(32n) within a tolerance of a few units of the
// last word.
#pragma once
#include <string>
#include <vector>
#include "digits/bbp/bbp_kernels.h"
#include "digits/bbp/fixed_point_words.h"

namespace bbp_test {

using namespace kzp;

inline std::vector<const BBP_Kernels*> tables() {
#if defined(TARNEX_X64)
  return {&bbp_kernels_portable(), &bbp_kernels_avx2()};
#else
  return {&bbp_kernels_portable()};
#endif
}

// |a - b| modulo 2^(32n), as far as it fits 32 bits (else all ones).
inline u64_t distance(const FixedPointWords& a, const FixedPointWords& b) {
  FixedPointWords d = a;
  d.sub(b);
  const upL_t n = (upL_t)d.size();
  bool small = true, negative_small = true;
  for (upL_t i = 0; i + 1 < n; i++) {
    small &= d[i] == 0;
    negative_small &= d[i] == 0xFFFFFFFFu;
  }
  if (small) return d[n - 1];
  if (negative_small) return (u64_t)(0x100000000ull - d[n - 1]);
  return ~(u64_t)0;
}

inline FixedPointWords from_hex(const std::string& hex) {
  FixedPointWords w(hex.size() / 8);
  for (size_t i = 0; i < hex.size() / 8; i++) w[i] = (u32_t)std::stoul(hex.substr(8 * i, 8), nullptr, 16);
  return w;
}

}  // namespace bbp_test
