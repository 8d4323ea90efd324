// The running hash of exact numbers: the value modulo P = 2^61 - 1, built on
// the residue helpers of platform/hash61.h. Residues are always kept reduced,
// in 0 .. P - 1; operations carry the hash along instead of recomputing it.
#pragma once
#include "platform/hashes/hash61.h"
#include "platform/types.h"

namespace kzp {

constexpr u64_t HASH61_P = HASH61_MOD;

// A word as a residue: (w mod 2^61) + (w div 2^61), reduced once.
inline u64_t hash61_word(u64_t w) {
  u64_t r = (w & HASH61_P) + (w >> 61);
  return r >= HASH61_P ? r - HASH61_P : r;
}

// The hash of a sum.
inline u64_t hash61_add(u64_t a, u64_t b) {
  u64_t r = a + b;
  return r >= HASH61_P ? r - HASH61_P : r;
}

// The hash of a difference.
inline u64_t hash61_sub(u64_t a, u64_t b) { return a >= b ? a - b : a + HASH61_P - b; }

// The hash of a product.
inline u64_t hash61_mul(u64_t a, u64_t b) {
  mulmod61(a, b);
  return a;
}

// The hash of a shift left by k bits: h * 2^(k mod 61), a rotation within
// the 61 bits, since 2^61 = 1.
inline u64_t hash61_shl(u64_t h, u64_t k) {
  unsigned s = (unsigned)(k % 61);
  if (s == 0) return h;
  u64_t r = ((h << s) & HASH61_P) | (h >> (61 - s));
  return r >= HASH61_P ? r - HASH61_P : r;
}

// x^e mod P by left-to-right square-and-multiply; e = 0 gives 1.
inline void pow_mod_M61(u64_t& x, u64_t e) {
  if (e == 0) {
    x = 1;
    return;
  }
  u64_t base = x;
  int top = 63;
  while (!((e >> top) & 1)) top--;
  for (int b = top - 1; b >= 0; b--) {
    mulmod61(x, x);
    if ((e >> b) & 1) mulmod61(x, base);
  }
}

// W^e mod P for a signed word exponent: a power 2^k stands for 2^(k mod 61),
// so W^-1 is 2^29 (32-bit words) or 2^58 (64-bit words).
template <typename W>
u64_t hash61_word_power(s64_t e) {
  u64_t x;
  if (e >= 0) {
    x = sizeof(W) == 4 ? ((u64_t)1 << 32) : 8;
  } else {
    x = sizeof(W) == 4 ? ((u64_t)1 << 29) : ((u64_t)1 << 58);
  }
  u64_t m = e >= 0 ? (u64_t)e : (u64_t)0 - (u64_t)e;
  pow_mod_M61(x, m);
  return x;
}

}  // namespace kzp
