// Residues modulo the Mersenne prime M = 2^61 - 1. A number held as words in
// radix 2^32 or 2^64, or as digits in a radix below 2^32, is reduced by
// Horner's rule, so that the residue of a product can be checked against the
// product of the residues. Reduction rests on 2^61 = 1 (mod M): only shifts,
// masks and one conditional subtraction per step, no division.
#pragma once
#include "platform/types.h"
#include "platform/word_mul.h"

namespace kzp {

constexpr u64_t HASH61_MOD = 0x1FFFFFFFFFFFFFFFull;

namespace hash61_detail {

// h * 2^32 + w reduced modulo M, for any 64-bit h and 32-bit w.
// h * 2^32 = (h >> 29) * 2^61 + (h mod 2^29) * 2^32 and 2^61 = 1, so the sum
// stays below M + 2^35 and one subtraction brings it into [0, M).
inline u64_t step32(u64_t h, u32_t w) {
  u64_t x = ((h & ((1ull << 29) - 1)) << 32 | w) + (h >> 29);
  return x >= HASH61_MOD ? x - HASH61_MOD : x;
}

// Any 64-bit x reduced into [0, M): x = (x >> 61) 2^61 + (x AND M) and 2^61 = 1,
// so the fold stays below M + 8 and one subtraction is enough.
inline u64_t reduce64(u64_t x) {
  x = (x & HASH61_MOD) + (x >> 61);
  return x >= HASH61_MOD ? x - HASH61_MOD : x;
}

// hi 2^64 + lo reduced modulo M, valid when the sum of the two parts below
// stays under 2M: 2^64 = 8 (mod M), so x = (lo AND M) + 8 hi + (lo >> 61)
// (hi < 2^61).
inline u64_t reduce128(u64_t hi, u64_t lo) {
  const u64_t x = (lo & HASH61_MOD) + ((hi << 3) | (lo >> 61));
  return x >= HASH61_MOD ? x - HASH61_MOD : x;
}

// h 2^k modulo M for h in [0, M) and 0 < k < 61: as 2^61 = 1, a rotation of
// h's 61 bits; the result lies in [0, M).
inline u64_t rotate61(u64_t h, unsigned k) { return ((h << k) & HASH61_MOD) | (h >> (61 - k)); }

// h 2^k + w reduced into [0, M), h in [0, M): a Horner step by one word is
// k = 3 (2^64 = 2^3 mod M), by four words k = 12 (2^256 = 2^12); a rotation,
// a fold of w and one reduction, no carry chain.
inline u64_t step64(u64_t h, unsigned k, u64_t w) {
  return reduce64(rotate61(h, k) + (w & HASH61_MOD) + (w >> 61));
}

}  // namespace hash61_detail

// Residue of start * 2^(bits*n) + sum(words[i] * 2^(bits*i)) where bits is
// the width of W (32 or 64), by Horner's rule from the most significant word.
// With n = 0 the start is returned as it is (not reduced).
template <typename W>
u64_t hash61_words(const W* words, upL_t n, u64_t start) {
  static_assert(sizeof(W) == 4 || sizeof(W) == 8, "words of 32 or 64 bits");
  u64_t h = start;
  upL_t i = n;
  if constexpr (sizeof(W) == 4) {
    // Two words per round, the higher one first.
    while (i >= 2) {
      h = hash61_detail::step32(h, words[i - 1]);
      h = hash61_detail::step32(h, words[i - 2]);
      i -= 2;
    }
    if (i != 0) h = hash61_detail::step32(h, words[0]);
  } else {
    using namespace hash61_detail;
    if (n == 0) return h;
    h = reduce64(h);
    // Four interleaved Horner chains over the words above the lowest n mod 4,
    // each stepping by 2^256: lane j takes word 4g + j of those words, so
    // their number is the sum of lane j times 2^(64 j). The start rides in
    // lane 0, whose G steps give it the factor 2^(256 G) it needs (G groups
    // of four words). The chains do not wait on each other.
    const upL_t low = n % 4;
    if (n >= 4) {
      u64_t l0 = h, l1 = 0, l2 = 0, l3 = 0;
      for (i = n; i > low; i -= 4) {
        l3 = step64(l3, 12, words[i - 1]);
        l2 = step64(l2, 12, words[i - 2]);
        l1 = step64(l1, 12, words[i - 3]);
        l0 = step64(l0, 12, words[i - 4]);
      }
      // Joined: l0 + l1 2^64 + l2 2^128 + l3 2^192.
      h = reduce64(l0 + rotate61(l1, 3));
      h = reduce64(h + rotate61(l2, 6));
      h = reduce64(h + rotate61(l3, 9));
    }
    // The lowest words one at a time, 2^64 = 2^3.
    for (i = low; i-- > 0;) h = step64(h, 3, words[i]);
  }
  return h;
}

u64_t hash61_words32(const u32_t* words, upL_t n, u64_t start);
u64_t hash61_words64(const u64_t* words, upL_t n, u64_t start);

// Residue of start * radix^n + sum(digits[i] * radix^i). Digits are not
// checked against the radix.
u64_t hash61_digits(u32_t radix, const u32_t* digits, upL_t n, u64_t start);

// h = h * a mod M; both operands must be below M. The product is below 2^122:
// hi < 2^58, so reduce128's fold stays below 2M. Inline: the running hashes of
// exact numbers take one at every product and every factor divided out.
inline void mulmod61(u64_t& h, u64_t a) {
  u64_t hi;
  const u64_t lo = mul_wide(h, a, hi);
  h = hash61_detail::reduce128(hi, lo);
}

// Prints h in plain decimal in the current colour.
void print_hash61(u64_t h);

// The running hash of exact numbers: operations on residues carry the hash
// along instead of recomputing it. Residues are always kept reduced, in 0 .. P - 1.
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
