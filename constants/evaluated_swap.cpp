/*
 * Evaluates a swap-mode constant from one series, or from a sum of series, each handed to
 * S_Evaluate. SeriesSum_S::compute adds the terms one at a time through add_term. Before each term
 * after the first it commits a checkpoint step holding the running sum as "T", so a resumed run
 * adds the next term to the sum it saved. The estimators size each formula as its series at p swap
 * words plus the digit output.
 */
#include "constants/evaluated_swap.h"

#include <algorithm>

#include "radix/digit_output_swap.h"
#include "platform/console/console.h"
#include "platform/console/log_file.h"
#include "series/p2b3_swap.h"
#include "series/swap_steps.h"

namespace tarnex {

// The term is reset inside the labelled step, so its storage is released before the next term is
// evaluated.
kzp::SwapFloatO add_term(const kzp::SwapRunContext& ctx, const kzp::SwapFloat& sum, kzp::SwapFloatO& term, u64_t p) {
  kzp::SwapFloatO out;
  kzp::with_label(ctx.status, "Adding: ", 'W', [&] {
    out = kzp::SwapFloatO::add(ctx.swap_mul_context(), "kqr_Sum.sf", sum, term, (upL_t)p);
    term = kzp::SwapFloatO();
    if (ctx.status != nullptr) ctx.status->clear();
  });
  return out;
}

void estimate_evaluated_S(const BSS_P2B3_Type0<u64_t>& series, const DigitCounts& counts, u64_t tasks, u64_t budget,
                          u64_t min_io, u64_t& memory, u64_t& disk) {
  const u64_t p = swap_precision(counts.precision);
  // Output is folded in after the series, with 8p + 800 bytes held for the result of p words.
  estimate_series_S(series, p, budget, min_io, tasks, memory, disk);
  add_swap_output_need(memory, disk, counts, tasks, min_io, 8 * p + 800);
}

EvaluatedSeries_S::EvaluatedSeries_S(std::unique_ptr<BSS_P2B3_Type0<u64_t>> s, u64_t a_, u64_t b_, s64_t c_,
                                     std::string name_, std::string long_name_, const DigitCounts& counts, u64_t tasks_,
                                     u64_t budget_, u64_t min_io_)
    : ConstantFormula_S(counts, tasks_, budget_, min_io_),
      series(std::move(s)),
      a(a_),
      b(b_),
      c(c_),
      name(std::move(name_)),
      long_name(std::move(long_name_)) {
  estimate_evaluated_S(*series, counts, tasks, budget, min_io, memory_bytes, disk_bytes);
}

kzp::SwapFloatO EvaluatedSeries_S::compute(const kzp::SwapRunContext& ctx) {
  // The in-memory constructor values a, b and c pass through unchanged, and the result has p swap
  // words.
  return S_Evaluate(*series, ctx, swap_precision(counts.precision), a, b, c);
}

SeriesSum_S::SeriesSum_S(const char* label, std::vector<Term> t, std::string name_, std::string long_name_,
                         const DigitCounts& counts, u64_t tasks_, u64_t budget_, u64_t min_io_)
    : ConstantFormula_S(counts, tasks_, budget_, min_io_),
      frame_label(label),
      terms(std::move(t)),
      name(std::move(name_)),
      long_name(std::move(long_name_)) {
  // The first term has the most terms and the largest plan; beside every
  // term the running sum.
  for (const Term& term : terms) {
    u64_t m = 0, d = 0;
    estimate_evaluated_S(*term.series, counts, tasks, budget, min_io, m, d);
    memory_bytes = std::max(memory_bytes, m);
    // Disk adds 16 (p + 8) bytes for the running sum beside each term's own files. For p = 1000
    // that is 16128 bytes.
    disk_bytes = std::max(disk_bytes, d + 16 * (swap_precision(counts.precision) + 8));
  }
}

kzp::SwapFloatO SeriesSum_S::compute(const kzp::SwapRunContext& ctx) {
  const u64_t p = swap_precision(counts.precision);
  // There is one step per term after the first, so step 0 covers the first term alone. Three terms
  // give steps 0 to 2.
  SwapFrame frame(ctx, frame_label, terms.size() - 1);
  const u64_t step = frame.step();
  kzp::SwapFloatO acc;
  for (u64_t i = 0; i < terms.size(); i++) {
    // A run resumed at step k skips terms 0 to k - 1, because their sum comes back from the
    // frame's "T" at step k.
    if (i < step) continue;
    kzp::SwapFloatO* saved = nullptr;
    // The first term has no sum before it, so it becomes acc as it is, without an addition.
    if (i > 0) {
      frame.start(i);
      saved = frame.save("T", 0, acc);
      frame.commit();
      kzp::Console::newline();
    }
    const Term& t = terms[i];
    kzp::LogFile::log(ctx.log, t.text);
    kzp::Console::print(t.text);
    kzp::Console::println(":");
    kzp::SwapFloatO term = S_Evaluate(*t.series, ctx, p, 1, t.b, t.c);
    acc = saved == nullptr ? std::move(term) : add_term(ctx, *saved, term, p);
  }
  return acc;
}

}  // namespace tarnex
