// Division A/B: the reciprocal of B to half precision, the half-precision
// quotient X1 = A/B, the remainder A - B X1 over a window just below A's top
// (one transform that lets the known top words of B X1 wrap around), and one
// correction of the quotient by the remainder times the reciprocal.
#include "numbers/digit_counts.h"
#include "numbers/newton.h"
#include "numbers/newton_steps.h"
#include "numbers/transform_products.h"

namespace kzp {

using namespace newton;

upL_t BigFloatR_div_P_psize(upL_t p) {
  if (p < 10) return 2 * p + 9;
  return p + ((p + 1) & ~(upL_t)1) + 10;
}

namespace newton {

template <typename W>
void div_step(const MulContext& ctx, BigFloat<W>& T, const BigFloat<W>& A, const BigFloat<W>& B, const BigFloat<W>& X0,
              BigFloat<W>& X1, BigFloat<W>& X2, upL_t p, upL_t C, StatusLine* status) {
  {
    StatusScope scope(status);
    scope.push(" - 0M - ", 'T', 0);
    scope.push_count(WordToDec<W>(C), 'Y', 1);
    X1.set_mul(ctx, X0, A, C);
  }
  const s64_t shift = 3 - (s64_t)C < 0 ? 3 - (s64_t)C : 0;
  const s64_t top = A.exp + (s64_t)A.L + shift;
  {
    StatusScope scope(status);
    scope.push(" - 1M - ", 'T', 0);
    scope.push_count(WordToDec<W>(C), 'Y', 1);
    alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
    BasicTransform* t = prepare_transform<W>(ctx, p + 9, storage);
    TransformHelper h(ctx, *t);
    typename BigFloat<W>::Transform x1 = X1.forward_transform(h.extra, *t, h.buffer1, C);
    typename BigFloat<W>::Transform b = B.forward_transform(h.extra, *t, h.buffer0, p);
    T.set_inverse_fmul(h.extra, b, x1, top, p);
  }
  // V: A's words below top, a view on A.
  BigFloat<W> V = A;
  cut_below(V, top);

  // The remainder r = A - B X1 is small, but the words of B X1 at and above
  // top are not formed: the words of V - T just below top are r itself when
  // r >= 0 and W^top + r (all-ones words on top) when r < 0. Which one shows
  // in the difference, not in the words at top - 1 alone: a dividend with zero
  // words below top - 1 and a product just below it differ there by one.
  // The swap form of the division takes its remainder the same way.
  const W ones = (W) ~(W)0;
  X2.set_rsub(V, T, top, C + 3, A.sign, &ctx);
  bool fits = true;
  if (X2.L != 0 && X2.exp + (s64_t)X2.L == top) {
    fits = X2.T[X2.L - 1] == ones;
    if (fits) X2.set_rsub(T, V, top, C + 3, A.sign ? 0 : 1, &ctx);
  }
  // The remainder relative to A is about the error of the estimate X0: the
  // correction leaves about its square, which must reach p words.
  if (!fits || (X2.L != 0 && !reaches(log_w(X2) - log_w(A), p))) {
    print_error("BigFloatR_div_P(): Convergence Failure");
    Console::println_labelled_s("topA", (s64_t)word_at(T, top - 1));
    Console::println_labelled_s("topB", (s64_t)word_at(V, top - 1));
    Console::newline();
    throw_code(2, "BigFloatR_div_P(): Computation Failed");
  }
  {
    StatusScope scope(status);
    scope.push(" - 2M - ", 'T', 0);
    scope.push_count(WordToDec<W>(C), 'Y', 1);
    T.set_mul(ctx, X2, X0, C);
  }
  BigFloat<W>& Y = X2;  // the remainder is spent: its buffer takes the correction
  Y.set_BigFloat(T, p, &ctx);
  T.set_add(X1, Y, p, &ctx);
}

}  // namespace newton

template <typename W>
void BigFloatR_div_P(const MulContext& ctx, BigFloat<W>& T, const BigFloat<W>& A, const BigFloat<W>& B, upL_t p, W* P,
                     upL_t PL, StatusLine* status) {
  if (A.L == 0) {
    make_zero(T);
    return;
  }
  // Every temporary below lies in P: a shorter array would be overrun.
  const upL_t need = BigFloatR_div_P_psize(p);
  if (PL < need) buffer_too_small("BigFloatR_div_P()", PL, need);

  if (p < 10) {
    BigFloat<W> Y(P, p + 3);
    BigFloatR_rcp_E(ctx, Y, B, p, P + p + 3, PL - (p + 3));
    T.set_mul(ctx, A, Y, p);
    return;
  }
  const upL_t C = (p + 1) / 2;
  BigFloat<W> X0(P, C + 3);
  BigFloat<W> X1(P + C + 3, C + 2);
  BigFloat<W> X2(P + 2 * C + 5, C + 5);
  {
    // The reciprocal to C + 1 words, one word of slack as in the reciprocal's
    // own levels: the correction leaves about the square of the estimate's
    // error, and an estimate of exactly C words would leave none of the p
    // words to spare. It goes into T (p + 2 >= C + 4 words), with all of P as
    // its scratch; X0 keeps its top C + 2 words.
    StatusScope scope(status);
    scope.push("0", 'R', 0);
    BigFloatR_rcp_P(ctx, T, B, C + 1, P, PL, status);
  }
  X0.set_BigFloat(T, C, &ctx);
  div_step(ctx, T, A, B, X0, X1, X2, p, C, status);
}

#define INSTANTIATE(W)                                                                                                 \
  template void newton::div_step<W>(const MulContext&, BigFloat<W>&, const BigFloat<W>&, const BigFloat<W>&,           \
                                    const BigFloat<W>&, BigFloat<W>&, BigFloat<W>&, upL_t, upL_t, StatusLine*);        \
  template void BigFloatR_div_P<W>(const MulContext&, BigFloat<W>&, const BigFloat<W>&, const BigFloat<W>&, upL_t, W*, \
                                   upL_t, StatusLine*);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
