// The Euler-Mascheroni constant by Brent-McMillan in swap mode, plain and
// refined. Frame "EulerGamma_BM_S::compute()":
//
//   step 0  the A/B sums over swap (their trailing blocks in the working
//           memory), then D = Q (Q^2 + R)
//   step 1  "SeriesP" = T, "SeriesQ" = D saved; A/B = T / D
//   step 2  "T" = A/B saved; - b ln 2 as three ArcCoth terms, each term a
//           step of its own (2 + i: the sum so far saved as "T")
//
// Frame "EulerGamma_BMR_S::compute()" (n halved) also keeps S = Q^2 and R + S
// in step 1 ("S", "R") and subtracts the correction in a step of its own:
//
//   step 2  "S", "R", "T0" = A/B saved; C/B^2 to the words A/B cannot reach,
//           summed over swap (frame "kqf_EulerGamma_BMR_series_C()");
//           A/B - C/B^2
//   step 3  the ArcCoth terms as above (3 + i)
#include <algorithm>

#include "constants/arccoth.h"
#include "constants/euler.h"
#include "constants/evaluated_swap.h"
#include "constants/series_leaves.h"
#include "multiply/registry.h"
#include "numbers/swap_float_mul.h"
#include "numbers/swap_newton.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/console/log_file.h"
#include "radix/digit_output_swap.h"
#include "series/p2b3_swap.h"
#include "series/swap_steps.h"

