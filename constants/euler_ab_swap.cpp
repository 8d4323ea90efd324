// The Brent-McMillan A/B sums over swap files: the plan's blocks from the
// last to the first as in memory, every number that outlives a step in a swap
// file and every step boundary committed, so that a run stopped anywhere
// resumes at its last committed step.
//
//   plan:   [ block 0 ][ block 1 ] ... [ block v' ... N-1 ]
//             in swap, one by one        summed in memory first
//             (S_BSR halves a block      (S_PSR_Start)
//              until its ranges fit)
//
// Working memory of a range computed in memory (S_BSR_End), t words a number,
// every part a multiple of 64 bytes:
//
//   | product scratch | P (t/2) | Q (t/2) | R (t) | T (t) | W1 (t) | W2 (t) | W3 (t) |
//
// and of the in-memory start from block i (S_PSR_Start):
//
//   | product scratch | Q | R | T (result words) | X | Y | Z (2 temp words) |
#include <algorithm>

#include "constants/euler.h"
#include "multiply/registry.h"
#include "numbers/swap_float_mul.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/console/log_file.h"
#include "platform/console/status_line.h"
#include "series/modular_check.h"
#include "series/swap_steps.h"
#include "series/views.h"
#include "storage/checkpoint/checkpoint_file.h"

