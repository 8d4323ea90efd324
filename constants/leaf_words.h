// Exact small integers for the series leaves: a fixed number of 64-bit limbs
// with the few operations a single term needs (products by a 64-bit factor,
// small sums and differences), stored into a BasicInt of either word size
// with its length trimmed and its hash computed from the words.
#pragma once
#include <algorithm>

#include "numbers/records.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "words/kernels.h"
#include "platform/word_mul.h"

namespace tarnex {

using kzp::BasicInt;
using kzp::s64_t;
using kzp::u16_t;
using kzp::u32_t;
using kzp::u64_t;
using kzp::u8_t;
using kzp::upL_t;

// A non-negative integer of at most N 64-bit limbs, least significant first,
// of which the lowest n are in use (the others are zero). Every operation
// stays within N limbs; a term whose value would not fit is a programming
// error caught by the assertion.
template <int N>
struct SmallNat {
  u64_t w[N] = {};
  int n = 0;

  SmallNat() = default;
  explicit SmallNat(u64_t v) {
    w[0] = v;
    n = v != 0;
  }

  SmallNat& mul(u64_t f) {
    u64_t carry = 0;
    for (int i = 0; i < n; i++) {
      u64_t hi;
      u64_t lo = kzp::mul_wide(w[i], f, hi);
      lo += carry;
      hi += lo < carry;
      w[i] = lo;
      carry = hi;
    }
    if (carry != 0) push(carry);
    if (f == 0) n = 0;
    return *this;
  }
  SmallNat& add(u64_t v) {
    for (int i = 0; v != 0; i++) {
      if (i == n) {
        push(v);
        break;
      }
      w[i] += v;
      v = w[i] < v ? 1 : 0;
    }
    return *this;
  }
  SmallNat& sub(u64_t v) {
    for (int i = 0; v != 0; i++) {
      if (i == n) kzp::assertion_failure("Invalid Function Parameters:", "SmallNat::sub()", "");
      const u64_t before = w[i];
      w[i] -= v;
      v = w[i] > before ? 1 : 0;
    }
    while (n > 0 && w[n - 1] == 0) n--;
    return *this;
  }
  // The product with another small integer (asserted to fit N limbs).
  SmallNat& mul(const SmallNat& b) {
    SmallNat r;
    if (n == 0 || b.n == 0) return *this = r;
    if (n + b.n > N + 1) kzp::assertion_failure("Invalid Function Parameters:", "SmallNat::mul()", "");
    u64_t t[2 * N] = {};
    for (int i = 0; i < n; i++) {
      u64_t carry = 0;
      for (int j = 0; j < b.n; j++) {
        u64_t hi;
        u64_t lo = kzp::mul_wide(w[i], b.w[j], hi);
        lo += carry;
        hi += lo < carry;
        const u64_t s = t[i + j] + lo;
        hi += s < lo;
        t[i + j] = s;
        carry = hi;
      }
      t[i + b.n] = carry;
    }
    int m = n + b.n;
    while (m > 0 && t[m - 1] == 0) m--;
    if (m > N) kzp::assertion_failure("Invalid Function Parameters:", "SmallNat::mul()", "");
    for (int i = 0; i < m; i++) r.w[i] = t[i];
    r.n = m;
    return *this = r;
  }
  // Shifts left by s < 64 bits.
  SmallNat& shl(unsigned s) {
    if (s == 0 || n == 0) return *this;
    const u64_t out = w[n - 1] >> (64 - s);
    if constexpr (N > 1) {
      for (int i = n - 1; i > 0; i--) w[i] = (w[i] << s) | (w[i - 1] >> (64 - s));
    }
    w[0] <<= s;
    if (out != 0) push(out);
    return *this;
  }
  // this + b.
  SmallNat& add(const SmallNat& b) {
    u64_t carry = 0;
    const int m = n > b.n ? n : b.n;
    for (int i = 0; i < m; i++) {
      const u64_t s = w[i] + carry;
      carry = s < carry;
      w[i] = s + b.w[i];
      carry += w[i] < s;
    }
    n = m;
    if (carry != 0) push(carry);
    return *this;
  }
  // 2^k.
  static SmallNat power_of_two(unsigned k) {
    SmallNat r;
    if (k / 64 >= (unsigned)N) kzp::assertion_failure("Invalid Function Parameters:", "SmallNat::power_of_two()", "");
    r.w[k / 64] = (u64_t)1 << (k % 64);
    r.n = (int)(k / 64) + 1;
    return r;
  }
  // The same value with room for N limbs.
  template <int M>
  static SmallNat from(const SmallNat<M>& x) {
    SmallNat r;
    if (x.n > N) kzp::assertion_failure("Invalid Function Parameters:", "SmallNat::from()", "");
    for (int i = 0; i < x.n; i++) r.w[i] = x.w[i];
    r.n = x.n;
    return r;
  }
  bool is_zero() const { return n == 0; }
  // Significant bits.
  int bits() const { return n == 0 ? 0 : 64 * (n - 1) + 64 - __builtin_clzll(w[n - 1]); }

 private:
  void push(u64_t v) {
    if (n == N) kzp::assertion_failure("Invalid Function Parameters:", "SmallNat::push()", "");
    w[n++] = v;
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