namespace tarnex {

namespace {

// The three terms of ln 2: 18 ArcCoth(26) - 2 ArcCoth(4801) + 8 ArcCoth(8749),
// each multiplied by -b.
struct Ln2Term {
  u64_t x;
  s64_t c;
};
constexpr Ln2Term LN2_TERMS[3] = {{26, -18}, {4801, 2}, {8749, -8}};

// Step 0 of both forms: the A/B sums over swap (Q, R, T), then
// D = Q (Q^2 + R). The refined form keeps S = Q^2 and R + S (S and RS not
// null).
void sums_and_denominator(const SwapRunContext& ctx, u32_t b, u64_t p, SwapFloatO& T, SwapFloatO& D, SwapFloatO* keep_S,
                          SwapFloatO* keep_RS) {
  const SwapMulContext mc = ctx.swap_mul_context();
  Console::print("Summing Series A and B...  ");
  LogFile::log(ctx.log, "Summing Series A and B");
  StatusScope scope(ctx.status);
  scope.restart();
  const SwapABSeries series(b);
  const PSRPlan plan = make_PSR_plan(series, p, 1.0);
  Console::print_commas(plan.terms);
  Console::println(" terms");
  SwapFloatO Q, R;
  {
    StatusScope s(ctx.status);
    s.push("Summing: ", 'W', 1);
    S_PSR(series, ctx, plan, 0, Q, R, T);
  }
  LogFile::log(ctx.log, "Finishing Series");
  // Q (Q^2 + R).
  SwapFloatO S, RS;
  {
    StatusScope s(ctx.status);
    s.push("Finalizing: Q^2: ", 'W', 1);
    S = SwapFloatO_sqr_S(mc, "kqr_S.sf", Q, (upL_t)p);
  }
  {
    StatusScope s(ctx.status);
    s.push("Finalizing: R + S: ", 'W', 1);
    RS = SwapFloatO::add(mc, "kqr_RS.sf", R, S, (upL_t)p);
  }
  R = SwapFloatO();
  if (keep_S != nullptr)
    *keep_S = std::move(S);
  else
    S = SwapFloatO();
  {
    StatusScope s(ctx.status);
    s.push("Finalizing: Q * (R + S): ", 'W', 1);
    D = SwapFloatO_mul_S(mc, "kqr_Qd.sf", Q, RS, (upL_t)p, false);
  }
  if (keep_RS != nullptr) *keep_RS = std::move(RS);
  scope.print_time('T');
}

// A/B = T / D to p words ("Division...").
SwapFloatO divide_AB(const SwapRunContext& ctx, u64_t p, const SwapFloatO& T, const SwapFloatO& D) {
  Console::println("Division...");
  LogFile::log(ctx.log, "Division");
  StatusScope scope(ctx.status);
  scope.restart();
  scope.push("Iterating: ", 'W', 1);
  SwapFloatO q = SwapFloatO_div_S(ctx.swap_mul_context(), "kqr_Series.sf", T, D, (upL_t)p);
  scope.print_time('T');
  return q;
}

// acc -= b ln 2, one ArcCoth term a step from step `first` on; a resumed run
// takes the sum so far from the frame ("T").
void subtract_ln_n(SwapFrame& frame, const SwapRunContext& ctx, u32_t b, u64_t p, u64_t first, u64_t step,
                   SwapFloatO& acc) {
  for (u64_t i = 0; i < 3; i++) {
    if (step > first + i) continue;
    frame.start(first + i);
    SwapFloatO* saved = frame.save("T", 0, acc);
    frame.commit();
    const Ln2Term& t = LN2_TERMS[i];
    const s64_t c = t.c * (s64_t)b;
    Console::newline();
    const std::string text = std::to_string(c) + " ArcCoth( " + std::to_string(t.x) + " )";
    LogFile::log(ctx.log, text);
    Console::print(text);
    Console::println(":");
    SwapFloatO term = S_Evaluate(Series_ArcCoth<u64_t>(t.x), ctx, p, 1, t.x, c);
    acc = add_term(ctx, *saved, term, p);
  }
}

// C/B^2 to pc words over swap, subtracted from A/B (p words). Frame
// "kqf_EulerGamma_BMR_series_C()": step 0 sums C's P and Q and forms
//   P' = (P + Q) S^2,  Q' = 4n Q (R + S)^2,
// step 1 saves them ("SeriesP", "SeriesQ"), divides and subtracts.
SwapFloatO correction_S(const SwapRunContext& ctx, u32_t b, u64_t p, u64_t pc, const SwapFloat& AB, const SwapFloat& S,
                        const SwapFloat& RS) {
  const SwapMulContext mc = ctx.swap_mul_context();
  const upL_t w = (upL_t)pc;
  const char* label = "kqf_EulerGamma_BMR_series_C()";
  SwapFrame frame(ctx, label, 1);
  const u64_t step = frame.step();
  SwapFloatO P, Q;
  if (step == 0) {
    StatusScope scope(ctx.status);
    scope.restart();
    const Series_EulerGamma_BMR_C<u64_t> series(b);
    const PSRPlan plan = make_PSR_plan(series, pc, 1.0);
    Console::print_commas(plan.terms);
    Console::println(" terms");
    auto step_of = [&](const char* text, auto&& op) {
      StatusScope s(ctx.status);
      s.push(text, 'W', 1);
      op();
    };
    step_of("Summing: ", [&] { S_PSR(series, ctx, plan, 0, P, Q); });
    SwapFloatO S2, R2;
    step_of("Finalizing: S^2: ", [&] { S2 = SwapFloatO_sqr_S(mc, "kqr_S2.sf", S, w); });
    step_of("Finalizing: R^2: ", [&] { R2 = SwapFloatO_sqr_S(mc, "kqr_R2.sf", RS, w); });
    step_of("Finalizing: P + Q: ", [&] { P = SwapFloatO::add(mc, "kqr_CPQ.sf", P, Q, w); });
    step_of("Finalizing: P * S: ", [&] { P = SwapFloatO_mul_S(mc, "kqr_CP.sf", P, S2, w, false); });
    S2 = SwapFloatO();
    step_of("Finalizing: Q * R: ", [&] { Q = SwapFloatO_mul_S(mc, "kqr_CQ.sf", Q, R2, w, false); });
    R2 = SwapFloatO();
    if (Q.L != 0) {
      // Q 4n = Q 2^(b + 2): whole words into the exponent, the rest a word product.
      step_of("Shifting: Q * S: ", [&] {
        Q.exp += (s64_t)((b + 2) / 64);
        if ((b + 2) % 64 != 0) Q.mul_uW(mc, (u64_t)1 << ((b + 2) % 64));
      });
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
  SwapFloatO r;
  {
    StatusScope s(ctx.status);
    s.push("Iterating: ", 'W', 1);
    r = SwapFloatO_div_S(mc, "kqr_SeriesC.sf", *Ps, *Qs, w);
  }
  scope.print_time('T');
  StatusScope s(ctx.status);
  s.push("Subtracting: ", 'W', 1);
  return SwapFloatO::sub(mc, "kqr_SeriesABC.sf", AB, r, (upL_t)p);
}

}  // namespace

std::string EulerGamma_BM_S::get_long_name() const { return "Brent-McMillan" + EulerGamma_parameter_text(b); }

EulerGamma_BM_S::EulerGamma_BM_S(u32_t exponent, const DigitCounts& counts, u64_t tasks_, u64_t budget_, u64_t min_io_)
    : ConstantFormula_S(counts, tasks_, budget_, min_io_), b(exponent) {
  const u64_t p = swap_precision(counts.precision);
  const SwapABSeries series(b);
  const PSRPlan plan = make_PSR_plan(series, p, 1.0);
  u64_t D1 = 0, R1 = 0, ram = 0, disk = 0;
  kzp::kzp_mul_memory_S(kzp::swap64_registry(), D1, R1, 2 * p + 16, (upL_t)min_io_, (upL_t)tasks_, false);
  // The sums over swap: the last block in memory at least, and the products
  // of the first block's merges (its numbers and the running sums' words).
  const PSRBlock& first = plan.blocks[0];
  u64_t Db = 0, Rb = 0;
  kzp::kzp_mul_memory_S(kzp::swap64_registry(), Db, Rb, (first.block_words + first.precision_first + 64) & ~u64_t(1),
                        (upL_t)min_io_, (upL_t)tasks_, false);
  const u64_t last = S_PSR_block_need(series, plan, plan.blocks.size() - 1, (upL_t)tasks_);
  const Series_ArcCoth<u64_t> term(26);
  estimate_series_S(term, p, budget_, min_io_, tasks_, ram, disk);
  memory_bytes =
      std::max({budget_, R1, Rb, ram, last, kzp::swap_output_memory(p + 4, counts.decimal, counts.hex, (upL_t)tasks_)});
  disk_bytes = std::max({D1 + 8 * (10 * p + 256), disk + 16 * p + 512, Db + 48 * (first.block_words + p + 100)});
  add_swap_output_need(memory_bytes, disk_bytes, counts, tasks, min_io, 8 * p + 800);
}

kzp::SwapFloatO EulerGamma_BM_S::compute(const kzp::SwapRunContext& ctx) {
  const u64_t p = swap_precision(counts.precision);
  const char* label = "EulerGamma_BM_S::compute()";
  SwapFrame frame(ctx, label, 4);
  const u64_t step = frame.step();
  check_euler_parameter(b, counts.precision);
  SwapFloatO T, D;
  if (step == 0) sums_and_denominator(ctx, b, p, T, D, nullptr, nullptr);
  SwapFloatO acc;
  if (step <= 1) {
    frame.start(1);
    SwapFloatO* Ts = frame.save("SeriesP", 0, T);
    SwapFloatO* Ds = frame.save("SeriesQ", 0, D);
    frame.commit();
    acc = divide_AB(ctx, p, *Ts, *Ds);
  }
  subtract_ln_n(frame, ctx, b, p, 2, step, acc);
  return acc;
}

EulerGamma_BMR_S::EulerGamma_BMR_S(u32_t exponent, const DigitCounts& counts, u64_t tasks_, u64_t budget_,
                                   u64_t min_io_)
    : ConstantFormula_S(counts, tasks_, budget_, min_io_), b(exponent) {
  const EulerGamma_BM_S plain(exponent, counts, tasks_, budget_, min_io_);
  const u64_t p = swap_precision(counts.precision);
  const u64_t pc = euler_correction_words_of<u64_t>(b, p);
  memory_bytes = plain.memory_bytes;
  // S and R + S stay on disk until the correction.
  disk_bytes = plain.disk_bytes + 16 * p + 256;
  if (pc > 0) {
    // The correction series over swap beside A/B, S and R + S.
    u64_t ram = 0, disk = 0;
    estimate_series_S(Series_EulerGamma_BMR_C<u64_t>(b), pc, budget_, min_io_, tasks_, ram, disk);
    memory_bytes = std::max(memory_bytes, ram);
    disk_bytes = std::max(disk_bytes, disk + 24 * p + 512);
  }
}

std::string EulerGamma_BMR_S::get_long_name() const {
  return "Brent-McMillan with Refinement" + EulerGamma_parameter_text(b);
}

// Frame "EulerGamma_BMR_S::compute()": steps 0 and 1 as the plain form, S and
// R + S kept; step 2 the correction (skipped when A/B alone reaches the
// precision); steps 3..5 the ArcCoth terms.
kzp::SwapFloatO EulerGamma_BMR_S::compute(const kzp::SwapRunContext& ctx) {
  const u64_t p = swap_precision(counts.precision);
  const u64_t pc = euler_correction_words_of<u64_t>(b, p);
  const char* label = "EulerGamma_BMR_S::compute()";
  SwapFrame frame(ctx, label, 5);
  const u64_t step = frame.step();
  check_euler_parameter(b + 1, counts.precision);
  SwapFloatO T, D, S, RS;
  if (step == 0) sums_and_denominator(ctx, b, p, T, D, &S, &RS);
  SwapFloatO acc;
  SwapFloatO *Ss = nullptr, *RSs = nullptr;
  if (step <= 1) {
    frame.start(1);
    SwapFloatO* Ts = frame.save("SeriesP", 0, T);
    SwapFloatO* Ds = frame.save("SeriesQ", 0, D);
    Ss = frame.save("S", 0, S);
    RSs = frame.save("R", 0, RS);
    frame.commit();
    acc = divide_AB(ctx, p, *Ts, *Ds);
  }
  if (step <= 2 && pc == 0) {
    Console::println("\nSumming Series C...  skipped");
  } else if (step <= 2) {
    frame.start(2);
    Ss = frame.keep(0, Ss);
    RSs = frame.keep(0, RSs);
    SwapFloatO* AB = frame.save("T0", 0, acc);
    frame.commit();
    Console::print("\nSumming Series C...  ");
    LogFile::log(ctx.log, "Summing Series C");
    acc = correction_S(ctx, b, p, pc, *AB, *Ss, *RSs);
  }
  subtract_ln_n(frame, ctx, b, p, 3, step, acc);
  return acc;
}

}  // namespace tarnex
