// BasicInt: subtractions, copies, the owned copy and its decimal text.
#include <cstdio>
#include <cstring>
#include <vector>
#include "platform/hashes/hash61.h"
#include "words/kernels.h"
#include "numbers/record_errors.h"
#include "numbers/records.h"
#include "platform/errors.h"

namespace kzp {

// The caller needs room for one word above the top and an addend no longer than this value; the
// hash is updated by hash61_add rather than recomputed.
template <typename W>
BasicInt<W>& BasicInt<W>::operator+=(const BasicInt& B) {
  if (AL < L + 1) buffer_too_small("BasicInt::operator+=()", AL, (u64_t)L + 1);
  if (L < B.L) assertion_failure("Invalid Function Parameters:", "BasicInt::operator+=()", "");
  // The fresh zero word above the top stops the carry ripple.
  T[L] = 0;
  kzp_add_ip_ripple(T, B.T, B.L, 0);
  // A carry out of the top lands in the zeroed word: two all-ones words plus 1 leave T[2] = 1, so
  // L becomes 3.
  if (T[L] != 0) L++;
  hash = hash61_add(hash, B.hash);
  return *this;
}

template <typename W>
void BasicInt<W>::set_add(const BasicInt& A, const BasicInt& B) {
  const BasicInt& X = A.L >= B.L ? A : B;
  const BasicInt& Y = A.L >= B.L ? B : A;
  const upL_t nx = X.L, ny = Y.L;
  if (AL < nx + 1) buffer_too_small("BasicIntR::set_add()", AL, (u64_t)nx + 1);
  // The hash is taken before T is written, because T may share storage with A or B (see the
  // aliasing test below).
  const u64_t h = hash61_add(A.hash, B.hash);
  u8_t c = kzp_add(T, X.T, Y.T, ny, 0);
  // The words of the longer operand above the shorter one are copied in; memmove is used because
  // the ranges may overlap.
  if (T + ny != X.T + ny) std::memmove(T + ny, X.T + ny, (nx - ny) * sizeof(W));
  T[nx] = 0;
  if (c) kzp_carry_ripple(T + ny, c);
  L = T[nx] != 0 ? nx + 1 : nx;
  hash = h;
}

template <typename W>
void BasicInt<W>::set_sqrB(const BasicInt& A) {
  const upL_t n = A.L;
  if (AL < 2 * n) buffer_too_small("BasicInt::set_sqrB()", AL, 2 * (u64_t)n);
  const u64_t h = hash61_mul(A.hash, A.hash);
  // The square of no words is 0 (the kernels need a word).
  if (n == 0) {
    L = 0;
    hash = h;
    return;
  }
  kzp_sqrB(T, A.T, n);
  // A single test of the top word sets the length: A = 1 in one word gives T = {1, 0} and L = 1.
  L = T[2 * n - 1] == 0 ? 2 * n - 1 : 2 * n;
  hash = h;
}

template <typename W>
void BasicInt<W>::set_mulB(const BasicInt& A, const BasicInt& B) {
  const upL_t n = A.L + B.L;
  if (AL < n) buffer_too_small("BasicIntR::set_mulB()", AL, n);
  const u64_t h = hash61_mul(A.hash, B.hash);
  // A factor of no words is 0, and so is the product (the kernels need a word).
  if (A.L == 0 || B.L == 0) {
    L = 0;
    hash = h;
    return;
  }
  kzp_mulB(T, A.T, A.L, B.T, B.L);
  // As with the square, one top-word test sets the length: 1 * 1 over one word each gives L = 1.
  L = T[n - 1] == 0 ? n - 1 : n;
  hash = h;
}

template <typename W>
BasicInt<W>& BasicInt<W>::operator-=(const BasicInt& B) {
  const char* here = "BasicInt::operator-=()";
  if (AL < L + 1) buffer_too_small(here, AL, (u64_t)L + 1);
  // Only a strictly positive difference is accepted: a longer subtrahend, a borrow out of the top,
  // or a zero result each go to unsupported_value.
  if (L < B.L) unsupported_value(here, NEGATIVE_VALUE);
  u64_t hB = B.hash;
  // The sentinel above the top word stops the borrow ripple; a borrow that
  // consumes it means the subtrahend was larger.
  T[L] = 1;
  kzp_sub_ip_ripple(T, B.T, B.L, 0);
  if (T[L] == 0) unsupported_value(here, NEGATIVE_VALUE);
  while (L > 0 && T[L - 1] == 0) L--;
  if (L == 0) unsupported_value(here, ZERO_VALUE);
  hash = hash61_sub(hash, hB);
  return *this;
}

template <typename W>
void BasicInt<W>::set_sub(const BasicInt& A, const BasicInt& B) {
  upL_t la = A.L, lb = B.L;
  if (la < lb) unsupported_value("BasicInt::set_sub()", NEGATIVE_VALUE);
  if (AL < la + 1) buffer_too_small("BasicIntR::set_sub()", AL, (u64_t)la + 1);
  u64_t hA = A.hash, hB = B.hash;
  u8_t borrow = kzp_sub(T, A.T, B.T, lb, 0);
  if (T != A.T) std::memmove(T + lb, A.T + lb, (la - lb) * sizeof(W));
  T[la] = 1;
  // The borrow walks up through zero words, turning each one into all-ones, until it reaches a
  // nonzero word: upper words 0, 0, 5 become max, max, 4. The sentinel at T[la] stops the walk.
  if (borrow) {
    W* p = T + lb;
    while ((*p)-- == 0) p++;
  }
  if (T[la] == 0) unsupported_value("BasicInt::set_sub()", NEGATIVE_VALUE);
  upL_t n = la;
  while (n > 0 && T[n - 1] == 0) n--;
  if (n == 0) unsupported_value("BasicIntR::set_sub()", ZERO_VALUE);
  L = n;
  hash = hash61_sub(hA, hB);
}

template <typename W>
void BasicInt<W>::set_BasicInt(const BasicInt& x) {
  if (AL < x.L) buffer_too_small("BasicInt::set_BasicInt()", AL, x.L);
  // memmove copies correctly even when the two ranges overlap.
  if (T != x.T) std::memmove(T, x.T, x.L * sizeof(W));
  L = x.L;
  hash = x.hash;
}

template <typename W>
u64_t BasicInt<W>::compute_hash() const {
  return hash61_words(T, L, 0);
}

template <typename W>
BasicIntO<W>::BasicIntO(const BasicInt<W>& x) {
  // The owned block holds two words more than x, so operations on the copy that need a word above
  // the top, such as operator+=, fit.
  block = new W[x.L + 2];
  this->T = block;
  this->AL = x.L + 2;
  this->set_BasicInt(x);
}

template <typename W>
BasicIntO<W>::~BasicIntO() {
  delete[] block;
}

template <typename W>
std::string BasicIntO<W>::to_string() const {
  const upL_t L = this->L;
  if (L > 10000) {
    print_error("BasicIntO::to_string(): Performance Warning\n    Converting a " + std::to_string(L) +
                "-word number using the O(n^2) algorithm.\n");
  }
  if (L == 0) return "0";
  const u64_t BILLION = 1000000000;
  BasicIntO<W> work(static_cast<const BasicInt<W>&>(*this));
  std::vector<u32_t> chunks;
  // Each pass divides the copy by 10^9 and keeps the remainder, so the chunks come out least
  // significant first. Every pass costs O(L), which makes the whole conversion quadratic.
  while (work.L > 0) {
    // One division by 10^9 over the 32-bit halves, most significant first.
    u64_t r = 0;
    for (upL_t i = work.L; i-- > 0;) {
      // A 64-bit word is divided in two 32-bit halves because r < 10^9 < 2^30, so (r << 32) | half
      // stays below 2^62 and fits in 64 bits.
      if constexpr (sizeof(W) == 8) {
        u64_t t = (r << 32) | (work.T[i] >> 32);
        u64_t qh = t / BILLION;
        r = t % BILLION;
        t = (r << 32) | (u32_t)work.T[i];
        u64_t ql = t / BILLION;
        r = t % BILLION;
        work.T[i] = (qh << 32) | ql;
      } else {
        u64_t t = (r << 32) | work.T[i];
        work.T[i] = (W)(t / BILLION);
        r = t % BILLION;
      }
    }
    // Dividing by 10^9 < 2^32 removes less than one word of bits, so at most one top word becomes
    // zero per pass.
    if (work.T[work.L - 1] == 0) work.L--;
    chunks.push_back((u32_t)r);
  }
  // Only the top chunk goes unpadded; every lower chunk is padded to nine digits. The value 10^9 +
  // 5 gives chunks {5, 1} and the text "1000000005".
  std::string text = std::to_string(chunks.back());
  char digits[16];
  for (upL_t i = chunks.size() - 1; i-- > 0;) {
    std::snprintf(digits, sizeof(digits), "%09u", (unsigned)chunks[i]);
    text += digits;
  }
  return text;
}

template struct BasicInt<u32_t>;
template struct BasicInt<u64_t>;
template struct BasicIntO<u32_t>;
template struct BasicIntO<u64_t>;

}  // namespace kzp
