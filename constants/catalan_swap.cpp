// Catalan's constant by Huvent's series in swap mode. Frame
// "Catalan_Huvent_S::compute()":
//
//   step 0  the series (its own frames), then
//           N = 469137217 Q + 1334025 P and D = 512265600 Q
//   step 1  "SeriesP" = N, "SeriesQ" = D saved; the result N / D
#include <algorithm>

#include "constants/catalan.h"
#include "multiply/registry.h"
#include "numbers/swap_float_mul.h"
#include "numbers/swap_newton.h"
#include "platform/console/console.h"
#include "platform/console/log_file.h"
#include "radix/digit_output_swap.h"
#include "series/bbp_swap.h"
#include "series/swap_steps.h"

namespace tarnex {

// Sizes memory and disk from two planned products: the first series block with its precision tail,
// and a product of the precision plus 100 words. The mask `& ~1` rounds each length down to an
// even number.
Catalan_Huvent_S::Catalan_Huvent_S(const DigitCounts& counts, u64_t tasks_, u64_t budget_, u64_t min_io_)
    : ConstantFormula_S(counts, tasks_, budget_, min_io_) {
  const u64_t p = swap_precision(counts.precision);
  const Series_Catalan_Huvent<u64_t> series;
  // The plan is built with the same series, precision and factor 1.0 as in compute, so these
  // estimates describe the blocks the run will use.
  const PSRPlan plan = make_PSR_plan(series, p, 1.0);
  const PSRBlock& first = plan.blocks[0];
  u64_t D1 = 0, R1 = 0, D2 = 0, R2 = 0;
  kzp::kzp_mul_memory_S(kzp::swap64_registry(), D1, R1, (first.block_words + first.precision_end) & ~u64_t(1),
                        (upL_t)min_io_, (upL_t)tasks_, false);
  kzp::kzp_mul_memory_S(kzp::swap64_registry(), D2, R2, (p + 100) & ~u64_t(1), (upL_t)min_io_, (upL_t)tasks_, false);
  const u64_t last = S_PSR_block_need(series, plan, plan.blocks.size() - 1, (upL_t)tasks_);
  // The memory need is the largest of the budget, the two product estimates and the need of the
  // last series block.
  memory_bytes = std::max({budget_, R1, R2, last});
  // The disk need is the larger of two phases: the first-block product with room for its operands,
  // or the full-precision product with about three more floats of p words (48 p bytes).
  disk_bytes = std::max(D1 + 16 * (first.block_words + first.precision_end) + 16 * p + 1600, D2 + 48 * p + 4096);
  add_swap_output_need(memory_bytes, disk_bytes, counts, tasks, min_io, 8 * p + 800);
}

kzp::SwapFloatO Catalan_Huvent_S::compute(const kzp::SwapRunContext& ctx) {
  const u64_t p = swap_precision(counts.precision);
  const kzp::SwapMulContext mc = ctx.swap_mul_context();
  const Series_Catalan_Huvent<u64_t> series;
  const char* label = "Catalan_Huvent_S::compute()";
  // A run resumed past step 0 skips the series block. N and D then stay empty, and the pointers
  // that frame.save returns are what the division reads.
  SwapFrame frame(ctx, label, 1);
  const u64_t step = frame.step();
  kzp::SwapFloatO N, D;
  if (step == 0) {
    kzp::Console::print("Summing Series...  ");
    kzp::LogFile::log(ctx.log, "Summing Series");
    kzp::StatusScope scope(ctx.status);
    scope.restart();
    const PSRPlan plan = make_PSR_plan(series, p, 1.0);
    kzp::Console::print_commas(plan.terms);
    kzp::Console::println(" terms");
    kzp::SwapFloatO P, Q;
    {
      kzp::StatusScope s(ctx.status);
      s.push("Summing: ", 'W', 1);
      S_PSR(series, ctx, plan, 0, P, Q);
    }
    kzp::LogFile::log(ctx.log, "Finishing Series");
    // The term a = 0 is -469137217 / 1334025.
    // Each product goes as soon as its sum is formed: P and Pn, Q's own
    // multiples are made one at a time.
    kzp::SwapFloatO Pn, Qn;
    // This makes Pn = 1334025 P. Qn = 469137217 Q follows, and their sum gives N.
    kzp::with_label(ctx.status, "Finalizing: Q * Pn: ", 'W',
                    [&] { kzp::SwapFloatO_mul_uW_S(Pn, mc, "kqr_Pn.sf", P, 1334025); });
    // P is dropped right after its only use, before Qn is made, so its swap space is free for the
    // next product.
    P = kzp::SwapFloatO();
    kzp::with_label(ctx.status, "Finalizing: Q * Qn: ", 'W',
                    [&] { kzp::SwapFloatO_mul_uW_S(Qn, mc, "kqr_Qn.sf", Q, 469137217); });
    kzp::with_label(ctx.status, "Finalizing: Q + P: ", 'W',
                    [&] { N = kzp::SwapFloatO::add(mc, "kqr_QP.sf", Qn, Pn, (upL_t)p); });
    // Qn and Pn are released before D is formed, leaving only Q and N alive.
    Qn = kzp::SwapFloatO();
    Pn = kzp::SwapFloatO();
    kzp::with_label(ctx.status, "Finalizing: Q * Qd: ", 'W',
                    [&] { kzp::SwapFloatO_mul_uW_S(D, mc, "kqr_Qd.sf", Q, 512265600); });
    scope.print_time('T');
  }
  // Both floats are saved and then committed as one step.
  frame.start(1);
  kzp::SwapFloatO* Ns = frame.save("SeriesP", 0, N);
  kzp::SwapFloatO* Ds = frame.save("SeriesQ", 0, D);
  frame.commit();
  kzp::Console::println("Division...");
  kzp::LogFile::log(ctx.log, "Division");
  kzp::StatusScope scope(ctx.status);
  scope.restart();
  scope.push("Iterating: ", 'W', 1);
  // The division reads the saved pointers rather than N and D, so it works the same after a
  // restart at step 1.
  kzp::SwapFloatO out = kzp::SwapFloatO_div_S(mc, "kqr_Series.sf", *Ns, *Ds, (upL_t)p);
  scope.print_time('T');
  return out;
}

}  // namespace tarnex
