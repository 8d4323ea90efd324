// The packed transform buffer of the in-memory 48-bit NTT: every residue is
// canonical (below p < 2^48) and takes 6 bytes, so a transform of N points
// over f primes takes 6*f*N bytes.
//
// Group g (primes 4g .. 4g + L - 1, L = min(4, f - 4g)) holds its points one
// after another, each point its L residues, lowest prime first:
//
//   group g:  bytes from 6*4g*N  | point 0: L x 6 bytes | point 1 | ...
//
// The kernels work on unpacked vectors of four lanes (lane l: prime 4g + l);
// unpacking sets the lanes of absent primes to zero, and packing drops them.
#pragma once
#include <cstring>
#include "platform/types.h"

namespace kzp {

// The byte offset of group g's part of a buffer of N points.
constexpr u64_t c17_packed_group(u32_t g, u64_t N) { return (u64_t)24 * g * N; }
// The primes of group g of f.
constexpr u32_t c17_group_lanes(u32_t f, u32_t g) { return f - 4 * g < 4 ? f - 4 * g : 4; }

inline u64_t c17_load48(const unsigned char* p) {
  u32_t lo;
  u16_t hi;
  std::memcpy(&lo, p, 4);
  std::memcpy(&hi, p + 4, 2);
  return lo | (u64_t)hi << 32;
}

inline void c17_store48(unsigned char* p, u64_t v) {
  const u32_t lo = (u32_t)v;
  const u16_t hi = (u16_t)(v >> 32);
  std::memcpy(p, &lo, 4);
  std::memcpy(p + 4, &hi, 2);
}

// count points of a group of L lanes from point j of the group's part at
// `group` into vectors of four lanes (point i at out + 4i).
inline void c17_unpack(const void* group, u32_t L, u64_t j, u64_t count, u64_t* out) {
  const unsigned char* p = (const unsigned char*)group + 6 * L * j;
  if (L == 4) {
    constexpr u64_t M = ((u64_t)1 << 48) - 1;
    for (u64_t i = 0; i < count; i++, p += 24, out += 4) {
      u64_t w[3];
      std::memcpy(w, p, 24);
      out[0] = w[0] & M;
      out[1] = (w[0] >> 48 | w[1] << 16) & M;
      out[2] = (w[1] >> 32 | w[2] << 32) & M;
      out[3] = w[2] >> 16;
    }
    return;
  }
  for (u64_t i = 0; i < count; i++, p += 6 * L, out += 4)
    for (u32_t l = 0; l < 4; l++) out[l] = l < L ? c17_load48(p + 6 * l) : 0;
}

// The inverse: count canonical points (four lanes each) at `in` to points
// j .. j + count - 1 of the group's part.
inline void c17_pack(void* group, u32_t L, u64_t j, u64_t count, const u64_t* in) {
  unsigned char* p = (unsigned char*)group + 6 * L * j;
  if (L == 4) {
    for (u64_t i = 0; i < count; i++, p += 24, in += 4) {
      const u64_t w[3] = {in[0] | in[1] << 48, in[1] >> 16 | in[2] << 32, in[2] >> 32 | in[3] << 16};
      std::memcpy(p, w, 24);
    }
    return;
  }
  for (u64_t i = 0; i < count; i++, p += 6 * L, in += 4)
    for (u32_t l = 0; l < L; l++) c17_store48(p + 6 * l, in[l]);
}

}  // namespace kzp
