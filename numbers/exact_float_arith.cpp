// ExactFloat: making and copying values, shifts, sums, differences and
// products. Nothing is ever rounded; every operation carries the hash along.
#include <algorithm>
#include <cstring>
#include "multiply/registry.h"
#include "platform/hashes/hash61.h"
#include "words/kernels.h"
#include "numbers/record_errors.h"
#include "numbers/records.h"
#include "platform/errors.h"
#include "multiply/mul_context.h"

namespace kzp {

namespace {

constexpr unsigned word_bits(u32_t) { return 32; }
constexpr unsigned word_bits(u64_t) { return 64; }

// The A.L + B.L words of A * B into out: short products by the basecase
// kernel, the rest through the registry.
template <typename W>
void product_words(const MulContext& ctx, W* out, const ExactFloat<W>& A, const ExactFloat<W>& B) {
  // The product's length, A.L + B.L, picks the path.
  if (A.L + B.L < EXACTFLOAT_BASECASE_CLEN)
    kzp_mulB(out, A.T, A.L, B.T, B.L);
  else
    RamMul_dispatch_mul(ctx, out, A.T, A.L, B.T, B.L);
}

// The exponent just above the top word.
template <typename W>
s64_t top_of(const ExactFloat<W>& x) {
  return x.exp + (s64_t)x.L;
}

// The source may stand in the destination's buffer, at or above the words it
// is copied to: a sum or a difference into its operand's own words.
template <typename W>
void copy_words(W* dst, const W* src, upL_t n) {
  if (n) std::memmove(dst, src, n * sizeof(W));
}

// Drops zero words from the top; a value that vanishes is an error.
template <typename W>
void trim_top(ExactFloat<W>& x, const char* location) {
  while (x.L > 0 && x.T[x.L - 1] == 0) x.L--;
  // Every value kept here is nonzero, so an emptied value is an error.
  if (x.L == 0) unsupported_value(location, ZERO_VALUE);
}

}  // namespace

// A one-word value w at exponent 0, hashed from w alone; zero has no form here and is an error.
template <typename W>
ExactFloat<W>::ExactFloat(W* buffer, upL_t capacity, W w) : T(buffer), base(buffer), AL(capacity) {
  const char* here = "ExactFloat::ExactFloat()";
  if (w == 0) unsupported_value(here, ZERO_VALUE);
  if (AL < 1) buffer_too_small(here, AL, 1);
  T[0] = w;
  L = 1;
  exp = 0;
  hash = hash61_word(w);
}

template <typename W>
void ExactFloat<W>::set_efp(const ExactFloat& x) {
  T = base;
  if (AL < x.L) buffer_too_small("ExactFloat::set_efp", AL, x.L);
  // When x already starts at base, only its fields are copied.
  if (T != x.T) std::memmove(T, x.T, x.L * sizeof(W));
  L = x.L;
  exp = x.exp;
  hash = x.hash;
}

// Multiplies by 2^k, where k may be negative: s bits shift the words left, and q whole words go
// into the exponent. k = -1 with 64-bit words gives s = 63 and q = -1, a shift up by 63 bits and
// then down by one word. The hash follows both steps.
template <typename W>
ExactFloat<W>& ExactFloat<W>::operator<<=(s64_t k) {
  constexpr unsigned bits = word_bits(W());
  constexpr unsigned log_bits = bits == 32 ? 5 : 6;
  unsigned s = (unsigned)((u64_t)k & (bits - 1));
  s64_t q = k >> log_bits;
  if (s != 0) {
    upL_t need = (upL_t)(T - base) + L + 1;
    if (AL < need) buffer_too_small("ExactFloat::operator<<=()", AL, need);
    W carry = 0;
    for (upL_t i = 0; i < L; i++) {
      W v = T[i];
      T[i] = (W)(v << s) | carry;
      carry = (W)(v >> (bits - s));
    }
    T[L] = carry;
    // A carry word is kept only when it is nonzero, so the top word stays nonzero.
    if (carry) L++;
    hash = hash61_shl(hash, s);
  }
  exp += q;
  if (q != 0) hash = hash61_mul(hash, hash61_word_power<W>(q));
  return *this;
}

template <typename W>
ExactFloat<W>& ExactFloat<W>::operator+=(const ExactFloat& B) {
  // B must lie within this value's word range: an exponent at least as high, a top no higher, no
  // more words, and room for one word above the top. B is then added at offset B.exp - exp.
  bool ok = L >= B.L && (upL_t)(T - base) + L < AL && B.exp >= exp && top_of(B) <= top_of(*this);
  if (!ok) assertion_failure("Invalid Function Parameters:", "", "");
  u64_t hB = B.hash;
  // The fresh zero word above the top stops the carry ripple.
  T[L] = 0;
  kzp_add_ip_ripple(T + (B.exp - exp), B.T, B.L, 0);
  if (T[L] != 0) L++;
  // The new hash comes from the two hashes alone, with no words read.
  hash = hash61_add(hash, hB);
  return *this;
}

template <typename W>
ExactFloat<W>& ExactFloat<W>::operator-=(const ExactFloat& B) {
  const char* here = "ExactFloat::operator-=()";
  bool ok = L >= B.L && (upL_t)(T - base) + L + 1 <= AL && B.exp >= exp && top_of(B) <= top_of(*this);
  if (!ok) assertion_failure("Invalid Function Parameters:", "", "");
  u64_t hB = B.hash;
  // The sentinel above the top stops the borrow; a borrow that consumes it
  // means the subtrahend was larger.
  T[L] = 1;
  kzp_sub_ip_ripple(T + (B.exp - exp), B.T, B.L, 0);
  if (T[L] == 0) unsupported_value(here, NEGATIVE_VALUE);
  // Top words may cancel out; a difference of zero is an error like any other zero.
  trim_top(*this, here);
  hash = hash61_sub(hash, hB);
  return *this;
}

// Writes A + B into base after a swap that makes A reach higher; the result takes the lower
// exponent. When B starts at or above A's bottom, it lies inside A and is added at its offset.
// Otherwise B's low words go first and A is placed above them, with zeros in between when the
// ranges do not touch.
template <typename W>
void ExactFloat<W>::set_add(const ExactFloat& A0, const ExactFloat& B0) {
  const char* here = "ExactFloat::set_add()";
  const ExactFloat* a = &A0;
  const ExactFloat* b = &B0;
  if (top_of(*a) < top_of(*b)) std::swap(a, b);
  const ExactFloat& A = *a;
  const ExactFloat& B = *b;
  T = base;
  u64_t h = hash61_add(A.hash, B.hash);
  u8_t carry = 0;
  if (B.exp >= A.exp) {
    upL_t n = A.L;
    if (AL < n + 1) buffer_too_small(here, AL, (u64_t)n + 1);
    upL_t off = (upL_t)(B.exp - A.exp);
    // The words of A above B's top, which receive only the carry.
    upL_t above = n - off - B.L;
    copy_words(T, A.T, off);
    carry = kzp_add(T + off, A.T + off, B.T, B.L, 0);
    copy_words(T + off + B.L, A.T + off + B.L, above);
    carry = kzp_carry_ripple_n(T + off + B.L, above, carry);
    exp = A.exp;
    L = n;
  } else {
    upL_t n = (upL_t)(top_of(A) - B.exp);
    if (AL < n + 1) buffer_too_small(here, AL, (u64_t)n + 1);
    // A = {a} at exp 5 and B = {b} at exp 2 give gap = 2 and n = 4: T = {b, 0, 0, a} at exp 2.
    if (top_of(B) < A.exp) {
      upL_t gap = (upL_t)(A.exp - top_of(B));
      copy_words(T, B.T, B.L);
      std::fill(T + B.L, T + B.L + gap, W(0));
      copy_words(T + B.L + gap, A.T, A.L);
    } else {
      upL_t low = (upL_t)(A.exp - B.exp);
      // The words of B from A.exp up, all of them within A because B does not reach higher.
      upL_t overlap = B.L - low;
      copy_words(T, B.T, low);
      carry = kzp_add(T + low, A.T, B.T + low, overlap, 0);
      copy_words(T + low + overlap, A.T + overlap, A.L - overlap);
      carry = kzp_carry_ripple_n(T + low + overlap, A.L - overlap, carry);
    }
    exp = B.exp;
    L = n;
  }
  // The carry word goes above the top in either case; room for n + 1 words was checked for it.
  T[L] = carry;
  if (carry) L++;
  hash = h;
}

// A must reach at least as high as B. The sentinel 1 above the top is consumed only when B is
// larger, which is an error, as is a zero result.
template <typename W>
void ExactFloat<W>::set_sub(const ExactFloat& A, const ExactFloat& B) {
  const char* here = "ExactFloat::set_sub()";
  if (top_of(A) < top_of(B)) unsupported_value(here, NEGATIVE_VALUE);
  u64_t h = hash61_sub(A.hash, B.hash);
  T = base;
  if (B.exp < A.exp) {
    upL_t n = (upL_t)(top_of(A) - B.exp);
    if (AL < n + 1) buffer_too_small(here, AL, (u64_t)n + 1);
    upL_t low = (upL_t)(A.exp - B.exp);
    std::fill(T, T + low, W(0));
    copy_words(T + low, A.T, A.L);
    // B starts below A, so B is subtracted in place from the zero low words, and its borrow runs
    // up through A's words into the sentinel.
    T[n] = 1;
    kzp_sub_ip_ripple(T, B.T, B.L, 0);
    exp = B.exp;
    L = n;
  } else {
    upL_t n = A.L;
    if (AL < n + 1) buffer_too_small(here, AL, (u64_t)n + 1);
    upL_t off = (upL_t)(B.exp - A.exp);
    copy_words(T, A.T, off);
    u8_t borrow = kzp_sub(T + off, A.T + off, B.T, B.L, 0);
    copy_words(T + off + B.L, A.T + off + B.L, n - off - B.L);
    T[n] = 1;
    // The borrow out of B's top runs up through A's copied words and stops at the first nonzero
    // word or at the sentinel.
    if (borrow) {
      W* p = T + off + B.L;
      while ((*p)-- == 0) p++;
    }
    exp = A.exp;
    L = n;
  }
  if (T[L] == 0) unsupported_value(here, NEGATIVE_VALUE);
  trim_top(*this, here);
  hash = h;
}

template <typename W>
void ExactFloat<W>::set_sqr(const MulContext& ctx, const ExactFloat& A) {
  T = base;
  upL_t n = 2 * A.L;
  if (AL < n) buffer_too_small("ExactFloat::set_sqr()", AL, n);
  if (n < EXACTFLOAT_BASECASE_CLEN)
    kzp_sqrB(T, A.T, A.L);
  else
    RamMul_dispatch_sqr(ctx, T, A.T, A.L);
  // The exponent doubles; an n-word square fills 2n or 2n - 1 words.
  exp = 2 * A.exp;
  L = T[n - 1] == 0 ? n - 1 : n;
  hash = hash61_mul(A.hash, A.hash);
}

template <typename W>
void ExactFloat<W>::set_mul(const MulContext& ctx, const ExactFloat& A, const ExactFloat& B) {
  T = base;
  upL_t n = A.L + B.L;
  if (AL < n) buffer_too_small("ExactFloat::set_mul()", AL, n);
  product_words(ctx, T, A, B);
  exp = A.exp + B.exp;
  L = T[n - 1] == 0 ? n - 1 : n;
  hash = hash61_mul(A.hash, B.hash);
}

template <typename W>
void ExactFloat<W>::set_mul(const MulContext& ctx, const ExactFloat& A, const ExactFloat& B, s64_t e) {
  // When A.exp + B.exp lies above e, g zero words go under the product to bring its exponent down
  // to e; an exponent already at or below e is kept. c = 3 and e = 1 give g = 2 and exp 1.
  s64_t c = A.exp + B.exp;
  upL_t g = c > e ? (upL_t)(c - e) : 0;
  upL_t n = A.L + B.L + g;
  if (AL < n) buffer_too_small("ExactFloat::set_mul(extend)", AL, n);
  std::fill(base, base + g, W(0));
  product_words(ctx, base + g, A, B);
  T = base;
  exp = c - (s64_t)g;
  L = T[n - 1] == 0 ? n - 1 : n;
  hash = hash61_mul(A.hash, B.hash);
}

template <typename W>
u64_t ExactFloat<W>::check_hash() const {
  // Zero when the stored hash matches the words, otherwise the difference between the two.
  return hash61_sub(hash, compute_hash());
}

template struct ExactFloat<u32_t>;
template struct ExactFloat<u64_t>;

}  // namespace kzp
