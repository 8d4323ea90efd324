// The Euler-Mascheroni constant by Brent-McMillan in swap mode, plain and
// refined. Frame "EulerGamma_BM_S::compute()":
//
//   step 0  the A/B sums in the working memory (Q, R, T to swap), then
//           D = Q (Q^2 + R) in swap
//   step 1  "SeriesP" = T, "SeriesQ" = D saved; A/B = T / D
//   step 2  "T" = A/B saved; - b ln 2 as three ArcCoth terms, each term a
//           step of its own (2 + i: the sum so far saved as "T")
//
// Frame "EulerGamma_BMR_S::compute()" (n halved) also keeps S = Q^2 and R + S
// in step 1 ("S", "R") and subtracts the correction in a step of its own:
//
//   step 2  "S", "R", "T0" = A/B saved; C/B^2 to the words A/B cannot reach,
//           in the working memory from the top words of S and R + S;
//           A/B - C/B^2 in swap
//   step 3  the ArcCoth terms as above (3 + i)
#include <algorithm>

#include "constants/arccoth.h"
#include "constants/euler.h"
#include "constants/series_leaves.h"
#include "multiply/registry.h"
#include "numbers/swap_float_mul.h"
#include "numbers/swap_newton.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/log_file.h"
#include "platform/stack_allocator.h"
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

u64_t sums_need(const Series_EulerGamma_BM_AB<u64_t>& series, const PSRPlan& plan, upL_t tasks) {
  u64_t M0 = 0, M1 = 0, M2 = 0;
  series.MemoryRequirements(M0, M1, M2, plan, 0, tasks);
  return round64(M0) + 3 * round64(8 * M1) + 3 * round64(16 * M2);
}

// Step 0 of both forms: the A/B sums in the working memory, Q, R and T to
// swap, then D = Q (Q^2 + R) in swap. The refined form keeps S = Q^2 and
// R + S (S and RS not null).
void sums_and_denominator(const SwapRunContext& ctx, u32_t b, u64_t p, SwapFloatO& T, SwapFloatO& D, SwapFloatO* keep_S,
                          SwapFloatO* keep_RS) {
  const SwapMulContext mc = ctx.swap_mul_context();
  Console::print("Summing Series A and B...  ");
  LogFile::log(ctx.log, "Summing Series A and B");
  StatusScope scope(ctx.status);
  scope.restart();
  scope.push("Summing: ", 'W', 1);
  const Series_EulerGamma_BM_AB<u64_t> series(b);
  const PSRPlan plan = make_PSR_plan(series, p, 1.0);
  Console::print_commas(plan.terms);
  Console::println(" terms");
  if (sums_need(series, plan, ctx.tasks) > ctx.scratch_bytes)
    fatal_error("EulerGamma_BM_S::compute(): Working memory is too small.");
  u64_t M0 = 0, M1 = 0, M2 = 0;
  series.MemoryRequirements(M0, M1, M2, plan, 0, ctx.tasks);
  char* at = static_cast<char*>(ctx.scratch);
  const MulContext c = ctx.mul_context(at, (upL_t)round64(M0));
  at += round64(M0);
  auto take = [&](u64_t words) {
    BigFloat<u64_t> x(reinterpret_cast<u64_t*>(at), (upL_t)words);
    at += round64(8 * words);
    return x;
  };
  BigFloat<u64_t> Qm = take(M1), Rm = take(M1), Tm = take(M1), X = take(2 * M2), Y = take(2 * M2), Z = take(2 * M2);
  series.B_PSR(c, ctx.status, ctx.log, plan, 0, Qm, Rm, Tm, X, Y, Z);
  LogFile::log(ctx.log, "Finishing Series");
  SwapFloatO Q = store_swap(ctx, "kqf_Qstart.sf", Qm.T, Qm.L, Qm.exp, Qm.sign);
  SwapFloatO R = store_swap(ctx, "kqf_Rstart.sf", Rm.T, Rm.L, Rm.exp, Rm.sign);
  T = store_swap(ctx, "kqf_Tstart.sf", Tm.T, Tm.L, Tm.exp, Tm.sign);
  // Q (Q^2 + R).
  SwapFloatO S = SwapFloatO_sqr_S(mc, "kqr_S.sf", Q, (upL_t)p);
  SwapFloatO RS = SwapFloatO::add(mc, "kqr_RS.sf", R, S, (upL_t)p);
  R = SwapFloatO();
  if (keep_S != nullptr)
    *keep_S = std::move(S);
  else
    S = SwapFloatO();
  D = SwapFloatO_mul_S(mc, "kqr_Qd.sf", Q, RS, (upL_t)p, false);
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
void subtract_ln_n(StackFrame& frame, const SwapRunContext& ctx, u32_t b, u64_t p, u64_t first, u64_t step,
                   SwapFloatO& acc) {
  const SwapMulContext mc = ctx.swap_mul_context();
  for (u64_t i = 0; i < 3; i++) {
    if (step > first + i) continue;
    frame.start_step(first + i);
    SwapFloatO* saved = save_float(frame, ctx, "T", 0, acc);
    frame.commit();
    const Ln2Term& t = LN2_TERMS[i];
    const s64_t c = t.c * (s64_t)b;
    Console::newline();
    const std::string text = std::to_string(c) + " ArcCoth( " + std::to_string(t.x) + " )";
    LogFile::log(ctx.log, text);
    Console::print(text);
    Console::println(":");
    SwapFloatO term = S_Evaluate(Series_ArcCoth<u64_t>(t.x), ctx, p, 1, t.x, c);
    acc = SwapFloatO::add(mc, "kqr_Sum.sf", *saved, term, (upL_t)p);
  }
}

// The working memory of the correction: S and R + S to pc words, the series,
// the division and the arena's guards.
u64_t correction_need(u32_t b, u64_t p, upL_t tasks) {
  const u64_t pc = euler_correction_words_of<u64_t>(b, p);
  if (pc == 0) return 0;
  return 2 * round64(8 * (pc + 16) + 128) + EulerGamma_BMR_correction_memory(b, pc, tasks, 8) + 4096;
}

}  // namespace

