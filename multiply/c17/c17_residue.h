// Residue arithmetic modulo one prime of the 48-bit NTT, one lane at a time: the
// scalar model of the vector lane library (c17_lanes_avx2.h), which the table
// builders and the tests use.
//
// Lanes. A residue lives in an unsigned 64-bit lane; its value is the low 52 bits
// read as a two's complement number (bit 51 the sign). Bits 52 to 63 are
// don't-care: products and reductions leave the exponent bits of a double there,
// and no operation lets them reach bits 0 to 51 of a result. Sums and
// differences are plain wrapping 64-bit operations. States of a lane:
//   canonical  0 <= x < p, bits 52..63 zero (stored values, fixed factors);
//   reduced    -p <= x < p (products, reductions);
//   lazy       any sum of reduced lanes with |x| < 8p.
//
// The bias. A lazy lane becomes the nonnegative 52-bit operand of a product or a
// reduction by adding 8p (every prime is below 2^48, so 16p < 2^52). The
// products by a fixed factor and the reductions take that biased lane y (a
// value in [0, 2^52)); the caller adds the bias, once. C17_mulmod, the
// product of two variable residues, takes the lazy lane and adds it itself.
//
// The vector form works in doubles instead and keeps its lanes sign-extended:
// bits 52..63 copies of bit 51, so a lane is its 64-bit value, |x| < 2^51 (8p
// and more). Adding 1.5*2^52 to such a lane's bits gives the double 1.5*2^52 +
// x, and back: its products and reductions need no bias, take no lane with
// junk above bit 51 and leave none. Canonical, reduced and lazy values are the
// same numbers in both forms.
//
// Fixed factors w (canonical) travel with their companion w' = floor(w*2^52/p);
// a stored companion may carry junk in bits 52..63, readers use its low 52 bits.
//
// Every prime p = c*2^e + 1 has e >= 37, so p = 1 (mod 2^32): q*p mod 2^64 is
// q + ((lo(q)*(p >> 32) mod 2^32) << 32), which lets the vector form build the
// low part of every product from 32x32-bit multiplies.
#pragma once
#include "platform/types.h"

