// Arithmetic modulo P = 2^61 - 1, the running hash that exact numbers carry.
// Residues are always kept reduced, in 0 .. P - 1.
#pragma once
#include "numbers/word_mul.h"
#include "platform/types.h"

namespace kzp {

constexpr u64_t HASH61_P = ((u64_t)1 << 61) - 1;

// A word as a residue: (w mod 2^61) + (w div 2^61), reduced once.
inline u64_t hash61_word(u64_t w) {
  u64_t r = (w & HASH61_P) + (w >> 61);
  return r >= HASH61_P ? r - HASH61_P : r;
}

inline u64_t hash61_add(u64_t a, u64_t b) {
  u64_t r = a + b;
  return r >= HASH61_P ? r - HASH61_P : r;
}

inline u64_t hash61_sub(u64_t a, u64_t b) {
  return a >= b ? a - b : a + HASH61_P - b;
}

// 128-bit product hi*2^64 + lo; 2^64 = 8 (mod P) and 2^61 = 1.
inline u64_t hash61_mul(u64_t a, u64_t b) {
  u64_t hi;
  u64_t lo = mul_wide(a, b, hi);
  u64_t r = (lo & HASH61_P) + (lo >> 61) + (hi << 3);
  return r >= HASH61_P ? r - HASH61_P : r;
}

// h * 2^k: a rotation within the 61 bits, since 2^61 = 1.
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
    x = hash61_mul(x, x);
    if ((e >> b) & 1) x = hash61_mul(x, base);
  }
}

// The residue of a word array (least significant first), from the top down.
template <typename W>
u64_t hash61_words(const W* T, upL_t L) {
  u64_t h = 0;
  for (upL_t i = L; i-- > 0;) {
    if constexpr (sizeof(W) == 4) {
      // h * 2^32 = (h mod 2^29) * 2^32 + (h div 2^29)
      h = ((h & (((u64_t)1 << 29) - 1)) << 32) + (h >> 29);
      if (h >= HASH61_P) h -= HASH61_P;
    } else {
      h = hash61_shl(h, 64);
    }
    h = hash61_add(h, hash61_word(T[i]));
  }
  return h;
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
