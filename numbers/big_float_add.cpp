// BigFloat sums and differences to a precision, the windowed difference and
// negation used on Newton residuals, adding a word in place and the exact
// conversion of a double.
#include <cstring>
#include "numbers/float_helpers.h"
#include "numbers/digit_counts.h"
#include "words/kernels.h"
#include "numbers/record_errors.h"
#include "numbers/records.h"
#include "numbers/word_passes.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

constexpr upL_t CHUNK = BIGFLOAT_ADDITION_BUFFER;

// The words [begin, begin + count) of A op B over the positions from bottom
// up, chunk by chunk through two stack arrays.
template <typename W, bool SUB>
class WindowPiece : public WordPiece {
 public:
  WindowPiece(W* out, const BigFloat<W>& A, const BigFloat<W>& B, s64_t bottom)
      : out_(out), A_(A), B_(B), bottom_(bottom) {}
  u8_t run(upL_t begin, upL_t count) override {
    W a[CHUNK], b[CHUNK];
    u8_t c = 0;
    for (upL_t done = begin; done < begin + count;) {
      upL_t k = begin + count - done < CHUNK ? begin + count - done : CHUNK;
      A_.get_words(a, bottom_ + (s64_t)done, k);
      B_.get_words(b, bottom_ + (s64_t)done, k);
      c = SUB ? kzp_sub(out_ + done, a, b, k, c) : kzp_add(out_ + done, a, b, k, c);
      done += k;
    }
    return c;
  }

 private:
  W* out_;
  const BigFloat<W>& A_;
  const BigFloat<W>& B_;
  s64_t bottom_;
};

// Z.T[0 .. n - 1] = A op B over the positions bottom .. bottom + n - 1;
// returns the final carry or borrow.
template <typename W, bool SUB>
u8_t window_op(W* out, const BigFloat<W>& A, const BigFloat<W>& B, s64_t bottom, upL_t n, const MulContext* ctx) {
  WindowPiece<W, SUB> piece(out, A, B, bottom);
  return add_sub_words(ctx, out, n, SUB, piece);
}

template <typename W>
void window_of(const BigFloat<W>& A, const BigFloat<W>& B, upL_t p, s64_t& bottom, upL_t& n) {
  s64_t ta = A.exp + (s64_t)A.L, tb = B.exp + (s64_t)B.L;
  s64_t top = ta > tb ? ta : tb;
  s64_t low = A.exp < B.exp ? A.exp : B.exp;
  s64_t cut = top - (s64_t)p - 1;
  bottom = low > cut ? low : cut;
  n = (upL_t)(top - bottom);
}

}  // namespace

template <typename W>
void BigFloat<W>::set_uadd(const BigFloat& A, const BigFloat& B, upL_t p, const MulContext* ctx) {
  // A zero operand: a copy of the other, cut to the precision. The sum of
  // magnitudes is positive whatever the sign of the operand copied.
  if (A.L == 0 || B.L == 0) {
    if (A.L == 0 && B.L == 0) {
      make_zero(*this);
      return;
    }
    set_BigFloat(A.L == 0 ? B : A, p, ctx);
    sign = 1;
    return;
  }
  s64_t bottom;
  upL_t n;
  window_of(A, B, p, bottom, n);
  if (AL < n + 1) buffer_too_small("BigFloat::set_uadd()", AL, n + 1);
  T = base;
  u8_t carry = window_op<W, false>(T, A, B, bottom, n, ctx);
  T[n] = carry;
  L = carry ? n + 1 : n;
  exp = bottom;
  sign = 1;
}

template <typename W>
void BigFloat<W>::set_usub(const BigFloat& A, const BigFloat& B, upL_t p, const MulContext* ctx) {
  if (B.L == 0) {
    set_BigFloat(A, p, ctx);
    sign = 1;
    if (L == 0) make_zero(*this);
    return;
  }
  s64_t bottom;
  upL_t n;
  window_of(A, B, p, bottom, n);
  if (AL < n) buffer_too_small("BigFloat::set_usub()", AL, n);
  T = base;
  window_op<W, true>(T, A, B, bottom, n, ctx);  // the borrow out of the top is dropped
  L = n;
  exp = bottom;
  sign = 1;
  strip_top_zeros(*this);
}

// Z = (sa ? A : -A) + (sb ? B : -B) for the magnitudes of A and B (sign 1 is
// positive); the sum and the difference differ only in the sign given for B.
// A zero operand counts as positive, and a zero result is positive.
namespace {
template <typename W>
void signed_sum(BigFloat<W>& Z, const BigFloat<W>& A, u8_t sa, const BigFloat<W>& B, u8_t sb, upL_t p,
                const MulContext* ctx) {
  if (A.L == 0 || B.L == 0 || sa == sb) {
    Z.set_uadd(A, B, p, ctx);
    Z.sign = A.L == 0 ? sb : sa;
    if (Z.L == 0) Z.sign = 1;
    return;
  }
  int c = BigFloat<W>::ucmp(A, B);
  if (c == 0) {
    make_zero(Z);
  } else if (c > 0) {
    Z.set_usub(A, B, p, ctx);
    if (Z.L != 0) Z.sign = sa;
  } else {
    Z.set_usub(B, A, p, ctx);
    if (Z.L != 0) Z.sign = sa ? 0 : 1;
  }
}
}  // namespace

