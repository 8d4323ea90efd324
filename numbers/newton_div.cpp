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
    StatusScope scope(status);
    scope.push("0", 'R', 0);
    BigFloatR_rcp_P(ctx, X0, B, C, P + C + 3, PL - (C + 3), status);
  }
  if (X0.L > C + 2) {
    const upL_t drop = X0.L - (C + 2);
    X0.T += drop;
    X0.exp += (s64_t)drop;
    X0.L = C + 2;
  }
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

  const W x = word_at(T, top - 1);
  const W y = word_at(V, top - 1);
  const W ones = (W) ~(W)0;
  if (x == y) {
    X2.set_sub(V, T, C + 3);
  } else if (x == ones && y == 0) {
    X2.set_rsub(V, T, top, C + 3, A.sign);
  } else if (x == 0 && y == ones) {
    X2.set_rsub(T, V, top, C + 3, A.sign ? 0 : 1);
  } else {
    print_error("BigFloatR_div_P(): Convergence Failure");
    Console::println_labelled_s("topA", (s64_t)x);
    Console::println_labelled_s("topB", (s64_t)y);
    Console::newline();
    throw_code(2, "BigFloatR_div_P(): Computation Failed");
  }
  {
    StatusScope scope(status);
    scope.push(" - 2M - ", 'T', 0);
    scope.push_count(WordToDec<W>(C), 'Y', 1);
    T.set_mul(ctx, X2, X0, C);
  }
  X0.set_BigFloat(T, p);
  T.set_add(X1, X0, p);
}

template void BigFloatR_div_P<u32_t>(const MulContext&, BigFloat<u32_t>&, const BigFloat<u32_t>&,
                                     const BigFloat<u32_t>&, upL_t, u32_t*, upL_t, StatusLine*);
template void BigFloatR_div_P<u64_t>(const MulContext&, BigFloat<u64_t>&, const BigFloat<u64_t>&,
                                     const BigFloat<u64_t>&, upL_t, u64_t*, upL_t, StatusLine*);

}  // namespace kzp
