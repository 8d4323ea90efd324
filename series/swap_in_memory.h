// The parts of a swap summation computed in memory, the same for the series
// of two numbers a range (bbp_swap.h) and of three (p2b3_swap.h): the start,
// as many trailing blocks of the plan as the working memory holds, and the
// end of the splitting, a range that fits. Every part a multiple of 64 bytes:
//
//   start from block i:  | product scratch | A (2 temp) | P (result) | Q (result) | B (2 temp) |
//   range of K numbers:  | product scratch M' | number 0 (Bt) | ... | number K-1 (Bt) | temporary (Bt) |
//
// name is the engine's name in the texts of a run that cannot go on
// ("BSS_P2B3_Type0::S_PSR_Start(): Working memory is too small.").
#pragma once
#include <cstddef>
#include <string>
#include "numbers/records.h"
#include "numbers/swap_float.h"
#include "numbers/swap_run_context.h"
#include "platform/errors.h"
#include "platform/console/status_line.h"
#include "series/modular_check.h"
#include "series/plan.h"
#include "series/series.h"
#include "series/swap_steps.h"
#include "series/views.h"

namespace tarnex {

// The bytes of working memory the in-memory start of a plan needs when it
// begins at block i.
u64_t S_PSR_block_need(const BinarySplittingSeries<u64_t>& series, const PSRPlan& plan, upL_t i, upL_t tasks);

// The in-memory start from the first block that fits: its product context and
// the buffers that B_PSR takes (the running sums P and Q, the temporaries A
// and B), laid out over the working memory.
struct PSRStart {
  upL_t first;
  MulContext mc;
  BigFloat<u64_t> A, P, Q, B;
};
PSRStart psr_start_layout(const BinarySplittingSeries<u64_t>& series, const SwapRunContext& ctx, const char* name,
                          const PSRPlan& plan, upL_t first_block);

// Sums as many trailing blocks (not before first_block) as the working memory
// holds, by the series' B_PSR, into "kqf_Pstart.sf" and "kqf_Qstart.sf";
// returns the first block summed.
template <class Series>
upL_t S_PSR_Start(const Series& series, const SwapRunContext& ctx, const char* name, const PSRPlan& plan,
                  upL_t first_block, SwapFloatO& P, SwapFloatO& Q) {
  PSRStart s = psr_start_layout(series, ctx, name, plan, first_block);
  series.B_PSR(s.mc, ctx.status, ctx.log, plan, s.first, s.P, s.Q, s.A, s.B);
  P = store_swap(ctx, "kqf_Pstart.sf", s.P.T, s.P.L, s.P.exp, s.P.sign);
  Q = store_swap(ctx, "kqf_Qstart.sf", s.Q.T, s.Q.L, s.Q.exp, s.Q.sign);
  return s.first;
}

// [a, b) in memory when it fits, checked by its residues: compute(mc, x, t)
// makes its K exact numbers in x[0 .. K-1] (x[K] a temporary, every x of t
// words), which go to out in that order. False when it does not fit and can
// still be split. A single term, or a range of fewer than 10 words, that does
// not fit ends the run: it would be split into itself for ever. The fit test
// counts four buffer widths for any K (with two numbers one stays spare).
template <std::size_t K, class Compute>
bool S_BSR_End(const BinarySplittingSeries<u64_t>& series, const SwapRunContext& ctx, const char* name,
               SwapFloatO* const (&out)[K], u64_t a, u64_t b, Compute&& compute) {
  static_assert(K + 1 <= 4, "a range lays out at most four buffers");
  const u64_t e = series.range_words(a, b);
  const BlockWorkspace ws = block_workspace<u64_t>(e, series.level_pad, ctx.tasks, ctx.tasks >= 2);
  const u64_t M = round64(ws.scratch_bytes), Bt = round64(8 * ws.words);
  if (M + 4 * Bt > ctx.scratch_bytes) {
    if (e >= 10 && b - a >= 2) return false;
    fatal_error(std::string(name) + "::S_BSR_End(): Insufficient Allocated Space");
  }
  char* base = static_cast<char*>(ctx.scratch);
  const MulContext mc = ctx.mul_context(base, (upL_t)M);
  const upL_t t = (upL_t)ws.words;
  ExactFloat<u64_t> x[K + 1];
  const ExactFloat<u64_t>* numbers[K];
  for (std::size_t k = 0; k <= K; k++) x[k] = ExactFloat<u64_t>(reinterpret_cast<u64_t*>(base + M + k * Bt), t);
  for (std::size_t k = 0; k < K; k++) numbers[k] = &x[k];
  StatusScope scope(ctx.status);
  scope.push(":", 'G', 1);
  evaluate_checked<u64_t>(
      [&] {
        for (ExactFloat<u64_t>& v : x) v = whole_buffer(v);
        compute(mc, x, t);
      },
      ctx.log, a, b, numbers, K, ctx.framework);
  for (std::size_t k = 0; k < K; k++) *out[k] = store_swap(ctx, std::string(), x[k].T, x[k].L, x[k].exp, 1);
  return true;
}

}  // namespace tarnex
