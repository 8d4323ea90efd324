// The inverse square root of a word by Newton's iteration
// Y <- Y + Y(1 - xY^2)/2. From 10 words on the square of the estimate is formed
// through a transform whose window ends just above the residual, and the
// estimate's forward transform is kept for the correction product.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "numbers/digit_counts.h"
#include "numbers/newton.h"
#include "numbers/newton_steps.h"
#include "numbers/transform_products.h"
#include "numbers/word_passes.h"

namespace kzp {

using namespace newton;

namespace {

template <typename W>
void keep_top(BigFloat<W>& X, upL_t n) {
  if (X.L <= n) return;
  const upL_t drop = X.L - n;
  X.T += drop;
  X.exp += (s64_t)drop;
  X.L = n;
}

}  // namespace

namespace newton {

template <typename W>
void invsqrt_step_E(const MulContext& ctx, BigFloat<W>& T, W x, const BigFloat<W>& X0, BigFloat<W>& X1, upL_t p,
                    upL_t C) {
  const s64_t m = X0.exp + 2 < 0 ? X0.exp + 2 : 0;
  T.set_sqr(ctx, X0, p);
  if (T.L != 0) T *= x;
  BigFloat<W>& R = T;

  const W e = (R.exp <= 0 && 0 < R.exp + (s64_t)R.L) ? word_at(R, 0) : (W)0;
  if (e != 0) {
    if (e != 1) {
      const char* text = "BigFloatR_invsqrt_uW_E(): Convergence Failure";
      convergence_failure(text, e, 0, text);
    }
    cut_below(R, m);
    if (R.L != 0) {
      if (!reaches(R, p)) {
        const char* text = "BigFloatR_invsqrt_uW_E(): Over-Estimate -> Convergence Failure";
        residual_too_large(R.exp + (s64_t)R.L, C, text, 0, text);
      }
      halve(R);
      X1.set_mul(ctx, R, X0, C);
    } else {
      make_zero(X1);
    }
    T.set_sub(X0, X1, p, &ctx);
  } else {
    // x X0^2 = 1 - e: R becomes e (a product outside [1/W, 1) is no estimate).
    const char* text = "BigFloatR_invsqrt_uW_E(): Under-Estimate -> Convergence Failure";
    if (R.L != 0 && R.exp + (s64_t)R.L != 0)
      residual_too_large(std::max<s64_t>(R.exp + (s64_t)R.L, 0), C, text, 0, text);
    strip_l1s(R, "BigFloatR_invsqrt_uW_E(): strip_l1s() resulted in zero.");
    if (!reaches(R, p)) residual_too_large(R.exp + (s64_t)R.L, C, text, 0, text);
    halve(R);
    X1.set_mul(ctx, R, X0, C);
    T.set_add(X0, X1, p, &ctx);
  }
  round_up(T, p, "BigFloatR_invsqrt_uW_E()");
}

template <typename W>
void invsqrt_step_P(const MulContext& ctx, BigFloat<W>& T, W x, const BigFloat<W>& X0, BigFloat<W>& X1, upL_t p,
                    upL_t C, StatusLine* status) {
  const s64_t m = X0.exp + 2 < 0 ? X0.exp + 2 : 0;

  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = prepare_transform<W>(ctx, p + 6, storage);
  TransformHelper h(ctx, *t);

  typename BigFloat<W>::Transform x0;
  {
    StatusScope scope(status);
    scope.push(" - 0S - ", 'T', 0);
    scope.push_count(WordToDec<W>((u64_t)(-X0.exp)), 'Y', 1);
    x0 = X0.forward_transform(h.extra, *t, h.buffer0, C);
    // The square consumes its buffer: square a copy and keep x0 for later
    // (copied on the tasks of ctx: the buffer is as long as the product).
    const upL_t words = (upL_t)(t->buffer_bytes / sizeof(u64_t));
    copy_words(&ctx, static_cast<u64_t*>(h.buffer1), static_cast<const u64_t*>(h.buffer0), words);
    std::memcpy(static_cast<char*>(h.buffer1) + words * sizeof(u64_t),
                static_cast<const char*>(h.buffer0) + words * sizeof(u64_t),
                (size_t)(t->buffer_bytes - words * sizeof(u64_t)));
    typename BigFloat<W>::Transform copy = x0;
    copy.buffer = h.buffer1;
    T.set_inverse_fsqr(h.extra, copy, m, p);
  }
  if (T.L == 0) {
    T.set_BigFloat(X0, p, &ctx);
    return;
  }
  T.mul_uW_ip(x, &ctx);
  const W d = word_at(T, m - 1);
  cut_below(T, m);
  const W ones = (W) ~(W)0;
  const bool under = d == ones;
  if (!under && d != 0) {
    const char* text = "BigFloatR_invsqrt_uW_P(): Convergence Failure";
    convergence_failure(text, d, 0, text);
  }
  // x X0^2 = 1 - e (the words from m - 1 up are all-ones) or 1 + e (they are
  // zero): T becomes e.
  if (under) strip_l1s(T, "BigFloatR_invsqrt_uW_P(): strip_l1s() resulted in zero.", &ctx);
  if (!reaches(T, p)) {
    const char* text = under ? "BigFloatR_invsqrt_uW_P(): Under-Estimate -> Convergence Failure"
                             : "BigFloatR_invsqrt_uW_P(): Over-Estimate -> Convergence Failure";
    residual_too_large(T.exp + (s64_t)T.L, C, text, 0, text);
  }
  if (T.L != 0) {
    halve(T, &ctx);
    StatusScope scope(status);
    scope.push(under ? " - U1M - " : " - O1M - ", 'T', 0);
    scope.push_count(WordToDec<W>(C), 'Y', 1);
    typename BigFloat<W>::Transform r = T.forward_transform(h.extra, *t, h.buffer1, C);
    X1.set_inverse_fmul(h.extra, r, x0, r.magnitude + x0.magnitude, C);
  } else {
    // A residual cut to zero: no correction.
    make_zero(X1);
  }
  if (under)
    T.set_add(X0, X1, p, &ctx);
  else
    T.set_sub(X0, X1, p, &ctx);
  round_up(T, p, "BigFloatR_invsqrt_uW_P()");
}

}  // namespace newton

template <typename W>
void BigFloatR_invsqrt_uW_E(const MulContext& ctx, BigFloat<W>& T, W x, upL_t p, W* P, upL_t PL) {
  if (p == 0) {
    if (x == 0) throw_code(-3, "BigFloatR_invsqrt_uW_E(): Divide-by-Zero");
    T.set_double(1.0 / std::sqrt((double)x), 0);
    return;
  }
  const upL_t C = p == 1 ? 0 : (p + 1) / 2;
  if (T.AL < p + 4) buffer_too_small("BigFloatR_invsqrt_uW_E()", T.AL, p + 4);
  if (PL < 2 * C + 5) insufficient_space(PL, 2 * C + 5, "BigFloatR_invsqrt_uW_E(): Insufficient Allocated Space - PL");
  BigFloat<W> X0(P, C + 3);
  BigFloat<W> X1(P + C + 3, C + 2);

  BigFloatR_invsqrt_uW_E(ctx, T, x, C, P, PL);
  X0.set_BigFloat(T, C, &ctx);
  invsqrt_step_E(ctx, T, x, X0, X1, p, C);
}

template <typename W>
void BigFloatR_invsqrt_uW_P(const MulContext& ctx, BigFloat<W>& T, W x, upL_t p, W* P, upL_t PL, StatusLine* status) {
  if (p < 10) {
    BigFloatR_invsqrt_uW_E(ctx, T, x, p, P, PL);
    return;
  }
  const upL_t C = (p + 1) / 2;
  if (T.AL < p + 4) buffer_too_small("BigFloatR_invsqrt_uW_P()", T.AL, p + 4);
  if (PL < 2 * C + 6) insufficient_space(PL, 2 * C + 6, "BigFloatR_invsqrt_uW_P(): Insufficient Allocated Space - PL");
  // 1/sqrt(1) = 1 exactly. The residual window below assumes the estimate's
  // top word at position -1, as it is for every x >= 2; for x = 1 the
  // estimates straddle 1 (top word at 0 above it, at -1 below it), the window
  // then starts a word too high and the residual no longer fits below it.
  if (x == 1) {
    T.set_u64(1);
    return;
  }
  BigFloat<W> X0(P, C + 4);
  BigFloat<W> X1(P + C + 4, C + 2);
  {
    StatusScope scope(status);
    scope.push("0", 'G', 0);
    BigFloatR_invsqrt_uW_P(ctx, X0, x, C, T.base, T.AL, status);
    keep_top(X0, C + 2);
  }
  invsqrt_step_P(ctx, T, x, X0, X1, p, C, status);
}

#define INSTANTIATE(W)                                                                                                 \
  template void newton::invsqrt_step_E<W>(const MulContext&, BigFloat<W>&, W, const BigFloat<W>&, BigFloat<W>&, upL_t, \
                                          upL_t);                                                                      \
  template void newton::invsqrt_step_P<W>(const MulContext&, BigFloat<W>&, W, const BigFloat<W>&, BigFloat<W>&, upL_t, \
                                          upL_t, StatusLine*);                                                         \
  template void BigFloatR_invsqrt_uW_E<W>(const MulContext&, BigFloat<W>&, W, upL_t, W*, upL_t);                       \
  template void BigFloatR_invsqrt_uW_P<W>(const MulContext&, BigFloat<W>&, W, upL_t, W*, upL_t, StatusLine*);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
