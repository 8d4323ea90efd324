// The swap-mode engine of BBP-type series (see bbp_swap.h); its ranges and
// its start computed in memory are laid out as swap_in_memory.h draws them.
#include "series/bbp_swap.h"

#include <algorithm>

#include "multiply/registry.h"
#include "numbers/swap_float_mul.h"
#include "platform/errors.h"
#include "series/modular_check.h"
#include "series/swap_in_memory.h"
#include "series/swap_steps.h"
#include "series/views.h"

namespace tarnex {

namespace {

// The words of a factor that a product kept to p words reads (all of them
// for p = 0), as the transforms' forward steps take them.
upL_t used_words(const SwapFloat& x, u64_t p) { return p != 0 && x.L >= p + 2 ? (upL_t)p + 2 : x.L; }

// P = P0 Q1 -+ P1 Q0 and Q = Q0 Q1, kept to p words (p = 0: exact), under the
// labels the caller pushed. Three products of four factors: when the products
// take the in-memory shortcut, three plain products; otherwise each factor is
// transformed once, whole, over one transform, and the transforms of Q0 and
// Q1 serve two products each:
//
//   0M  Q0 -> kqr_TQ0.sf, P1 -> kqr_TP1.sf, T1 = P1 Q0   (TQ0 kept)
//   1M  Q1 -> kqr_TQ1.sf, Q = Q0 Q1                      (TQ1 kept)
//   2M  P0 -> kqr_TP0.sf, T2 = Q1 P0
//
// so that at most two transform files exist at once.
void merge(const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, const SwapFloat& P0, const SwapFloat& Q0,
           const SwapFloat& P1, const SwapFloat& Q1, bool negative, u64_t p) {
  const SwapMulContext mc = ctx.swap_mul_context();
  const upL_t p0 = used_words(P0, p), q0 = used_words(Q0, p), p1 = used_words(P1, p), q1 = used_words(Q1, p);
  const upL_t n = std::max({q0 + p1, p0 + q1, q0 + q1});
  // A product's precision: p, or every word of it.
  auto kept = [&](const SwapFloat& a, const SwapFloat& b) { return p != 0 ? (upL_t)p : a.L + b.L; };
  auto step = [&](const char* text, auto&& body) { with_label(ctx.status, text, 'T', body); };
  SwapFloatO T1, T2;
  // A zero factor takes no transform: its products are empty at once.
  const bool zero = P0.L == 0 || Q0.L == 0 || P1.L == 0 || Q1.L == 0;
  if (zero || SwapMul64_dispatch_can_mul_fast(mc, n + 6)) {
    step("0M - ", [&] { T1 = SwapFloatO_mul_S(mc, std::string(), P1, Q0, (upL_t)p, false); });
    step("1M - ", [&] { Q = SwapFloatO_mul_S(mc, std::string(), Q0, Q1, (upL_t)p, false); });
    step("2M - ", [&] { T2 = SwapFloatO_mul_S(mc, std::string(), P0, Q1, (upL_t)p, false); });
  } else {
    using Transform = SwapFloatO::Transform;
    SwapTransformHelper H(mc, n);
    Transform TQ0, TP1, TQ1, TP0;
    auto product = [&](Transform& a, Transform& b, bool keep_b, const SwapFloat& x, const SwapFloat& y) {
      return a.inverse_fmul(b, keep_b, std::string(), a.magnitude + b.magnitude, kept(x, y));
    };
    step("0M - MA-", [&] { TQ0 = Transform::forward(Q0, H, "kqr_TQ0.sf", kept(Q0, P1)); });
    step("0M - MB-", [&] { TP1 = Transform::forward(P1, H, "kqr_TP1.sf", kept(Q0, P1)); });
    step("0M - MI-", [&] { T1 = product(TP1, TQ0, true, P1, Q0); });
    step("1M - MA-", [&] { TQ1 = Transform::forward(Q1, H, "kqr_TQ1.sf", kept(Q0, Q1)); });
    step("1M - MI-", [&] { Q = product(TQ0, TQ1, true, Q0, Q1); });
    step("2M - MA-", [&] { TP0 = Transform::forward(P0, H, "kqr_TP0.sf", kept(P0, Q1)); });
    step("2M - MI-", [&] { T2 = product(TP0, TQ1, false, P0, Q1); });
  }
  step("3A - ", [&] {
    P = negative ? SwapFloatO::sub(mc, std::string(), T2, T1, (upL_t)p)
                 : SwapFloatO::add(mc, std::string(), T2, T1, (upL_t)p);
  });
}

}  // namespace

void S_BSR_merge(const SwapBBPSeries&, const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, const SwapFloat& P0,
                 const SwapFloat& Q0, const SwapFloat& P1, const SwapFloat& Q1, bool negative) {
  StatusScope scope(ctx.status);
  scope.push("- ", 'G', 1);
  scope.push_count(words_to_digits<u64_t>(P0.L), 'Y', 1);
  scope.push(" ", 'G', 1);
  merge(ctx, P, Q, P0, Q0, P1, Q1, negative, 0);
}

void S_PSR_merge(const SwapBBPSeries&, const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, const SwapFloat& P0,
                 const SwapFloat& Q0, const SwapFloat& P1, const SwapFloat& Q1, bool negative, u64_t precision) {
  StatusScope scope(ctx.status);
  scope.push_count(words_to_digits<u64_t>(P1.L), 'Y', 1);
  scope.push(" ", 'Y', 1);
  merge(ctx, P, Q, P0, Q0, P1, Q1, negative, precision);
}

void S_BSR(const SwapBBPSeries& series, const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, int depth, u64_t a,
           u64_t b) {
  const auto compute = [&](const MulContext& mc, ExactFloat<u64_t>* x, upL_t t) {
    series.B_BSR(mc, x[0], x[1], x[2], a, b, t, 1, ctx.status);
  };
  if (S_BSR_End(series, ctx, "BSS_P2B2_BBP", {&P, &Q}, a, b, compute)) return;
  const u64_t m = inner_split(series.split_by_size(a, b), a, b);
  swap_split_steps(
      ctx, "BSS_P2B2_BBP::S_BSR()", depth, a, m, b, "PQ", {&P, &Q},
      [&](u64_t from, u64_t to, int d) { S_BSR(series, ctx, P, Q, d, from, to); },
      [&](const auto& x0, const auto& x1) {
        S_BSR_merge(series, ctx, P, Q, *x0[0], *x0[1], *x1[0], *x1[1], odd_lower(series.alternating, a, m));
      });
}

void S_PSR(const SwapBBPSeries& series, const SwapRunContext& ctx, const PSRPlan& plan, upL_t v, SwapFloatO& P,
           SwapFloatO& Q) {
  swap_psr_steps(
      ctx, "BSS_P2B2_BBP::S_PSR()", "Series: ", plan, v, "PQ", {&P, &Q}, "PQ", {&P, &Q}, [](s64_t) { return u64_t(0); },
      [&] { return S_PSR_Start(series, ctx, "BSS_P2B2_BBP", plan, v, P, Q); },
      [&](const PSRBlock& B) { S_BSR(series, ctx, P, Q, 0, B.first, B.end); },
      [&](const PSRBlock& B, const auto& x0, const auto& x1) {
        S_PSR_merge(series, ctx, P, Q, *x0[0], *x0[1], *x1[0], *x1[1], odd_lower(series.alternating, B.first, B.end),
                    B.precision_first);
      });
}

}  // namespace tarnex
