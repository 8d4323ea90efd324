// BigFloat: settings, conversions, windows, comparison and the double estimate.
#include <cmath>
#include <cstring>
#include "numbers/record_errors.h"
#include "words/kernels.h"
#include "numbers/records.h"
#include "numbers/word_passes.h"

namespace kzp {

template <typename W>
void BigFloat<W>::set_u64(u64_t v) {
  // For zero only L is set; exp and sign keep their old values.
  if (v == 0) {
    L = 0;
    return;
  }
  // One word is used for a 64-bit W, or for a 32-bit W when v < 2^32; otherwise the low and high
  // halves take two words.
  upL_t n = (sizeof(W) == 8 || v < ((u64_t)1 << 32)) ? 1 : 2;
  if (AL < n) buffer_too_small("BigFloat::set_u64()", AL, n);
  T = base;
  T[0] = (W)v;
  if (n == 2) T[1] = (W)(v >> 32);
  L = n;
  exp = 0;
  sign = 1;
}

template <typename W>
void BigFloat<W>::set_BasicInt(const BasicInt<W>& x) {
  if (AL < x.L) buffer_too_small("BigFloat::set_BasicInt()", AL, x.L);
  if (base != x.T) std::memmove(base, x.T, x.L * sizeof(W));
  T = base;
  L = x.L;
  exp = 0;
  sign = 1;
}

template <typename W>
void BigFloat<W>::set_ExactFloat(const ExactFloat<W>& x) {
  if (AL < x.L) buffer_too_small("BigFloat::set_ExactFloat()", AL, x.L);
  s64_t e = x.exp;
  upL_t n = x.L;
  if (base != x.T) std::memmove(base, x.T, n * sizeof(W));
  T = base;
  L = n;
  exp = e;
  sign = 1;
}

template <typename W>
void BigFloat<W>::set_BigInt(const BigInt<W>& x) {
  if (AL < x.L) buffer_too_small("BigFloat::set_BigInt()", AL, x.L);
  u8_t s = x.sign;
  upL_t n = x.L;
  if (base != x.T) std::memmove(base, x.T, n * sizeof(W));
  T = base;
  L = n;
  exp = 0;
  sign = s;
}

template <typename W>
void BigFloat<W>::set_BigFloat(const BigFloat& x, upL_t p, const MulContext* ctx) {
  if (x.L == 0) {
    L = 0;
    sign = 1;
    return;
  }
  upL_t n = x.L;
  // At most p + 2 top words are kept, and the dropped low words raise the exponent: x.L = 10 and p
  // = 5 give n = 7 and exp = x.exp + 3.
  if (p < n && p + 2 < n) n = p + 2;
  if (AL < n) buffer_too_small("BigFloat::set_BigFloat()", AL, n);
  s64_t e = x.exp + (s64_t)(x.L - n);
  u8_t s = x.sign;
  const W* top = x.T + (x.L - n);
  copy_words(ctx, base, top, n);
  T = base;
  L = n;
  exp = e;
  sign = s;
}

template <typename W>
void BigFloat<W>::get_words(W* dst, s64_t first, upL_t count) const {
  // Positions outside [exp, exp + L) read as zero. With exp = 2, L = 3, first = 0 and count = 6,
  // two zeros come first, then the three words, then one zero.
  s64_t end = first + (s64_t)count;
  s64_t lo = first > exp ? first : exp;
  s64_t hi = L == 0 ? lo : (end < exp + (s64_t)L ? end : exp + (s64_t)L);
  if (L == 0 || lo >= hi) {
    std::memset(dst, 0, count * sizeof(W));
    return;
  }
  upL_t below = (upL_t)(lo - first);
  upL_t inside = (upL_t)(hi - lo);
  std::memset(dst, 0, below * sizeof(W));
  std::memcpy(dst + below, T + (lo - exp), inside * sizeof(W));
  std::memset(dst + below + inside, 0, (count - below - inside) * sizeof(W));
}

template <typename W>
void BigFloat<W>::strip_low_zero_words() {
  if (L == 0 || T[0] != 0) return;
  upL_t k = 0;
  while (k < L && T[k] == 0) k++;
  // The low zero words are dropped by moving T forward, not by moving data. operator<<= therefore
  // counts T - base in its room check.
  T += k;
  L -= k;
  exp += (s64_t)k;
}

template <typename W>
int BigFloat<W>::ucmp(const BigFloat& A, const BigFloat& B) {
  if (A.L == 0) return B.L == 0 ? 0 : -1;
  if (B.L == 0) return 1;
  // The top positions exp + L decide first, which holds only when the top words are nonzero, the
  // rule check_normalization tests.
  s64_t ma = A.exp + (s64_t)A.L, mb = B.exp + (s64_t)B.L;
  if (ma != mb) return ma > mb ? 1 : -1;
  // Aligned at the top; a longer tail decides only by a nonzero word.
  upL_t i = A.L, j = B.L;
  while (i > 0 && j > 0) {
    i--;
    j--;
    if (A.T[i] != B.T[j]) return A.T[i] > B.T[j] ? 1 : -1;
  }
  while (i > 0) {
    if (A.T[--i] != 0) return 1;
  }
  while (j > 0) {
    if (B.T[--j] != 0) return -1;
  }
  return 0;
}

template <typename W>
int BigFloat<W>::compare(const BigFloat& y) const {
  // Zero compares equal to zero whatever its sign field says; sign 1 is positive.
  if (L == 0) {
    if (y.L == 0) return 0;
    return y.sign ? -1 : 1;
  }
  if (y.L == 0) return sign ? 1 : -1;
  if (sign != y.sign) return sign ? 1 : -1;
  int m = ucmp(*this, y);
  return sign ? m : -m;
}

template <typename W>
double BigFloat<W>::to_double(s64_t& e_out) const {
  // The result d is the value divided by W^(exp + L), so d lies below 1. For a 64-bit W with top
  // word 2^63, d = 0.5.
  e_out = exp + (s64_t)L;
  if (L == 0) return 0.0;
  constexpr int BITS = sizeof(W) * 8;
  // Three 32-bit words or two 64-bit words give 96 or 128 bits, more than a double's 53-bit
  // mantissa holds.
  const upL_t terms = sizeof(W) == 4 ? 3 : 2;
  double d = 0.0;
  for (upL_t k = 1; k <= terms && k <= L; k++) d += std::ldexp((double)T[L - k], -BITS * (int)k);
  return sign ? d : -d;
}

template <typename W>
void BigFloat<W>::check_normalization() const {
  if (L > 0 && T[L - 1] == 0) fatal_error("BigFloat::check_normalization(): Top word is zero.");
}

template <typename W>
BigFloat<W>& BigFloat<W>::operator<<=(s64_t k) {
  if (L == 0 || k == 0) return *this;
  constexpr unsigned BITS = sizeof(W) * 8;
  // Floor division: a right shift moves the exponent down a whole word and the
  // words up by the rest.
  exp += k >> (BITS == 64 ? 6 : 5);
  const unsigned r = (unsigned)((u64_t)k & (BITS - 1));
  if (r == 0) return *this;
  // The room check counts the offset of T from base, since strip_low_zero_words may have moved T
  // up.
  const u64_t need = (u64_t)L + (u64_t)(T - base) + 1;
  if ((u64_t)AL < need) buffer_too_small("BigFloat::operator<<=()", AL, need);
  const W carry = kzp_mul_uW_ip(T, L, (W)((W)1 << r), (W)0);
  T[L] = carry;
  if (carry != 0) L++;
  return *this;
}

template struct BigFloat<u32_t>;
template struct BigFloat<u64_t>;

}  // namespace kzp
