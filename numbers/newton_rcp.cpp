// The reciprocal by Newton's iteration X <- X + X(1 - AX). Below 10 words the
// products are plain truncated products and the whole of AX is examined; from
// 10 words on AX is formed through a transform of only p + 8 words, because its
// top words are known to be 1 followed by zeros or 0 followed by all-ones.
#include <algorithm>
#include <cmath>

#include "numbers/digit_counts.h"
#include "numbers/newton.h"
#include "numbers/newton_steps.h"
#include "numbers/transform_products.h"

namespace kzp {

using namespace newton;

namespace newton {

template <typename W>
void rcp_step_E(const MulContext& ctx, BigFloat<W>& T, const BigFloat<W>& A, const BigFloat<W>& X0, BigFloat<W>& X1,
                upL_t p, upL_t C) {
  T.set_mul(ctx, X0, A, p);
  BigFloat<W>& R = T;

  const W w = (R.exp <= 0 && 0 < R.exp + (s64_t)R.L) ? word_at(R, 0) : (W)0;
  if (w != 0) {
    if (w != 1)
      convergence_failure("BigFloatR_rcp_E(): Convergence Failure", w, 2, "BigFloatR_rcp_E(): Computation Failed");
    // R >= 1: keep A X0 - 1.
    if (R.exp == 0) {
      T.set_BigFloat(X0, p, &ctx);
      return;
    }
    R.L = (upL_t)(-R.exp);
    strip_top_zeros(R);
    if (R.L == 0) {
      T.set_BigFloat(X0, p, &ctx);
      return;
    }
    if (!reaches(R, p))
      residual_too_large(R.exp + (s64_t)R.L, C, "BigFloatR_rcp_E(): Over-Estimate -> Convergence Failure", 2,
                         "Reciprocal_E(): Computation Failed");
    X1.set_mul(ctx, R, X0, C);
    T.set_sub(X0, X1, p, &ctx);
  } else {
    // A X0 = 1 - e: R becomes e. A product that does not lie in [1/W, 1) is no
    // estimate at all, and its distance to a lower power would be no residual.
    const char* text = "BigFloatR_rcp_E(): Under-Estimate -> Convergence Failure";
    if (R.L != 0 && R.exp + (s64_t)R.L != 0)
      residual_too_large(std::max<s64_t>(R.exp + (s64_t)R.L, 0), C, text, 2, "BigFloatR_rcp_E(): Computation Failed");
    strip_l1s(R, "BigFloatR_rcp_E(): strip_l1s() resulted in zero.");
    if (!reaches(R, p)) residual_too_large(R.exp + (s64_t)R.L, C, text, 2, "BigFloatR_rcp_E(): Computation Failed");
    X1.set_mul(ctx, R, X0, C);
    T.set_add(X0, X1, p, &ctx);
  }
  round_up(T, p, "BigFloatR_rcp_E()");
}

template <typename W>
void rcp_step_P(const MulContext& ctx, BigFloat<W>& T, const BigFloat<W>& A, const BigFloat<W>& X0, BigFloat<W>& X1,
                upL_t p, upL_t C, StatusLine* status) {
  const s64_t m = 2 - (s64_t)C;

  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = prepare_transform<W>(ctx, p + 8, storage);
  TransformHelper h(ctx, *t);

  typename BigFloat<W>::Transform x0;
  {
    StatusScope scope(status);
    scope.push(" - 0M - ", 'T', 0);
    scope.push_count(WordToDec<W>(C), 'Y', 1);
    x0 = X0.forward_transform(h.extra, *t, h.buffer1, C);
    typename BigFloat<W>::Transform a = A.forward_transform(h.extra, *t, h.buffer0, p);
    // The product wraps around the transform; only its words below m are used.
    T.set_inverse_fmul(h.extra, a, x0, m, p);
  }
  if (T.L == 0) {
    T.set_BigFloat(X0, p, &ctx);
    return;
  }
  const W w = word_at(T, m - 1);
  const W ones = (W) ~(W)0;
  const bool under = w == ones;
  if (!under && w != 0)
    convergence_failure("BigFloatR_rcp_P(): Convergence Failure", w, 2, "BigFloatR_rcp_P(): Computation Failed");
  // A X0 = 1 - e (the words from m - 1 up are all-ones) or 1 + e (they are
  // zero): T becomes e.
  if (under) strip_l1s(T, "BigFloatR_rcp_P(): strip_l1s() resulted in zero.", &ctx);
  if (!reaches(T, p))
    residual_too_large(T.exp + (s64_t)T.L, C,
                       under ? "BigFloatR_rcp_P(): Under-Estimate -> Convergence Failure"
                             : "BigFloatR_rcp_P(): Over-Estimate -> Convergence Failure",
                       2, "BigFloatR_rcp_P(): Computation Failed");
  {
    StatusScope scope(status);
    scope.push(under ? " - U1M - " : " - O1M - ", 'T', 0);
    scope.push_count(WordToDec<W>(C), 'Y', 1);
    typename BigFloat<W>::Transform r = T.forward_transform(h.extra, *t, h.buffer0, C);
    X1.set_inverse_fmul(h.extra, r, x0, r.magnitude + x0.magnitude, C);
  }
  if (under)
    T.set_add(X0, X1, p, &ctx);
  else
    T.set_sub(X0, X1, p, &ctx);
  round_up(T, p, "BigFloatR_rcp_P()");
}

}  // namespace newton

template <typename W>
void BigFloatR_rcp_E(const MulContext& ctx, BigFloat<W>& T, const BigFloat<W>& A, upL_t p, W* P, upL_t PL) {
  constexpr int BITS = 8 * sizeof(W);
  if (p == 0) {
    if (A.L == 0) throw_code(-3, "BigFloatR_rcp_E(): Divide-by-Zero");
    A.check_normalization();
    double x = std::ldexp((double)A.T[A.L - 1], -BITS);
    const upL_t terms = sizeof(W) == 8 ? 2 : 3;
    for (upL_t k = 2; k <= terms && k <= A.L; k++) x += std::ldexp((double)A.T[A.L - k], -BITS * (int)k);
    if (!A.sign) x = -x;
    T.set_double(1.0 / x, -(A.exp + (s64_t)A.L));
    return;
  }
  const upL_t C = p == 1 ? 0 : (p + 1) / 2;
  if (T.AL < p + 3) buffer_too_small("BigFloatR_rcp_E()", T.AL, p + 3);
  if (PL < 2 * C + 5) insufficient_space(PL, 2 * C + 5, "BigFloatR_rcp_E(): Insufficient Allocated Space - PL");
  BigFloat<W> X0(P, C + 3);
  BigFloat<W> X1(P + C + 3, C + 2);

  // The estimate is computed one word beyond C where the recursion allows:
  // Newton's step only doubles the words the estimate has, so an estimate of
  // exactly C words leaves no slack at even precisions, and the truncations
  // of every level then double from level to level until the residual no
  // longer fits its window. The extra word keeps every level a word ahead.
  BigFloatR_rcp_E(ctx, T, A, C + 1 < p ? C + 1 : C, P, PL);
  X0.set_BigFloat(T, C, &ctx);
  rcp_step_E(ctx, T, A, X0, X1, p, C);
}

template <typename W>
void BigFloatR_rcp_P(const MulContext& ctx, BigFloat<W>& T, const BigFloat<W>& A, upL_t p, W* P, upL_t PL,
                     StatusLine* status) {
  if (p < 10) {
    BigFloatR_rcp_E(ctx, T, A, p, P, PL);
    return;
  }
  const upL_t C = (p + 1) / 2;
  if (T.AL < p + 3) buffer_too_small("BigFloatR_rcp_P()", T.AL, p + 3);
  if (PL < 2 * C + 5) buffer_too_small("BigFloatR_rcp_P()", PL, 2 * C + 5);
  BigFloat<W> X0(P, C + 3);
  BigFloat<W> X1(P + C + 3, C + 2);
  {
    // The estimate to C + 1 words (one word of slack, as in the plain steps)
    // goes into T, with P as the inner level's scratch; X0 keeps its top
    // C + 2 words.
    StatusScope scope(status);
    scope.push("0", 'G', 0);
    BigFloatR_rcp_P(ctx, T, A, C + 1, P, PL, status);
  }
  X0.set_BigFloat(T, C, &ctx);
  rcp_step_P(ctx, T, A, X0, X1, p, C, status);
}

#define INSTANTIATE(W)                                                                                                 \
  template void newton::rcp_step_E<W>(const MulContext&, BigFloat<W>&, const BigFloat<W>&, const BigFloat<W>&,         \
                                      BigFloat<W>&, upL_t, upL_t);                                                     \
  template void newton::rcp_step_P<W>(const MulContext&, BigFloat<W>&, const BigFloat<W>&, const BigFloat<W>&,         \
                                      BigFloat<W>&, upL_t, upL_t, StatusLine*);                                        \
  template void BigFloatR_rcp_E<W>(const MulContext&, BigFloat<W>&, const BigFloat<W>&, upL_t, W*, upL_t);             \
  template void BigFloatR_rcp_P<W>(const MulContext&, BigFloat<W>&, const BigFloat<W>&, upL_t, W*, upL_t, StatusLine*);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
