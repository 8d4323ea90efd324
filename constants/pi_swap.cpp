// Pi in swap mode. Frame "Pi_Series_S::compute()":
//
//   step 0  the series (its own frames), then D = A Q -+ P and N = m Q
//   step 1  "SeriesP" = D, "SeriesQ" = N saved; T = N / D
//   step 2  "T" saved; X = 1 / sqrt(s)
//   step 3  "T", "InvSqrt" saved; the result T X, every word of it, so
//           that its hash can be checked against those of T and X
#include <algorithm>

#include "constants/pi.h"
#include "multiply/registry.h"
#include "numbers/swap_float_mul.h"
#include "numbers/swap_newton.h"
#include "platform/console/console.h"
#include "platform/console/log_file.h"
#include "radix/digit_output_swap.h"
#include "series/p2b3_swap.h"
#include "series/swap_steps.h"
#include "storage/checkpoint/checkpoint_file.h"

namespace tarnex {

using kzp::SwapFloat;
using kzp::SwapFloatO;
using kzp::SwapRunContext;

namespace {

const BSS_P2B3_Type0<u64_t>& swap_series(const PiFormula& f) {
  static const Series_Pi_Chudnovsky<u64_t> chudnovsky;
  static const Series_Pi_Ramanujan<u64_t> ramanujan;
  if (f.alternating) return chudnovsky;
  return ramanujan;
}

void open_step(const SwapRunContext& ctx, kzp::StatusScope& scope, const char* console_line, const char* log_line,
               const char* label) {
  kzp::Console::println(console_line);
  kzp::LogFile::log(ctx.log, log_line);
  scope.restart();
  scope.push(label, 'W', 1);
}

}  // namespace

Pi_Series_S::Pi_Series_S(const PiFormula& f, const DigitCounts& counts, u64_t tasks_, u64_t budget_, u64_t min_io_)
    : ConstantFormula_S(counts, tasks_, budget_, min_io_), formula(&f), series(&swap_series(f)) {
  const u64_t p = swap_precision(counts.precision);
  u64_t ram = 0, disk = 0;
  estimate_series_S(*series, p, budget_, min_io_, tasks_, ram, disk);
  u64_t D = 0, M = 0;
  kzp::kzp_mul_memory_S(kzp::swap64_registry(), D, M, 2 * p + 200, (upL_t)min_io_, (upL_t)tasks_,
                        f.reduced_memory != 0);
  memory_bytes = std::max(ram, M);
  // Beside the product: the quotient, the inverse square root and the whole
  // product, which stays through the digit output.
  disk_bytes = std::max(disk, D + 8 * (4 * p + 64));
  add_swap_output_need(memory_bytes, disk_bytes, counts, tasks, min_io, 16 * p + 1600);
}

std::string Pi_Series_S::get_name() const { return formula->alternating ? "Chudnovsky" : "Ramanujan"; }
std::string Pi_Series_S::get_long_name() const {
  const char* base = formula->alternating ? "Chudnovsky Formula" : "Ramanujan's Formula";
  return formula->reduced_memory ? std::string(base) + " (reduced memory)" : std::string(base);
}

SwapFloatO Pi_Series_S::compute(const SwapRunContext& ctx) {
  const upL_t p = (upL_t)swap_precision(counts.precision);
  const kzp::SwapMulContext mc = ctx.swap_mul_context();
  const char* label = "Pi_Series_S::compute()";
  SwapFrame frame(ctx, label, 3);
  const u64_t step = frame.step();

  SwapFloatO Dn, Nm;  // A Q -+ P and m Q
  if (step == 0) {
    kzp::StatusScope scope(ctx.status);
    kzp::Console::print("Summing Series...  ");
    kzp::LogFile::log(ctx.log, "Summing Series");
    scope.restart();
    const PSRPlan plan = make_PSR_plan(*series, p, formula->reduced_memory ? 0.5 : 1.0);
    kzp::Console::print_commas(plan.terms);
    kzp::Console::println(" terms");
    SwapFloatO P, Q;
    {
      kzp::StatusScope s(ctx.status);
      s.push("Summing: ", 'W', 1);
      S_PSR(*series, ctx, plan, 0, P, Q);
    }
    kzp::LogFile::log(ctx.log, "Finishing Series");
    SwapFloatO QA;
    kzp::with_label(ctx.status, "Finalizing: Q * Qn: ", 'W',
                    [&] { SwapFloatO_mul_uW_S(QA, mc, "kqr_Qn.sf", Q, formula->A); });
    if (formula->alternating)
      kzp::with_label(ctx.status, "Finalizing: Q - P: ", 'W', [&] { Dn = SwapFloatO::sub(mc, "kqr_QP.sf", QA, P, p); });
    else
      kzp::with_label(ctx.status, "Finalizing: Q + P: ", 'W', [&] { Dn = SwapFloatO::add(mc, "kqr_QP.sf", QA, P, p); });
    QA = SwapFloatO();
    P = SwapFloatO();
    kzp::with_label(ctx.status, "Finalizing: Q * Qd: ", 'W',
                    [&] { SwapFloatO_mul_uW_S(Nm, mc, "kqr_Qd.sf", Q, formula->multiplier); });
    scope.print_time('T');
  }
  SwapFloatO T;
  if (step <= 1) {
    frame.start(1);
    SwapFloatO* D1 = frame.save("SeriesP", 0, Dn);
    SwapFloatO* N1 = frame.save("SeriesQ", 0, Nm);
    frame.commit();
    kzp::StatusScope scope(ctx.status);
    open_step(ctx, scope, "Division...", "Division", "Iterating: ");
    T = kzp::SwapFloatO_div_S(mc, "kqr_Series.sf", *N1, *D1, p);
    scope.print_time('T');
  }
  SwapFloatO X;
  SwapFloatO* T2 = nullptr;
  if (step <= 2) {
    frame.start(2);
    T2 = frame.save("T", 0, T);
    frame.commit();
    kzp::StatusScope scope(ctx.status);
    open_step(ctx, scope, "InvSqrt...", "InvSqrt", "Iterating: ");
    X = kzp::SwapFloatO_invsqrt_uW_S(mc, "kqr_InvSqrt.sf", formula->s, p);
    scope.print_time('T');
  }
  frame.start(3);
  SwapFloatO* T3 = frame.keep(0, T2);
  SwapFloatO* X3 = frame.save("InvSqrt", 0, X);
  frame.commit();
  kzp::StatusScope scope(ctx.status);
  open_step(ctx, scope, "Final Multiply...", "Final Multiply", "Multiplying: ");
  SwapFloatO out = kzp::SwapFloatO_mul_S(mc, "kqr_Pi.sf", *T3, *X3, 0, formula->reduced_memory != 0);
  scope.print_time('T');
  // The final product is the one operation without a later check of its own
  // before the digits: a mismatch stops the run, and the last commit lets a
  // restart redo the product.
  kzp::StatusScope verify(ctx.status);
  kzp::Console::println("Verifying Final Multiply...");
  kzp::LogFile::log(ctx.log, "Verify Final Multiply");
  verify.restart();
  kzp::verify_swap_product(mc, *T3, *X3, out);
  verify.print_time('T');
  return out;
}

}  // namespace tarnex