namespace tarnex {

namespace {

// Runs op under a step label of the merges (colour 'T').
template <typename Op>
void labelled(const SwapRunContext& ctx, const char* label, Op&& op) {
  StatusScope s(ctx.status);
  s.push(label, 'T', 1);
  op();
}

struct Layout {
  char* at;
  template <typename Number>
  Number take(u64_t words) {
    Number x(reinterpret_cast<u64_t*>(at), (upL_t)words);
    at += round64(8 * words);
    return x;
  }
};

}  // namespace

u64_t S_PSR_block_need(const SwapABSeries& series, const PSRPlan& plan, upL_t i, upL_t tasks) {
  u64_t M0 = 0, M1 = 0, M2 = 0;
  series.MemoryRequirements(M0, M1, M2, plan, i, tasks);
  return round64(M0) + 3 * round64(8 * M1) + 3 * round64(16 * M2);
}

upL_t S_PSR_Start(const SwapABSeries& series, const SwapRunContext& ctx, const PSRPlan& plan, upL_t v, SwapFloatO& Q,
                  SwapFloatO& R, SwapFloatO& T) {
  const upL_t N = plan.blocks.size();
  upL_t i = N;
  while (i > v && S_PSR_block_need(series, plan, i - 1, ctx.tasks) <= ctx.scratch_bytes) i--;
  if (i == N) fatal_error("Series_EulerGamma_BM_AB::S_PSR_Start(): Working memory is too small.");

  u64_t M0 = 0, M1 = 0, M2 = 0;
  series.MemoryRequirements(M0, M1, M2, plan, i, ctx.tasks);
  char* base = static_cast<char*>(ctx.scratch);
  const MulContext mc = ctx.mul_context(base, (upL_t)round64(M0));
  Layout l{base + round64(M0)};
  BigFloat<u64_t> Qm = l.take<BigFloat<u64_t>>(M1), Rm = l.take<BigFloat<u64_t>>(M1), Tm = l.take<BigFloat<u64_t>>(M1);
  BigFloat<u64_t> X = l.take<BigFloat<u64_t>>(2 * M2), Y = l.take<BigFloat<u64_t>>(2 * M2),
                  Z = l.take<BigFloat<u64_t>>(2 * M2);
  series.B_PSR(mc, ctx.status, ctx.log, plan, i, Qm, Rm, Tm, X, Y, Z);
  Q = store_swap(ctx, "kqf_Qstart.sf", Qm.T, Qm.L, Qm.exp, Qm.sign);
  R = store_swap(ctx, "kqf_Rstart.sf", Rm.T, Rm.L, Rm.exp, Rm.sign);
  T = store_swap(ctx, "kqf_Tstart.sf", Tm.T, Tm.L, Tm.exp, Tm.sign);
  return i;
}

bool S_BSR_End(const SwapABSeries& series, const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, SwapFloatO& R,
               SwapFloatO& T, u64_t a, u64_t b) {
  const u64_t e = series.range_words(a, b);
  const BlockWorkspace ws = block_workspace<u64_t>(e, series.level_pad, ctx.tasks, ctx.tasks >= 2);
  const u64_t t = ws.words, M = round64(ws.scratch_bytes);
  const u64_t need = M + 2 * round64(8 * (t / 2)) + 5 * round64(8 * t);
  if (need > ctx.scratch_bytes) {
    // A range that cannot be split further would be split into itself for
    // ever: it must fit.
    if (e >= 10 && b - a >= 2) return false;
    fatal_error("Series_EulerGamma_BM_AB::S_BSR_End(): Insufficient Allocated Space");
  }
  char* base = static_cast<char*>(ctx.scratch);
  const MulContext mc = ctx.mul_context(base, (upL_t)M);
  Layout l{base + M};
  using E = ExactFloat<u64_t>;
  E Pe = l.take<E>(t / 2), Qe = l.take<E>(t / 2), Re = l.take<E>(t), Te = l.take<E>(t);
  E W1 = l.take<E>(t), W2 = l.take<E>(t), W3 = l.take<E>(t);
  StatusScope scope(ctx.status);
  scope.push(":", 'G', 1);
  const E* numbers[] = {&Pe, &Qe, &Re, &Te};
  evaluate_checked<u64_t>(
      [&] {
        Pe = whole_buffer(Pe), Qe = whole_buffer(Qe), Re = whole_buffer(Re), Te = whole_buffer(Te);
        series.B_BSR(mc, Pe, Qe, Re, Te, W1, W2, W3, a, b, (upL_t)t, 1, ctx.status);
      },
      ctx.log, a, b, numbers, 4, ctx.framework);
  P = store_swap(ctx, std::string(), Pe.T, Pe.L, Pe.exp, 1);
  Q = store_swap(ctx, std::string(), Qe.T, Qe.L, Qe.exp, 1);
  R = store_swap(ctx, std::string(), Re.T, Re.L, Re.exp, 1);
  T = store_swap(ctx, std::string(), Te.T, Te.L, Te.exp, 1);
  return true;
}

// Exact: every product and sum keeps all its words.
//   P = P0 Q1 + P1 Q0, Q = Q0 Q1, R = R0 Q1^2 + R1, T = T0 Q1^3 + P0 Q1 R1 + Q0 T1
void S_BSR_merge(const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, SwapFloatO& R, SwapFloatO& T,
                 const SwapFloat& P0, const SwapFloat& Q0, const SwapFloat& R0, const SwapFloat& T0,
                 const SwapFloat& P1, const SwapFloat& Q1, const SwapFloat& R1, const SwapFloat& T1) {
  const SwapMulContext mc = ctx.swap_mul_context();
  StatusScope scope(ctx.status);
  scope.push("- ", 'Y', 1);
  scope.push_count(words_to_digits<u64_t>(T1.L), 'Y', 1);
  scope.push(" ", 'Y', 1);
  SwapFloatO X1, X2, X3, X4;
  labelled(ctx, "0M - ", [&] { X1 = SwapFloatO_mul_S(mc, std::string(), T1, Q0, 0, false); });
  labelled(ctx, "1M - ", [&] { X2 = SwapFloatO_mul_S(mc, std::string(), Q0, P1, 0, false); });
  // Q1 transformed once for Q0 Q1 and Q1 P0.
  SwapFloatO_mul2_S(mc, "2C-", Q, std::string(), Q0.L + Q1.L, X3, std::string(), Q1.L + P0.L, Q0, Q1, P0);
  labelled(ctx, "4S - ", [&] { X4 = SwapFloatO_sqr_S(mc, std::string(), Q1, 0); });
  labelled(ctx, "5A - ", [&] { P = SwapFloatO::add(mc, std::string(), X3, X2, 0); });
  X2 = SwapFloatO();
  SwapFloatO X5, X6, X8;
  labelled(ctx, "6M - ", [&] { X5 = SwapFloatO_mul_S(mc, std::string(), R1, X3, 0, false); });
  X3 = SwapFloatO();
  // Q1^2 transformed once for R0 Q1^2 and Q1^3.
  SwapFloatO_mul2_S(mc, "7C-", X6, std::string(), R0.L + X4.L, X8, std::string(), X4.L + Q1.L, R0, X4, Q1);
  X4 = SwapFloatO();
  labelled(ctx, "8A - ", [&] { R = SwapFloatO::add(mc, std::string(), X6, R1, 0); });
  X6 = SwapFloatO();
  SwapFloatO X7, X9;
  labelled(ctx, "9A - ", [&] { X7 = SwapFloatO::add(mc, std::string(), X5, X1, 0); });
  X5 = SwapFloatO();
  X1 = SwapFloatO();
  labelled(ctx, "11M - ", [&] { X9 = SwapFloatO_mul_S(mc, std::string(), T0, X8, 0, false); });
  X8 = SwapFloatO();
  labelled(ctx, "12A - ", [&] { T = SwapFloatO::add(mc, std::string(), X9, X7, 0); });
}

// To h words:
//   Q = Q0 Q1, R = R0 Q1^2 + R1, T = T0 Q1^3 + P0 Q1 R1 + Q0 T1
void S_PSR_merge(const SwapRunContext& ctx, SwapFloatO& Q, SwapFloatO& R, SwapFloatO& T, const SwapFloat& P0,
                 const SwapFloat& Q0, const SwapFloat& R0, const SwapFloat& T0, const SwapFloat& Q1,
                 const SwapFloat& R1, const SwapFloat& T1, u64_t h) {
  const SwapMulContext mc = ctx.swap_mul_context();
  const upL_t p = (upL_t)h;
  StatusScope scope(ctx.status);
  scope.push_count(words_to_digits<u64_t>(T1.L), 'Y', 1);
  scope.push(" ", 'Y', 1);
  SwapFloatO X1, X2, X3, X4;
  labelled(ctx, "0M - ", [&] { X1 = SwapFloatO_mul_S(mc, std::string(), R1, P0, p, false); });
  labelled(ctx, "1S - ", [&] { X3 = SwapFloatO_sqr_S(mc, std::string(), Q1, p); });
  // Q1 transformed once for P0 R1 Q1 and Q1^3.
  SwapFloatO_mul2_S(mc, "2C-", X2, std::string(), p, X4, std::string(), p, X1, Q1, X3);
  X1 = SwapFloatO();
  SwapFloatO X5, X6, X7;
  labelled(ctx, "4M - ", [&] { X5 = SwapFloatO_mul_S(mc, std::string(), T0, X4, p, false); });
  X4 = SwapFloatO();
  labelled(ctx, "5A - ", [&] { X6 = SwapFloatO::add(mc, std::string(), X5, X2, p); });
  X5 = SwapFloatO();
  X2 = SwapFloatO();
  labelled(ctx, "6M - ", [&] { X7 = SwapFloatO_mul_S(mc, std::string(), R0, X3, p, false); });
  X3 = SwapFloatO();
  labelled(ctx, "7A - ", [&] { R = SwapFloatO::add(mc, std::string(), X7, R1, p); });
  X7 = SwapFloatO();
  // Q0 transformed once for Q0 T1 and Q0 Q1.
  SwapFloatO X8;
  SwapFloatO_mul2_S(mc, "8C-", X8, std::string(), p, Q, std::string(), p, T1, Q0, Q1);
  labelled(ctx, "9A - ", [&] { T = SwapFloatO::add(mc, std::string(), X6, X8, p); });
}

void S_BSR(const SwapABSeries& series, const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, SwapFloatO& R,
           SwapFloatO& T, int depth, u64_t a, u64_t b) {
  if (S_BSR_End(series, ctx, P, Q, R, T, a, b)) return;
  // S_BSR_End only declines ranges of two terms or more; the split, rounded
  // down to an even index, stays strictly inside.
  const u64_t m = series.split(a, b, false);
  swap_split_steps(
      ctx, "Series_EulerGamma_BM_AB::S_BSR()", depth, a, m, b, "PQRT", {&P, &Q, &R, &T},
      [&](u64_t from, u64_t to, int d) { S_BSR(series, ctx, P, Q, R, T, d, from, to); },
      [&](const auto& x0, const auto& x1) {
        S_BSR_merge(ctx, P, Q, R, T, *x0[0], *x0[1], *x0[2], *x0[3], *x1[0], *x1[1], *x1[2], *x1[3]);
      });
}

void S_PSR(const SwapABSeries& series, const SwapRunContext& ctx, const PSRPlan& plan, upL_t v, SwapFloatO& Q,
           SwapFloatO& R, SwapFloatO& T) {
  SwapFloatO P;
  swap_psr_steps(
      ctx, "Series_EulerGamma_BM_AB::S_PSR()", "Series A and B: ", plan, v, "QRT", {&Q, &R, &T}, "PQRT",
      {&P, &Q, &R, &T}, [](s64_t k) { return (u64_t)k; }, [&] { return S_PSR_Start(series, ctx, plan, v, Q, R, T); },
      [&](const PSRBlock& B) { S_BSR(series, ctx, P, Q, R, T, 0, B.first, B.end); },
      [&](const PSRBlock& B, const auto& x0, const auto& x1) {
        S_PSR_merge(ctx, Q, R, T, *x0[0], *x0[1], *x0[2], *x0[3], *x1[0], *x1[1], *x1[2], B.precision_first);
      });
}

}  // namespace tarnex