namespace kzp {

constexpr u64_t C17_MASK52 = ((u64_t)1 << 52) - 1;
constexpr u64_t C17_MASK48 = ((u64_t)1 << 48) - 1;
constexpr u64_t C17_SIGN51 = (u64_t)1 << 51;

using c17_u128 = unsigned __int128;

// The value of a lane: its low 52 bits as a signed number.
inline s64_t c17_value(u64_t x) { return (s64_t)(x << 12) >> 12; }

// Exact helpers for the table builders (canonical in, canonical out).
inline u64_t c17_mul_exact(u64_t a, u64_t b, u64_t p) { return (u64_t)((c17_u128)a * b % p); }
inline u64_t c17_pow_exact(u64_t a, u64_t e, u64_t p) {
  u64_t r = 1 % p;
  a %= p;
  while (e != 0) {
    if (e & 1) r = c17_mul_exact(r, a, p);
    a = c17_mul_exact(a, a, p);
    e >>= 1;
  }
  return r;
}
inline u64_t c17_companion_exact(u64_t w, u64_t p) { return (u64_t)(((c17_u128)w << 52) / p); }
// The canonical residue of any lane value.
inline u64_t c17_canonical_of(u64_t x, u64_t p) {
  const s64_t v = c17_value(x) % (s64_t)p;
  return (u64_t)(v < 0 ? v + (s64_t)p : v);
}

// The per-prime constants of the lane operations.
struct C17_ScalarConstants {
  u64_t p;
  u64_t neg_prime_high;  // -(p >> 32); its low 32 bits are used
  u64_t bias;            // 8p
  double prime_f64;      // p
  double prime_recip;    // 1/p, correctly rounded
  u64_t inv104_low;      // floor((2^52 mod p)*2^52/p)
  u64_t inv104_high;     // floor(2^52/p); inv104_high*2^52 + inv104_low = floor(2^104/p)
};
inline C17_ScalarConstants c17_scalar_constants(u64_t p) {
  C17_ScalarConstants k;
  k.p = p;
  k.neg_prime_high = (u64_t)0 - (p >> 32);
  k.bias = p << 3;
  k.prime_f64 = (double)p;
  k.prime_recip = 1.0 / (double)p;
  k.inv104_high = ((u64_t)1 << 52) / p;
  k.inv104_low = (u64_t)(((c17_u128)(((u64_t)1 << 52) % p) << 52) / p);
  return k;
}

// The scalar model of the lane operations, one lane at a time, under the
// names of the vector forms. C17_mul_high, C17_mul_low, the products, the
// canonical form, the companion and the Horner step give exactly the low 52
// bits of the operations as written for the biased lanes; C17_reduce gives a
// value of the same congruence and range (the vector form may round the
// quotient the other way near a tie).
namespace c17s {

// x mod 2^52 as a double (exact).
inline double C17_to_double(u64_t x) { return (double)(x & C17_MASK52); }
// floor(a*b/2^52) of a, b below 2^52 with a*b < 2^104.
inline u64_t C17_mul_high(u64_t a, u64_t b) { return (u64_t)(((c17_u128)(a & C17_MASK52) * (b & C17_MASK52)) >> 52); }
// x*w mod 2^64.
inline u64_t C17_mul_low(u64_t x, u64_t w) { return x * w; }
// The product by a fixed factor: y biased (its low 52 bits the operand), w
// canonical, wc its companion; congruent to y*w, in [-p, p): the quotient
// floor(y*wc/2^52) + 1 is floor(y*w/p) or one more.
inline u64_t C17_mulmod_fixed(u64_t y, u64_t w, u64_t wc, const C17_ScalarConstants& k) {
  const u64_t q = C17_mul_high(y, wc) + 1;
  return C17_mul_low(y, w) - q * k.p;
}
// The same with the quotient rounded down, for y in [0, 2^52): in [0, 2p), so
// that further terms may be added before one reduction.
inline u64_t C17_mulmod_fixed_floor(u64_t y, u64_t w, u64_t wc, const C17_ScalarConstants& k) {
  return C17_mul_low(y, w) - C17_mul_high(y, wc) * k.p;
}
// A reduced lane to [0, p), bits 52..63 cleared.
inline u64_t C17_canonical(u64_t r, const C17_ScalarConstants& k) {
  return ((r & C17_SIGN51) != 0 ? r + k.p : r) & C17_MASK52;
}
// floor(w*2^52/p) of a canonical w, by the same Barrett steps as the vector form.
inline u64_t C17_companion(u64_t w, const C17_ScalarConstants& k) {
  u64_t Q = C17_mul_low(k.inv104_high, w) + C17_mul_high(w, k.inv104_low);
  const u64_t rem = (((Q * k.neg_prime_high) << 32) - Q) & C17_MASK52;
  if ((s64_t)(rem - k.p) > -1) Q++;
  return Q & C17_MASK52;
}
// A product of two variable residues: x lazy, v canonical.
inline u64_t C17_mulmod(u64_t x, u64_t v, const C17_ScalarConstants& k) {
  return C17_mulmod_fixed(x + k.bias, v, C17_companion(v, k), k);
}
// y biased: congruent, magnitude at most about p/2.
inline u64_t C17_reduce(u64_t y, const C17_ScalarConstants& k) {
  const u64_t v = y & C17_MASK52;
  const u64_t q = (v + k.p / 2) / k.p;
  return v - q * k.p;
}
inline u64_t C17_reduce_canonical(u64_t y, const C17_ScalarConstants& k) { return C17_canonical(C17_reduce(y, k), k); }
// acc*2^48 + F through T = 2^48 mod p: acc in [0, 2^52), F a 48-bit field;
// in [0, 2p + 2^48).
inline u64_t C17_horner48(u64_t acc, u64_t F, u64_t T, u64_t Tc, const C17_ScalarConstants& k) {
  return C17_mulmod_fixed_floor(acc, T, Tc, k) + F;
}

}  // namespace c17s

}  // namespace kzp
