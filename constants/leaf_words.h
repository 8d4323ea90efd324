// Exact small integers for the series leaves: a fixed number of 64-bit limbs
// with the few operations a single term needs (products by a 64-bit factor,
// small sums and differences), stored into a BasicInt of either word size
// with its length trimmed and its hash computed from the words.
#pragma once
#include <algorithm>

#include "numbers/records.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "numbers/words/kernels.h"
#include "platform/word_mul.h"

namespace tarnex {

using kzp::BasicInt;
using kzp::s64_t;
using kzp::u32_t;
using kzp::u64_t;
using kzp::upL_t;

// A non-negative integer of at most N 64-bit limbs, least significant first.
// Every operation stays within N limbs; a term whose value would not fit is a
// programming error caught by the assertion.
template <int N>
struct SmallNat {
  u64_t w[N] = {};

  SmallNat() = default;
  explicit SmallNat(u64_t v) { w[0] = v; }

  SmallNat& mul(u64_t f) {
    u64_t carry = 0;
    for (int i = 0; i < N; i++) {
      u64_t hi;
      u64_t lo = kzp::mul_wide(w[i], f, hi);
      lo += carry;
      hi += lo < carry;
      w[i] = lo;
      carry = hi;
    }
    if (carry != 0) kzp::assertion_failure("Invalid Function Parameters:", "SmallNat::mul()", "");
    return *this;
  }
  SmallNat& add(u64_t v) {
    for (int i = 0; i < N && v != 0; i++) {
      w[i] += v;
      v = w[i] < v ? 1 : 0;
    }
    if (v != 0) kzp::assertion_failure("Invalid Function Parameters:", "SmallNat::add()", "");
    return *this;
  }
  SmallNat& sub(u64_t v) {
    for (int i = 0; i < N && v != 0; i++) {
      const u64_t before = w[i];
      w[i] -= v;
      v = w[i] > before ? 1 : 0;
    }
    if (v != 0) kzp::assertion_failure("Invalid Function Parameters:", "SmallNat::sub()", "");
    return *this;
  }
  // The product with another small integer (truncated to N limbs, asserted).
  SmallNat& mul(const SmallNat& b) {
    SmallNat r;
    for (int j = N; j-- > 0;) {
      r.mul_limb_shift();
      SmallNat t = *this;
      t.mul(b.w[j]);
      r.add_nat(t);
    }
    *this = r;
    return *this;
  }
  // Shifts left by s < 64 bits.
  SmallNat& shl(unsigned s) {
    if (s == 0) return *this;
    if (w[N - 1] >> (64 - s)) kzp::assertion_failure("Invalid Function Parameters:", "SmallNat::shl()", "");
    for (int i = N - 1; i > 0; i--) w[i] = (w[i] << s) | (w[i - 1] >> (64 - s));
    w[0] <<= s;
    return *this;
  }
  bool is_zero() const {
    for (int i = 0; i < N; i++)
      if (w[i]) return false;
    return true;
  }
  // Significant bits.
  int bits() const {
    for (int i = N; i-- > 0;)
      if (w[i]) return 64 * i + 64 - __builtin_clzll(w[i]);
    return 0;
  }

 private:
  void mul_limb_shift() {
    if (w[N - 1] != 0) kzp::assertion_failure("Invalid Function Parameters:", "SmallNat::mul()", "");
    for (int i = N - 1; i > 0; i--) w[i] = w[i - 1];
    w[0] = 0;
  }
  void add_nat(const SmallNat& b) {
    u64_t c = 0;
    for (int i = 0; i < N; i++) {
      u64_t s = w[i] + c;
      c = s < c;
      w[i] = s + b.w[i];
      c += w[i] < s;
    }
    if (c) kzp::assertion_failure("Invalid Function Parameters:", "SmallNat::add()", "");
  }
};

// Words of W a value of `bits` bits occupies.
template <typename W>
constexpr upL_t words_of_bits(int bits) {
  return ((upL_t)bits + 8 * sizeof(W) - 1) / (8 * sizeof(W));
}

// Raises the buffer-too-small error when the record holds fewer than `need`
// words.
template <typename W>
inline void check_capacity(const BasicInt<W>& x, upL_t need, const char* location) {
  if (x.AL < need) kzp::throw_BufferTooSmall(location, x.AL, need);
}

// x = v: words of W, length trimmed of zero top words, hash from the words.
// The caller has checked the capacity for the value's words.
template <typename W, int N>
void store_nat(BasicInt<W>& x, const SmallNat<N>& v) {
  const upL_t n = words_of_bits<W>(v.bits());
  for (upL_t i = 0; i < n; i++) {
    if constexpr (sizeof(W) == 8) {
      x.T[i] = v.w[i];
    } else {
      x.T[i] = (u32_t)(v.w[i / 2] >> (32 * (i % 2)));
    }
  }
  x.L = n;
  x.hash = x.compute_hash();
}

// x[0 .. n) *= f; returns the carry out of the top word (below 2^64 for both
// word sizes: with 32-bit words it may take two words).
template <typename W>
u64_t mul_words_u64(W* x, upL_t n, u64_t f) {
  if constexpr (sizeof(W) == 8) {
    return kzp::kzp_mul_uW_ip(x, n, f, (u64_t)0);
  } else {
    if ((f >> 32) == 0) return kzp::kzp_mul_uW_ip(x, n, (u32_t)f, (u32_t)0);
    const u64_t lo = (u32_t)f, hi = f >> 32;
    u64_t carry = 0;
    for (upL_t i = 0; i < n; i++) {
      const u64_t a = x[i];
      const u64_t t = a * lo + (u32_t)carry;
      x[i] = (u32_t)t;
      carry = (t >> 32) + a * hi + (carry >> 32);
    }
    return carry;
  }
}

// Appends the carry words of a multiplication at x[n ..]; returns the new length.
template <typename W>
upL_t append_carry(W* x, upL_t n, u64_t carry) {
  while (carry != 0) {
    x[n++] = (W)carry;
    carry = sizeof(W) == 8 ? 0 : carry >> 32;
  }
  return n;
}

}  // namespace tarnex