std::string EulerGamma_BM_S::get_long_name() const { return "Brent-McMillan" + EulerGamma_parameter_text(b); }

EulerGamma_BM_S::EulerGamma_BM_S(u32_t exponent, const DigitCounts& counts, u64_t tasks_, u64_t budget_, u64_t min_io_)
    : ConstantFormula_S(counts, tasks_, budget_, min_io_), b(exponent) {
  const u64_t p = swap_precision(counts.precision);
  const Series_EulerGamma_BM_AB<u64_t> series(b);
  const PSRPlan plan = make_PSR_plan(series, p, 1.0);
  u64_t D1 = 0, R1 = 0, ram = 0, disk = 0;
  kzp::kzp_mul_memory_S(kzp::swap64_registry(), D1, R1, 2 * p + 16, (upL_t)min_io_, (upL_t)tasks_, false);
  const Series_ArcCoth<u64_t> term(26);
  estimate_series_S(term, p, budget_, min_io_, tasks_, ram, disk);
  memory_bytes = std::max({budget_, R1, ram, sums_need(series, plan, (upL_t)tasks_),
                           kzp::swap_output_memory(p + 4, counts.decimal, counts.hex, (upL_t)tasks_)});
  disk_bytes = std::max(D1 + 8 * (10 * p + 256), disk + 16 * p + 512);
  add_swap_output_need(memory_bytes, disk_bytes, counts, tasks, min_io, 8 * p + 800);
}

kzp::SwapFloatO EulerGamma_BM_S::compute(const kzp::SwapRunContext& ctx) {
  const u64_t p = swap_precision(counts.precision);
  const char* label = "EulerGamma_BM_S::compute()";
  std::unique_ptr<StackFrame> frame = ctx.checkpoint->push_frame(label);
  const u64_t step = frame->get_step();
  check_frame_step(step, 4, label);
  check_euler_parameter(b, counts.precision);
  SwapFloatO T, D;
  if (step == 0) sums_and_denominator(ctx, b, p, T, D, nullptr, nullptr);
  SwapFloatO acc;
  if (step <= 1) {
    frame->start_step(1);
    SwapFloatO* Ts = save_float(*frame, ctx, "SeriesP", 0, T);
    SwapFloatO* Ds = save_float(*frame, ctx, "SeriesQ", 0, D);
    frame->commit();
    acc = divide_AB(ctx, p, *Ts, *Ds);
  }
  subtract_ln_n(*frame, ctx, b, p, 2, step, acc);
  return acc;
}

