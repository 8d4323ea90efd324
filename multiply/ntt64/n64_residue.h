// Residue arithmetic modulo one 63-bit NTT prime, one residue at a time.
//
// Every prime p of the 64-bit NTT satisfies 2^62 < p < 2^63 and p mod 2^32 = 1.
// Products by a fixed factor w use its companion w' = floor(w*2^64/p): the quotient
// estimate floor(t*w'/2^64) is at most two short, so t*w - q*p lies in [0, 2p) and
// its wrapped 64-bit value is exact. These are the portable forms; the vector
// kernels of vesk compute the same values four lanes at a time
// (n64_lanes_avx2.h), and the tests hold the two against each other.
#pragma once
#include "platform/types.h"

namespace kzp {

// The high word of the 128-bit product x*y, from four 32x32->64 products (the
// middle column never exceeds 2^64 - 1).
inline u64_t n64_mulhi(u64_t x, u64_t y) {
  u64_t xl = (u32_t)x, xh = x >> 32, yl = (u32_t)y, yh = y >> 32;
  u64_t ll = xl * yl, lh = xl * yh, hl = xh * yl, hh = xh * yh;
  u64_t mid = lh + (ll >> 32) + (u32_t)hl;
  return hh + (mid >> 32) + (hl >> 32);
}

// Modular sum and difference of fully reduced values; branch-free in spirit, the
// correction adds p where the signed result is negative.
inline u64_t n64_add_mod(u64_t a, u64_t b, u64_t p) {
  u64_t s = a + b - p;
  return s + ((s64_t)s < 0 ? p : 0);
}
inline u64_t n64_sub_mod(u64_t a, u64_t b, u64_t p) {
  u64_t d = a - b;
  return d + ((s64_t)d < 0 ? p : 0);
}
// A lazily reduced value (below 2p) brought below p.
inline u64_t n64_reduce_lazy(u64_t x, u64_t p) { return n64_sub_mod(x, p, p); }

// r = t*w mod p with 0 <= r < 2p, left uncorrected; any 64-bit t, w < p, wc its
// companion. The products wrap modulo 2^64, where t*w - q*p is exact.
inline u64_t twiddle_mul(u64_t t, u64_t w, u64_t wc, u64_t p) {
  u64_t q = n64_mulhi(t, wc);
  return t * w - q * p;
}
// The same product, fully reduced.
inline u64_t n64_mul_shoup(u64_t x, u64_t w, u64_t wc, u64_t p) { return n64_reduce_lazy(twiddle_mul(x, w, wc, p), p); }

// floor(x*2^64/p) for 0 <= x < p, exactly, from the reciprocal floor(2^128/p) =
// rhi*2^64 + rlo. The estimate is the companion or one less; the remainder
// x*2^64 - e*p (taken modulo 2^64, it lies in [0, 2p)) tells which.
inline u64_t n64_companion(u64_t x, u64_t rlo, u64_t rhi, u64_t p) {
  u64_t e = n64_mulhi(x, rlo) + x * rhi;
  u64_t r = (u64_t)0 - e * p;
  return e + ((s64_t)(r - p) > -1 ? 1 : 0);
}

// The product of two residues: x < p, y any 64-bit value; congruent to x*y and
// below 2p, uncorrected.
inline u64_t n64_mul_residues(u64_t x, u64_t y, u64_t rlo, u64_t rhi, u64_t p) {
  return twiddle_mul(y, x, n64_companion(x, rlo, rhi, p), p);
}

// Forward (decimation-in-frequency) butterflies on fully reduced x, y: (x + y,
// (x - y)*w), both fully reduced. The difference x - y + p lies in [1, 2p - 1].
inline void n64_fwd_butterfly(u64_t& x, u64_t& y, u64_t w, u64_t wc, u64_t p) {
  u64_t s = n64_add_mod(x, y, p);
  y = n64_reduce_lazy(twiddle_mul(x - y + p, w, wc, p), p);
  x = s;
}
inline void n64_fwd_butterfly(u64_t& x, u64_t& y, u64_t p) {
  u64_t s = n64_add_mod(x, y, p);
  y = n64_sub_mod(x, y, p);
  x = s;
}

// Inverse (decimation-in-time) butterflies on lazily reduced x, y: (x + y*w,
// x - y*w), left lazily reduced: the first in [0, 2p - 2], the second in [1, 2p - 1].
inline void n64_inv_butterfly(u64_t& x, u64_t& y, u64_t w, u64_t wc, u64_t p) {
  u64_t v = n64_reduce_lazy(twiddle_mul(y, w, wc, p), p);
  u64_t u = n64_reduce_lazy(x, p);
  x = u + v;
  y = u - v + p;
}
inline void n64_inv_butterfly(u64_t& x, u64_t& y, u64_t p) {
  u64_t v = n64_reduce_lazy(y, p);
  u64_t u = n64_reduce_lazy(x, p);
  x = u + v;
  y = u - v + p;
}

}  // namespace kzp
