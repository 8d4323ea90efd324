// Residue arithmetic modulo one prime p of the 32-bit NTT, 2^30 < p < 2^31, one
// lane at a time. The portable kernels are built from these operations; the
// vector kernels of vesk compute the same values eight lanes at a time
// (n32_vector_ops_avx2.h).
//
// Residues are unsigned 32-bit values: canonical in [0, p), lazy in [0, 2p)
// (2p < 2^32). A factor w in [0, p) is multiplied with its companion
// w' = floor(w*2^32/p): the quotient estimate floor(x*w'/2^32) is at most one
// short, so x*w - q*p lies in [0, 2p) for every 32-bit x, and its wrapped 32-bit
// value is exact.
#pragma once
#include "platform/types.h"

namespace kzp {

// The unsigned minimum that every correction of the engine is made of: for
// x < 2p, min(x, x - p) is x - p when x >= p and x itself otherwise (x - p then
// wraps above x).
inline u32_t n32_reduce(u32_t x, u32_t p) {
  const u32_t d = x - p;
  return d < x ? d : x;
}
inline u32_t n32_add(u32_t a, u32_t b, u32_t p) { return n32_reduce(a + b, p); }
inline u32_t n32_sub(u32_t a, u32_t b, u32_t p) {
  const u32_t d = a - b, e = d + p;
  return e < d ? e : d;
}

// x*w mod p in [0, 2p), uncorrected, for any 32-bit x and canonical w with
// companion wc. neg_p = 2^32 - p.
inline u32_t n32_mul_lazy(u32_t x, u32_t w, u32_t wc, u32_t neg_p) {
  const u32_t q = (u32_t)(((u64_t)x * wc) >> 32);
  return x * w + q * neg_p;
}
inline u32_t n32_mul(u32_t x, u32_t w, u32_t wc, u32_t p) { return n32_reduce(n32_mul_lazy(x, w, wc, 0u - p), p); }

// floor(w*2^32/p) of a canonical w, from R = floor((2^64 - 1)/p) = rhi*2^32 + rlo:
// the estimate floor(w*R/2^32) is the companion or one less, and the remainder
// w*2^32 - e*p (in [0, 2p), exact modulo 2^32) tells which.
inline u32_t n32_companion(u32_t w, u32_t rlo, u32_t rhi, u32_t p) {
  const u32_t e = w * rhi + (u32_t)(((u64_t)w * rlo) >> 32);
  const u32_t r = e * (0u - p);
  return e + ((s32_t)(r - p) >= 0 ? 1 : 0);
}

// Butterflies. Forward (decimation in frequency) on canonical x, y: (x + y,
// (x - y)*w), both canonical; the difference x - y + p lies in (0, 2p).
inline void n32_fwd_butterfly(u32_t& x, u32_t& y, u32_t w, u32_t wc, u32_t p) {
  const u32_t s = n32_add(x, y, p);
  y = n32_mul(x - y + p, w, wc, p);
  x = s;
}
inline void n32_fwd_butterfly(u32_t& x, u32_t& y, u32_t p) {
  const u32_t s = n32_add(x, y, p);
  y = n32_sub(x, y, p);
  x = s;
}
// Inverse (decimation in time) on lazy x, y: (x + y*w, x - y*w + p), lazy.
inline void n32_inv_butterfly(u32_t& x, u32_t& y, u32_t w, u32_t wc, u32_t p) {
  const u32_t t = n32_mul(y, w, wc, p), u = n32_reduce(x, p);
  x = u + t;
  y = u - t + p;
}
inline void n32_inv_butterfly(u32_t& x, u32_t& y, u32_t p) {
  const u32_t t = n32_reduce(y, p), u = n32_reduce(x, p);
  x = u + t;
  y = u - t + p;
}

// Table building: exact products and powers by plain 64-bit remainders.
inline u32_t n32_mul_mod(u32_t a, u32_t b, u32_t p) { return (u32_t)((u64_t)a * b % p); }
inline u32_t n32_pow_mod(u32_t a, u64_t e, u32_t p) {
  u32_t r = 1, x = a % p;
  for (; e != 0; e >>= 1) {
    if (e & 1) r = n32_mul_mod(r, x, p);
    x = n32_mul_mod(x, x, p);
  }
  return r;
}
inline u32_t n32_inv_mod(u32_t a, u32_t p) { return n32_pow_mod(a, p - 2, p); }
// The exact companion floor(w*2^32/p) by division (table building only).
inline u32_t n32_companion_div(u32_t w, u32_t p) { return (u32_t)(((u64_t)w << 32) / p); }

}  // namespace kzp
