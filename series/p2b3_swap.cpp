// The swap-mode engine of three-integer series (see p2b3_swap.h); its ranges
// and its start computed in memory are laid out as swap_in_memory.h draws them.
#include "series/p2b3_swap.h"

#include <algorithm>

#include "multiply/registry.h"
#include "numbers/swap_float_mul.h"
#include "numbers/swap_newton.h"
#include "platform/console/console.h"
#include "platform/console/log_file.h"
#include "platform/errors.h"
#include "platform/console/status_line.h"
#include "series/modular_check.h"
#include "series/swap_in_memory.h"
#include "series/swap_steps.h"
#include "series/views.h"
#include "storage/checkpoint/checkpoint_file.h"

namespace tarnex {

// T1, T2 and R are products whose lengths are the sums of their operands' word counts, so nothing
// is truncated. Q and R come straight out of the products, and only P needs the extra addition at
// the end.
void S_BSR_merge(const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, SwapFloatO& R, const SwapFloat& P0,
                 const SwapFloat& Q0, const SwapFloat& R0, const SwapFloat& P1, const SwapFloat& Q1,
                 const SwapFloat& R1, bool negative) {
  const SwapMulContext mc = ctx.swap_mul_context();
  StatusScope scope(ctx.status);
  scope.push("- ", 'G', 1);
  scope.push_count(words_to_digits<u64_t>(P0.L), 'Y', 1);
  scope.push(" ", 'G', 1);
  SwapFloatO T1, T2;
  // Exact products: every word is kept.
  SwapFloatO_mul2_S(mc, "0C-", T1, std::string(), P1.L + R0.L, R, std::string(), R0.L + R1.L, P1, R0, R1);
  // This pair shares Q1. It gives Q = Q0 Q1 and T2 = P0 Q1, and T2 is held in its own named swap
  // file.
  SwapFloatO_mul2_S(mc, "1C-", Q, std::string(), Q0.L + Q1.L, T2, "kqr_P0Q1.sf", P0.L + Q1.L, Q0, Q1, P0);
  StatusScope add(ctx.status);
  add.push("2A - ", 'T', 1);
  // P = P0 Q1 - P1 R0 when negative is set, else P0 Q1 + P1 R0.
  P = negative ? SwapFloatO::sub(mc, std::string(), T2, T1, 0) : SwapFloatO::add(mc, std::string(), T2, T1, 0);
}

// Unlike S_BSR_merge, no R is formed, since the running sums never need one. Every product and the
// sum are cut to p words.
void S_PSR_merge(const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, const SwapFloat& P0, const SwapFloat& Q0,
                 const SwapFloat& R0, const SwapFloat& P1, const SwapFloat& Q1, bool negative, u64_t p) {
  const SwapMulContext mc = ctx.swap_mul_context();
  StatusScope scope(ctx.status);
  scope.push_count(words_to_digits<u64_t>(P1.L), 'Y', 1);
  scope.push(" ", 'Y', 1);
  SwapFloatO T1;
  {
    StatusScope m(ctx.status);
    m.push("0M - ", 'T', 1);
    T1 = SwapFloatO_mul_S(mc, "kqr_PR.sf", P1, R0, (upL_t)p, false);
  }
  SwapFloatO T2;
  // The pair shares Q1 and gives Q = Q0 Q1 and T2 = P0 Q1, each kept to p words.
  SwapFloatO_mul2_S(mc, "1C-", Q, std::string(), (upL_t)p, T2, "kqr_P0Q1.sf", (upL_t)p, Q0, Q1, P0);
  StatusScope add(ctx.status);
  add.push("2A - ", 'T', 1);
  P = negative ? SwapFloatO::sub(mc, std::string(), T2, T1, (upL_t)p)
               : SwapFloatO::add(mc, std::string(), T2, T1, (upL_t)p);
}

void S_BSR(const SwapSeries& series, const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, SwapFloatO& R, int depth,
           u64_t a, u64_t b) {
  const auto compute = [&](const MulContext& mc, ExactFloat<u64_t>* x, upL_t t) {
    series.B_BSR(mc, ctx.status, x[0], x[1], x[2], x[3], a, b, t, 1);
  };
  // A true return means [a, b) was finished in memory and P, Q, R already hold its result.
  if (S_BSR_End(series, ctx, "BSS_P2B3_Type0", {&P, &Q, &R}, a, b, compute)) return;
  // S_BSR_End only declines ranges of two terms or more.
  const u64_t m = inner_split(series.split_by_size(a, b), a, b);
  swap_split_steps(
      ctx, "BSS_P2B3_Type0::S_BSR()", depth, a, m, b, "PQR", {&P, &Q, &R},
      [&](u64_t from, u64_t to, int d) { S_BSR(series, ctx, P, Q, R, d, from, to); },
      [&](const auto& x0, const auto& x1) {
        // The sign of the join comes from whether the series alternates and from the lower range
        // [a, m). The halves x0 and x1 are the values that swap_split_steps saved for the two
        // ranges.
        S_BSR_merge(ctx, P, Q, R, *x0[0], *x0[1], *x0[2], *x1[0], *x1[1], *x1[2], odd_lower(series.alternating, a, m));
      });
}

void S_PSR(const SwapSeries& series, const SwapRunContext& ctx, const PSRPlan& plan, upL_t v, SwapFloatO& P,
           SwapFloatO& Q) {
  SwapFloatO R;
  // R is local because only whole blocks need it: S_BSR fills it for block B, and S_PSR_merge
  // consumes it. The running sums carry just P and Q.
  swap_psr_steps(
      ctx, "BSS_P2B3_Type0::S_PSR()", "Series: ", plan, v, "PQ", {&P, &Q}, "PQR", {&P, &Q, &R},
      [](s64_t) { return u64_t(0); }, [&] { return S_PSR_Start(series, ctx, "BSS_P2B3_Type0", plan, v, P, Q); },
      [&](const PSRBlock& B) { S_BSR(series, ctx, P, Q, R, 0, B.first, B.end); },
      [&](const PSRBlock& B, const auto& x0, const auto& x1) {
        S_PSR_merge(ctx, P, Q, *x0[0], *x0[1], *x0[2], *x1[0], *x1[1], odd_lower(series.alternating, B.first, B.end),
                    B.precision_first);
      });
}

void mul_sW(const SwapRunContext& ctx, SwapFloatO& x, s64_t c) {
  u64_t m = (u64_t)c;
  if (c < 0) {
    // The negation is done in unsigned arithmetic so that the most negative c still has a
    // magnitude, 2^63.
    m = 0 - m;
    // A zero value (L == 0) keeps its sign untouched.
    if (x.L != 0) x.sign ^= 1;
  }
  // For c = 1 or c = -1 no multiplication is done; -1 only flips the sign above.
  if (m == 1) return;
  StatusScope scope(ctx.status);
  scope.restart();
  scope.push("Multiplying: ", 'W', 1);
  x.mul_uW(ctx.swap_mul_context(), m);
}

SwapFloatO S_Evaluate(const SwapSeries& series, const SwapRunContext& ctx, u64_t p, u64_t a, u64_t b, s64_t c) {
  const SwapMulContext mc = ctx.swap_mul_context();
  const char* label = "BSS_P2B3_Type0::S_Evaluate()";
  SwapFrame frame(ctx, label, 1);
  const u64_t step = frame.step();
  SwapFloatO P, Q;
  // Summing only runs while the frame is at step 0. Once step 1 is committed, a restart skips
  // straight to the division.
  if (step == 0) {
    Console::print("Summing Series...  ");
    LogFile::log(ctx.log, "Summing Series");
    StatusScope scope(ctx.status);
    scope.restart();
    const PSRPlan plan = make_PSR_plan(series, p, 1.0);
    Console::print_commas(plan.terms);
    Console::println(" terms");
    {
      StatusScope s(ctx.status);
      s.push("Summing: ", 'W', 1);
      S_PSR(series, ctx, plan, 0, P, Q);
    }
    LogFile::log(ctx.log, "Finishing Series");
    if (series.alternating && P.L != 0) P.sign ^= 1;
    // a == 0 leaves P as it is, and a == 1 adds Q without a multiplication. For a = 3, Qn = 3Q and
    // P becomes P + 3Q.
    if (a == 1) {
      StatusScope s(ctx.status);
      s.push("Finalizing: P + Q: ", 'W', 1);
      P = SwapFloatO::add(mc, "kqr_QP.sf", P, Q, (upL_t)p);
    } else if (a >= 2) {
      SwapFloatO Qn;
      {
        StatusScope s(ctx.status);
        s.push("Finalizing: Q * Qn: ", 'W', 1);
        SwapFloatO_mul_uW_S(Qn, mc, "kqr_Qn.sf", Q, a);
      }
      StatusScope s(ctx.status);
      s.push("Finalizing: P + Q: ", 'W', 1);
      P = SwapFloatO::add(mc, "kqr_QP.sf", Qn, P, (upL_t)p);
    }
    {
      StatusScope s(ctx.status);
      s.push("Finalizing: Q * Qd: ", 'W', 1);
      SwapFloatO Qd;
      // Q becomes b Q, the denominator of (P + a Q) / (b Q).
      SwapFloatO_mul_uW_S(Qd, mc, "kqr_Qd.sf", Q, b);
      Q = std::move(Qd);
    }
    scope.print_time('T');
  }
  frame.start(1);
  SwapFloatO* Ps = frame.save("SeriesP", 0, P);
  SwapFloatO* Qs = frame.save("SeriesQ", 0, Q);
  frame.commit();
  Console::println("Division...");
  LogFile::log(ctx.log, "Division");
  StatusScope scope(ctx.status);
  scope.restart();
  scope.push("Iterating: ", 'W', 1);
  // The division reads *Ps and *Qs as returned by frame.save, not the local P and Q, which stay
  // empty when step 0 was skipped.
  SwapFloatO out = SwapFloatO_div_S(mc, "kqr_Series.sf", *Ps, *Qs, (upL_t)p);
  scope.print_time('T');
  // The signed factor c is applied after the division.
  mul_sW(ctx, out, c);
  return out;
}

void estimate_series_S(const SwapSeries& series, u64_t p, u64_t budget, u64_t min_io, u64_t tasks, u64_t& ram,
                       u64_t& disk) {
  const PSRPlan plan = make_PSR_plan(series, p, 1.0);
  const PSRBlock& first = plan.blocks[0];
  const u64_t B0 = first.block_words, E0 = first.precision_end;
  u64_t D1 = 0, R1 = 0, D2 = 0, R2 = 0;
  // The first block's multiplication is sized at B0 + E0 words rounded down to even. For example,
  // 1001 becomes 1000.
  kzp_mul_memory_S(swap64_registry(), D1, R1, (B0 + E0) & ~u64_t(1), (upL_t)min_io, (upL_t)tasks, false);
  const u64_t S = S_PSR_block_need(series, plan, plan.blocks.size() - 1, (upL_t)tasks);
  kzp_mul_memory_S(swap64_registry(), D2, R2, (p + 100) & ~u64_t(1), (upL_t)min_io, (upL_t)tasks, false);
  // The RAM figure is the largest of the budget, the first block's and final multiplications, and
  // the last block's in-memory need S.
  ram = std::max({budget, R1, S, R2});
  // W is traced from p, for example p = 1000 gives W = 1100 + 1000 + 110 = 2210.
  const u64_t W = ((p + 101) & ~u64_t(1)) + p + 110;
  // The disk figure is the larger of two phases: summing the first block, and finishing at p
  // words.
  disk = std::max(D1 + 24 * B0 + 16 * E0 + 16 * p + 1600, D2 + 24 * p + 2416 + 8 * W);
}

}  // namespace tarnex
