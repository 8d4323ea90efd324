// BigInt: settings, conversions, comparison, left shift, signed sum and difference.
#include <cstring>
#include "words/kernels.h"
#include "numbers/record_errors.h"
#include "numbers/records.h"
#include "multiply/registry.h"
#include "multiply/mul_context.h"
#include "platform/word_mul.h"

namespace kzp {

namespace {

// Words needed for a 64-bit value (nonzero).
template <typename W>
upL_t u64_words(u64_t v) {
  // A 64-bit word holds any value; a 32-bit word holds only values below 2^32, so v = 2^32 + 5
  // takes two words, low word 5 and high word 1.
  return (sizeof(W) == 8 || v < ((u64_t)1 << 32)) ? 1 : 2;
}

// Magnitude comparison: more words is larger, else word by word from the top.
template <typename W>
int cmp_magnitude(const W* a, upL_t na, const W* b, upL_t nb) {
  // Both magnitudes are taken to have a nonzero top word, so the one with more words is larger.
  if (na != nb) return na > nb ? 1 : -1;
  for (upL_t i = na; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

}  // namespace

// Zero becomes L = 0 with the sign left as it was; any other value is written into base from word
// 0 and made positive.
template <typename W>
void BigInt<W>::set_u64(u64_t v) {
  if (v == 0) {
    L = 0;
    return;
  }
  upL_t n = u64_words<W>(v);
  if (AL < n) buffer_too_small("BigInt::set_u64()", AL, n);
  T = base;
  T[0] = (W)v;
  // Reached only with 32-bit words: the high half of v.
  if (n == 2) T[1] = (W)(v >> 32);
  L = n;
  sign = 1;
}

// The n words are moved even when they overlap base, then zero words are dropped from the top so
// that L counts significant words; all zeros give L = 0.
template <typename W>
void BigInt<W>::set_BasicInt(const W* words, upL_t n) {
  if (AL < n) buffer_too_small("BigInt::set_BasicInt()", AL, n);
  T = base;
  if (T != words) std::memmove(T, words, n * sizeof(W));
  sign = 1;
  L = n;
  while (L > 0 && T[L - 1] == 0) L--;
}

// Copies x.L words exactly as given, with no trimming of zero top words.
template <typename W>
void BigInt<W>::set_BasicInt(const BasicInt<W>& x) {
  if (AL < x.L) buffer_too_small("BigInt::set_BasicInt()", AL, x.L);
  T = base;
  if (T != x.T) std::memmove(T, x.T, x.L * sizeof(W));
  L = x.L;
  sign = 1;
}

// A zero x gives L = 0 and sign 1; location names the caller in the buffer error.
template <typename W>
void BigInt<W>::copy_from(const BigInt& x, const char* location) {
  if (x.L == 0) {
    L = 0;
    sign = 1;
    return;
  }
  if (AL < x.L) buffer_too_small(location, AL, x.L);
  u8_t s = x.sign;
  upL_t n = x.L;
  // x.T is read by the move before T is reset to base, so x may be this same record with its words
  // standing above base.
  if (base != x.T) std::memmove(base, x.T, n * sizeof(W));
  T = base;
  L = n;
  sign = s;
}

template <typename W>
void BigInt<W>::set_BigInt(const BigInt& x) {
  copy_from(x, "BigInt::set_BigInt()");
}

// Keeps the integer part of x, truncated toward zero: words below position 0 are dropped, and a
// positive exponent puts that many zero words underneath. L = 3, exp = -1 gives n = 2 words,
// x.T[1] and x.T[2]; L = 2, exp = 1 gives n = 3 words, a zero then x.T[0] and x.T[1]. A value
// entirely below one (n <= 0) becomes zero with sign 1.
template <typename W>
void BigInt<W>::set_BigFloat(const BigFloat<W>& x) {
  s64_t n = (s64_t)x.L + x.exp;
  if (x.L == 0 || n <= 0) {
    L = 0;
    sign = 1;
    return;
  }
  if ((u64_t)AL < (u64_t)n) buffer_too_small("BigInt::set_BigFloat()", AL, (u64_t)n);
  u8_t s = x.sign;
  // Positions 0 .. n - 1: the words of x that stand there, zeros below them.
  upL_t skip = x.exp < 0 ? (upL_t)(-x.exp) : 0;  // words of x below position 0
  upL_t zeros = x.exp > 0 ? (upL_t)x.exp : 0;    // positions below x's lowest word
  upL_t count = x.L - skip;
  // The move comes before the clear, so words of x that share this buffer are read before zeros
  // are written beneath them.
  std::memmove(base + zeros, x.T + skip, count * sizeof(W));
  std::memset(base, 0, zeros * sizeof(W));
  T = base;
  L = (upL_t)n;
  sign = s;
}

// Positions at L and above read as zero, so dst always receives count words; pos >= first fails
// only when first + j wraps around.
template <typename W>
void BigInt<W>::get_words(W* dst, upL_t first, upL_t count) const {
  for (upL_t j = 0; j < count; j++) {
    upL_t pos = first + j;
    dst[j] = (pos >= first && pos < L) ? T[pos] : W(0);
  }
}

// Returns -1, 0 or 1. A zero side is ordered by the other side's sign alone, so two zeros are
// equal whatever their signs.
template <typename W>
int BigInt<W>::compare(const BigInt& y) const {
  if (L == 0) {
    if (y.L == 0) return 0;
    return y.sign ? -1 : 1;
  }
  if (y.L == 0) return sign ? 1 : -1;
  // Differing signs decide at once; with equal signs the magnitude order is flipped for negatives,
  // so -5 against -3 gives m = 1 and returns -1.
  if (sign != y.sign) return sign ? 1 : -1;
  int m = cmp_magnitude(T, L, y.T, y.L);
  return sign ? m : -m;
}

template <typename W>
BigInt<W>& BigInt<W>::operator<<=(u64_t k) {
  // Shifts the magnitude left by k bits where it stands, leaving the sign: q whole words and s
  // bits, so k = 70 with 64-bit words gives q = 1 and s = 6.
  if (L == 0 || k == 0) return *this;
  constexpr unsigned BITS = sizeof(W) * 8;
  u64_t q = k / BITS;
  unsigned s = (unsigned)(k % BITS);
  // Grows where it stands by q words and a carry word (also when s = 0).
  u64_t need = (u64_t)(T - base) + L + q + 1;
  if ((u64_t)AL < need) buffer_too_small("BigInt::operator<<=()", AL, need);
  upL_t qw = (upL_t)q;
  upL_t n = L;
  if (s == 0) {
    std::memmove(T + qw, T, n * sizeof(W));
    L = n + qw;
  } else {
    // Words are filled from the top down, so T[i] and T[i - 1] are read before the write to T[qw +
    // i] can reach either of them.
    W top = T[n - 1] >> (BITS - s);
    T[qw + n] = top;
    for (upL_t i = n - 1; i >= 1; i--) T[qw + i] = (W)(T[i] << s) | (T[i - 1] >> (BITS - s));
    T[qw] = (W)(T[0] << s);
    // The carry word counts only when bits actually moved into it.
    L = n + qw + (top != 0);
  }
  // The q vacated low words become zeros.
  std::memset(T, 0, qw * sizeof(W));
  return *this;
}

template <typename W>
BigInt<W>& BigInt<W>::operator>>=(u64_t k) {
  // Shifts the magnitude right by k bits and drops the bits below; a shift of L words or more
  // gives zero with sign 1. L = 2 and k = 64 with 64-bit words leave T[0] equal to the old T[1].
  if (L == 0 || k == 0) return *this;
  constexpr unsigned BITS = sizeof(W) * 8;
  const u64_t q = k / BITS;
  const unsigned s = (unsigned)(k % BITS);
  if (q >= L) {
    L = 0;
    sign = 1;
    return *this;
  }
  const upL_t qw = (upL_t)q;
  L -= qw;
  if (s == 0) {
    std::memmove(T, T + qw, L * sizeof(W));
    return *this;
  }
  // From the bottom up: every source word lies at or above its destination.
  for (upL_t i = 0; i + 1 < L; i++) T[i] = (T[i + qw] >> s) | (W)(T[i + qw + 1] << (BITS - s));
  // The top word takes only high bits; when the old top was nonzero, at most this one word can
  // become zero.
  T[L - 1] = T[L - 1 + qw] >> s;
  if (T[L - 1] == 0) {
    L--;
    if (L == 0) sign = 1;
  }
  return *this;
}

// The carry out of the top is stored one word above, and L grows only when that carry is nonzero.
template <typename W>
void BigInt<W>::mul_uW(W w) {
  if (L == 0) return;
  if (w == 0) {
    L = 0;
    sign = 1;
    return;
  }
  const u64_t need = (u64_t)(T - base) + L + 1;
  if ((u64_t)AL < need) buffer_too_small("BigInt::mul_uW()", AL, need);
  const W carry = kzp_mul_uW_ip(T, L, w, (W)0);
  T[L] = carry;
  if (carry != 0) L++;
}

// Writes A * w into base with A's sign; a zero A or a zero w gives zero with sign 1.
template <typename W>
void BigInt<W>::set_mul_uW(const BigInt& A, W w) {
  if (A.L == 0 || w == 0) {
    L = 0;
    sign = 1;
    return;
  }
  T = base;
  if (AL < A.L + 1) buffer_too_small("BigInt::set_mul_uW()", AL, (u64_t)A.L + 1);
  const upL_t n = A.L;
  const u8_t s = A.sign;
  const W carry = kzp_mul_uW(T, A.T, n, w, (W)0);
  T[n] = carry;
  L = carry != 0 ? n + 1 : n;
  sign = s;
}

// Squares A into base as a positive value; an n-word square fills 2n or 2n - 1 words, so 1 squared
// computes 2 words and keeps 1.
template <typename W>
void BigInt<W>::set_sqr(const MulContext& ctx, const BigInt& A) {
  const upL_t n = A.L;
  if (AL < 2 * n) buffer_too_small("BigInt::set_sqr()", AL, 2 * (u64_t)n);
  if (n == 0) {
    L = 0;
    sign = 1;
    return;
  }
  T = base;
  // Short squares are cheaper by the basecase kernel than by any transform.
  if (2 * n >= EXACTFLOAT_BASECASE_CLEN)
    RamMul_dispatch_sqr(ctx, T, A.T, n);
  else
    kzp_sqrB(T, A.T, n);
  sign = 1;
  L = T[2 * n - 1] == 0 ? 2 * n - 1 : 2 * n;
}

// The sign is positive when the signs agree. The basecase kernel is used unless both factors have
// at least 10 words, and room for A.L + B.L words is checked before the zero case.
template <typename W>
void BigInt<W>::set_mul(const MulContext& ctx, const BigInt& A, const BigInt& B) {
  const upL_t n = A.L + B.L;
  if (AL < n) buffer_too_small("BigInt::set_mul()", AL, n);
  if (A.L == 0 || B.L == 0) {
    L = 0;
    sign = 1;
    return;
  }
  const u8_t s = A.sign == B.sign ? 1 : 0;
  T = base;
  if (A.L >= 10 && B.L >= 10)
    RamMul_dispatch_mul(ctx, T, A.T, A.L, B.T, B.L);
  else
    kzp_mulB(T, A.T, A.L, B.T, B.L);
  L = T[n - 1] == 0 ? n - 1 : n;
  sign = s;
}

// X and Y may stand in this buffer at or above base (a sum or a difference into
// an operand's own words): every word is read before the word below it is
// written, and the copies move words downward.
template <typename W>
void BigInt<W>::uadd(const BigInt& X, const BigInt& Y, const char* location) {
  // Adds magnitudes with X.L >= Y.L into base. Y's words are added to X's low words, X's upper
  // words are copied and the carry ripples through them, and a final carry makes L = X.L + 1. The
  // sign is left to the caller.
  if (AL < X.L + 1) buffer_too_small(location, AL, (u64_t)X.L + 1);
  T = base;
  u8_t c = kzp_add(T, X.T, Y.T, Y.L, 0);
  if (X.L > Y.L) {
    std::memmove(T + Y.L, X.T + Y.L, (X.L - Y.L) * sizeof(W));
    c = kzp_carry_ripple_n(T + Y.L, X.L - Y.L, c);
  }
  // T[X.L] is written even when c is 0, which is why X.L + 1 words are required.
  T[X.L] = c;
  L = X.L + c;
}

// Subtracts magnitudes X - Y into base, where X must be at least Y: a borrow left over at the top
// is an error. The result is trimmed, and zero gets sign 1; otherwise the sign is left to the
// caller.
template <typename W>
void BigInt<W>::usub(const BigInt& X, const BigInt& Y, const char* location) {
  if (AL < X.L) buffer_too_small(location, AL, X.L);
  T = base;
  u8_t borrow = kzp_sub(T, X.T, Y.T, Y.L, 0);
  if (X.L > Y.L) {
    std::memmove(T + Y.L, X.T + Y.L, (X.L - Y.L) * sizeof(W));
    // The borrow walks up through the copied words: each zero word becomes all ones, and the first
    // nonzero word absorbs the borrow.
    for (upL_t i = Y.L; borrow && i < X.L; i++) {
      if (T[i]-- != 0) borrow = 0;
    }
  }
  if (borrow) unsupported_value(location, NEGATIVE_VALUE);
  L = X.L;
  while (L > 0 && T[L - 1] == 0) L--;
  if (L == 0) sign = 1;
}

template <typename W>
void BigInt<W>::set_usub(const BigInt& X, const BigInt& Y) {
  usub(X, Y, "BigInt::set_usub()");
}

// Every error of the signed operations names the operation that was called.
template <typename W>
void BigInt<W>::set_add(const BigInt& A, const BigInt& B) {
  // A zero operand is copied through, equal signs add the magnitudes with the longer one first,
  // and opposite signs subtract the smaller magnitude from the larger. -7 + 5 gives c = 1, so 7 -
  // 5 = 2 takes A's negative sign.
  const char* here = "BigInt::set_add()";
  if (A.L == 0 && B.L == 0) {
    L = 0;
    sign = 1;
    return;
  }
  if (A.L == 0) return copy_from(B, here);
  if (B.L == 0) return copy_from(A, here);
  u8_t sa = A.sign;
  if (A.sign == B.sign) {
    if (A.L >= B.L) {
      uadd(A, B, here);
    } else {
      uadd(B, A, here);
    }
    sign = sa;
    return;
  }
  int c = cmp_magnitude(A.T, A.L, B.T, B.L);
  if (c == 0) {
    L = 0;
    sign = 1;
  } else if (c < 0) {
    usub(B, A, here);
    sign = !sa;
  } else {
    usub(A, B, here);
    sign = sa;
  }
}

template <typename W>
void BigInt<W>::set_sub(const BigInt& A, const BigInt& B) {
  // Opposite signs add the magnitudes and keep A's sign; equal signs subtract. 3 - 8 gives c < 0,
  // so 8 - 3 = 5 takes the flipped sign of A, giving -5.
  const char* here = "BigInt::set_sub()";
  if (A.L == 0 && B.L == 0) {
    L = 0;
    sign = 1;
    return;
  }
  // 0 - B is B with its sign flipped.
  if (A.L == 0) {
    u8_t sb = B.sign;
    copy_from(B, here);
    sign = !sb;
    return;
  }
  if (B.L == 0) return copy_from(A, here);
  u8_t sa = A.sign;
  if (A.sign != B.sign) {
    if (A.L >= B.L) {
      uadd(A, B, here);
    } else {
      uadd(B, A, here);
    }
    sign = sa;
    return;
  }
  int c = cmp_magnitude(A.T, A.L, B.T, B.L);
  if (c == 0) {
    L = 0;
    sign = 1;
  } else if (c < 0) {
    usub(B, A, here);
    sign = !sa;
  } else {
    usub(A, B, here);
    sign = sa;
  }
}

template struct BigInt<u32_t>;
template struct BigInt<u64_t>;

}  // namespace kzp
