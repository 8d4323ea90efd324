// Plain modular arithmetic for checking the 48-bit NTT's tables and kernels:
// 128-bit products and powers by squaring, nothing shared with the engine.
#pragma once
#include "platform/types.h"

namespace c17naive {

using kzp::u64_t;
using u128 = unsigned __int128;

inline u64_t mul(u64_t a, u64_t b, u64_t p) { return (u64_t)((u128)a * b % p); }
inline u64_t pow(u64_t a, u64_t e, u64_t p) {
  u64_t r = 1 % p;
  for (a %= p; e != 0; e >>= 1, a = mul(a, a, p))
    if (e & 1) r = mul(r, a, p);
  return r;
}
inline u64_t inv(u64_t a, u64_t p) { return pow(a, p - 2, p); }
// floor(w*2^52/p), the companion of a factor.
inline u64_t companion(u64_t w, u64_t p) { return (u64_t)(((u128)w << 52) / p); }
// The residue of a lane: its low 52 bits as a signed number, modulo p.
inline u64_t residue(u64_t lane, u64_t p) {
  const long long v = (long long)(lane << 12) >> 12;
  const long long r = v % (long long)p;
  return (u64_t)(r < 0 ? r + (long long)p : r);
}
inline long long value(u64_t lane) { return (long long)(lane << 12) >> 12; }
// The root of order m*2^L of prime i of a set: its root of order m*2^kmax
// squared kmax - L times.
inline u64_t root(u64_t set_root, unsigned kmax, unsigned L, u64_t p) {
  return pow(set_root, (u64_t)1 << (kmax - L), p);
}

}  // namespace c17naive