EulerGamma_BMR_S::EulerGamma_BMR_S(u32_t exponent, const DigitCounts& counts, u64_t tasks_, u64_t budget_,
                                   u64_t min_io_)
    : ConstantFormula_S(counts, tasks_, budget_, min_io_), b(exponent) {
  const EulerGamma_BM_S plain(exponent, counts, tasks_, budget_, min_io_);
  const u64_t p = swap_precision(counts.precision);
  memory_bytes = std::max(plain.memory_bytes, correction_need(b, p, (upL_t)tasks_));
  // S and R + S stay on disk until the correction.
  disk_bytes = plain.disk_bytes + 16 * p + 256;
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
  std::unique_ptr<StackFrame> frame = ctx.checkpoint->push_frame(label);
  const u64_t step = frame->get_step();
  check_frame_step(step, 5, label);
  check_euler_parameter(b + 1, counts.precision);
  SwapFloatO T, D, S, RS;
  if (step == 0) sums_and_denominator(ctx, b, p, T, D, &S, &RS);
  SwapFloatO acc;
  SwapFloatO *Ss = nullptr, *RSs = nullptr;
  if (step <= 1) {
    frame->start_step(1);
    SwapFloatO* Ts = save_float(*frame, ctx, "SeriesP", 0, T);
    SwapFloatO* Ds = save_float(*frame, ctx, "SeriesQ", 0, D);
    Ss = save_float(*frame, ctx, "S", 0, S);
    RSs = save_float(*frame, ctx, "R", 0, RS);
    frame->commit();
    acc = divide_AB(ctx, p, *Ts, *Ds);
  }
  if (step <= 2 && pc == 0) {
    Console::println("\nSumming Series C...  skipped");
  } else if (step <= 2) {
    frame->start_step(2);
    Ss = keep_float(*frame, ctx, 0, Ss);
    RSs = keep_float(*frame, ctx, 0, RSs);
    SwapFloatO* AB = save_float(*frame, ctx, "T0", 0, acc);
    frame->commit();
    Console::print("\nSumming Series C...  ");
    LogFile::log(ctx.log, "Summing Series C");
    if (correction_need(b, p, ctx.tasks) > ctx.scratch_bytes)
      fatal_error("EulerGamma_BMR_S::compute(): Working memory is too small.");
    SwapFloatO r;
    {
      // The correction in the working memory, over an arena of its own.
      StackAllocator arena(ctx.scratch, ctx.scratch_bytes & ~(upL_t)7);
      const RunContext rc = ctx.ram_context(&arena);
      OwnedBuffer acc_words = working_block(rc, 8 * (pc + 16));
      OwnedBuffer x_words = working_block(rc, 8 * (pc + 16));
      BigFloat<u64_t> Sm(words_of<u64_t>(acc_words), (upL_t)(pc + 16));
      BigFloat<u64_t> X(words_of<u64_t>(x_words), (upL_t)(pc + 16));
      set_SwapFloat(Sm, *Ss, (upL_t)pc);
      set_SwapFloat(X, *RSs, (upL_t)pc);
      BigFloat<u64_t> Cm;
      EulerGamma_BMR_correction_B(b, rc, pc, Sm, X, Cm);
      OwnedBuffer c_words(Cm.base);
      r = store_swap(ctx, "kqr_C.sf", Cm.T, Cm.L, Cm.exp, Cm.sign);
    }
    acc = SwapFloatO::sub(ctx.swap_mul_context(), "kqr_SeriesABC.sf", *AB, r, (upL_t)p);
  }
  subtract_ln_n(*frame, ctx, b, p, 3, step, acc);
  return acc;
}

}  // namespace tarnex
