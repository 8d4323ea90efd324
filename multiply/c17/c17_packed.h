// The packed transform buffer of the in-memory 48-bit NTT: every residue is
// canonical (below p < 2^48) and takes 6 bytes, so a transform of N points
// over f primes takes 6*f*N bytes.
//
// Group g (primes 4g .. 4g + L - 1, L = min(4, f - 4g)) keeps its residues
// from byte 24*g*N as one stream, point after point, each point its L
// residues, lowest prime first. The stream is cut into units of 16 residues
// in 96 bytes, three vectors of four 64-bit words:
//
//   word k of vector j (j = 0, 1, 2):  bits 0..47   residue 4j + k
//                                      bits 48..63  bits 16j..16j+15 of residue 12 + k
//
// so that four vectors of residues pack and unpack lane by lane. A chunk is
// the fewest points that fill whole units: 4 points of a full group (one
// unit), 16 points of a group of 1, 2 or 3 primes (L units). The kernels
// unpack whole chunks to one vector a point (lane l: prime 4g + l, the lanes
// of absent primes zero) and pack them back canonical.
//
// L = 0 in a kernel's arguments means the plain layout instead: one vector a
// point, group g's point j at 4*(g*N + j) words (the swap transform's rows).
#pragma once
#include "multiply/c17/c17_residue.h"
#include "platform/types.h"

namespace kzp {

// The byte offset of group g's part of a buffer of N points.
constexpr u64_t c17_packed_group(u32_t g, u64_t N) { return (u64_t)24 * g * N; }
// The primes of group g of f.
constexpr u32_t c17_group_lanes(u32_t f, u32_t g) { return f - 4 * g < 4 ? f - 4 * g : 4; }
// Points and bytes of a chunk of a group of L primes.
constexpr u64_t c17_chunk_points(u32_t L) { return L == 4 ? 4 : 16; }
constexpr u64_t c17_chunk_bytes(u32_t L) { return 6 * L * c17_chunk_points(L); }
// The byte offset of point j (a whole number of chunks) in a group's part.
constexpr u64_t c17_packed_offset(u32_t L, u64_t j) { return 6 * L * j; }

// The residue of lane l of point j of a group of L primes whose part starts
// at `group` (a plain read of the format, for tests and diagnostics).
inline u64_t c17_packed_residue(const void* group, u32_t L, u64_t j, u32_t l) {
  const u64_t q = j * L + l, r = q % 16;
  const u64_t* w = (const u64_t*)group + 12 * (q / 16);
  if (r < 12) return w[r] & C17_MASK48;
  const u64_t k = r - 12;
  return (w[k] >> 48) | (w[4 + k] >> 48) << 16 | (w[8 + k] >> 48) << 32;
}

}  // namespace kzp