template <typename W>
void BigFloat<W>::set_add(const BigFloat& A, const BigFloat& B, upL_t p, const MulContext* ctx) {
  signed_sum(*this, A, A.L == 0 ? 1 : A.sign, B, B.L == 0 ? 1 : B.sign, p, ctx);
}

template <typename W>
void BigFloat<W>::set_sub(const BigFloat& A, const BigFloat& B, upL_t p, const MulContext* ctx) {
  signed_sum(*this, A, A.L == 0 ? 1 : A.sign, B, B.L == 0 ? 0 : (B.sign ? 0 : 1), p, ctx);
}

template <typename W>
void BigFloat<W>::set_rsub(const BigFloat& A, const BigFloat& B, s64_t top, upL_t n, u8_t s, const MulContext* ctx) {
  if (AL < n + 1) buffer_too_small("BigFloat::set_rsub()", AL, n + 1);
  T = base;
  L = n + 1;
  exp = top - (s64_t)(n + 1);
  sign = s;
  window_op<W, true>(T, A, B, exp, n + 1, ctx);
  strip_top_zeros(*this);
}

template <typename W>
void BigFloat<W>::add_ip(W w, s64_t pos) {
  if (L == 0 || pos < exp || pos > exp + (s64_t)L) {
    kz_exception e(0, "BigFloat::add_ip(): Magnitude is out of range.");
    e.title = "Generic Exception";
    e.action = ACTION_PRINT_THROW;
    throw kz_error(e, nullptr);
  }
  upL_t need = L + (upL_t)(T - base) + 1;
  if (AL < need) buffer_too_small("BigFloat::add_ip()", AL, need);
  T[L] = 0;
  upL_t i = (upL_t)(pos - exp);
  W old = T[i];
  T[i] = W(old + w);
  if (T[i] < old) kzp_carry_ripple(T + i + 1, 1);  // the fresh top word absorbs it
  if (T[L] != 0) L++;
}

template <typename W>
void BigFloat<W>::set_double(double x, s64_t e) {
  u64_t mantissa;
  s32_t s;
  u8_t sg;
  decompose_double(x, mantissa, s, sg);
  if (mantissa == 0) {
    make_zero(*this);
    return;
  }
  constexpr int BITS = sizeof(W) * 8;
  upL_t words = sizeof(W) == 8 ? 1 : 2;
  // floor division and the non-negative remainder of the binary exponent
  s64_t q = s >= 0 ? s / BITS : -((-(s64_t)s + BITS - 1) / BITS);
  int r = (int)(s - q * BITS);
  if (sizeof(W) == 4 && (mantissa >> 32) == 0) words = 1;
  // The shift by 2^r needs one word above the mantissa; the whole need is
  // checked here under this operation's name, before anything is written.
  upL_t need = words + (r != 0 ? 1 : 0);
  if (AL < need) buffer_too_small("BigFloat::set_double()", AL, need);
  T = base;
  exp = e;
  sign = sg;
  T[0] = (W)mantissa;
  if (words == 2) T[1] = (W)(mantissa >> 32);
  L = words;
  if (s == 0) return;
  exp += q;
  if (r == 0) return;
  W carry = kzp_mul_uW_ip(T, L, (W)((W)1 << r), (W)0);
  T[L] = carry;
  if (carry != 0) L++;
}

// A residual just below a power of W, the Newton steps' 1 - e:
//
//      position  -1   -2   -3   -4   -5
//      words      F    F    0    0    v      value W^0 - (W^-2 - v W^-5)
//      distance   0    0    F    F   ~v+1    = W^-2 - v W^-5
//
// Only the all-ones words go: the zero words below them belong to the
// distance (they complement to all-ones words), and dropping them too would
// lose a term as large as the distance itself. All the Newton residuals,
// in memory and in swap, take their distance to the power here.
template <typename W>
void BigFloat<W>::strip_l1s_negate(const MulContext* ctx) {
  const W ones = (W) ~(W)0;
  strip_top_zeros(*this);
  if (L == 0) return;
  while (L > 0 && T[L - 1] == ones) L--;
  upL_t rest = L;
  while (rest > 0 && T[rest - 1] == 0) rest--;
  if (rest == 0) {
    // Nothing but zeros below the all-ones words (at least one of them, the
    // top word being non-zero): the distance is one unit of the lowest
    // all-ones word.
    T += L;
    exp += (s64_t)L;
    T[0] = 1;
    L = 1;
    return;
  }
  complement_words(ctx, T, L);
  kzp_carry_ripple_n(T, L, 1);  // no carry out: the words below were not all zero
}

#define INSTANTIATE(W)                                                                                                 \
  template void BigFloat<W>::set_uadd(const BigFloat<W>&, const BigFloat<W>&, upL_t, const MulContext*);               \
  template void BigFloat<W>::set_usub(const BigFloat<W>&, const BigFloat<W>&, upL_t, const MulContext*);               \
  template void BigFloat<W>::set_add(const BigFloat<W>&, const BigFloat<W>&, upL_t, const MulContext*);                \
  template void BigFloat<W>::set_sub(const BigFloat<W>&, const BigFloat<W>&, upL_t, const MulContext*);                \
  template void BigFloat<W>::set_rsub(const BigFloat<W>&, const BigFloat<W>&, s64_t, upL_t, u8_t, const MulContext*);  \
  template void BigFloat<W>::add_ip(W, s64_t);                                                                         \
  template void BigFloat<W>::set_double(double, s64_t);                                                                \
  template void BigFloat<W>::strip_l1s_negate(const MulContext*);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
