// The in-memory start of a swap summation (see swap_in_memory.h).
#include "series/swap_in_memory.h"

#include <algorithm>

namespace tarnex {

namespace {

// The product scratch of the in-memory start from block i: the series' own
// estimate, and the merges of every block from i on, whose products reach
// the block's words plus the running sums' precision_first words (the
// estimate counts only precision_end, enough only when the start is block 0).
u64_t start_scratch(const BinarySplittingSeries<u64_t>& series, const PSRPlan& plan, upL_t i, upL_t tasks, u64_t Ms) {
  const u64_t X = series.level_pad;
  for (upL_t k = i; k < plan.blocks.size(); k++) {
    const PSRBlock& b = plan.blocks[k];
    Ms = std::max(Ms, series_mul_memory<u64_t>(2 * ((b.block_words + b.precision_first) / 2 + X) + 8, tasks));
  }
  return round64(Ms);
}

}  // namespace

u64_t S_PSR_block_need(const BinarySplittingSeries<u64_t>& series, const PSRPlan& plan, upL_t i, upL_t tasks) {
  u64_t Ms = 0, Lb = 0, Lc = 0;
  series.MemoryRequirements(Ms, Lb, Lc, plan, i, tasks);
  return start_scratch(series, plan, i, tasks, Ms) + 2 * round64(8 * Lb) + 2 * round64(16 * Lc);
}

PSRStart psr_start_layout(const BinarySplittingSeries<u64_t>& series, const SwapRunContext& ctx, const char* name,
                          const PSRPlan& plan, upL_t v) {
  const upL_t N = plan.blocks.size();
  upL_t i = N;
  while (i > v && S_PSR_block_need(series, plan, i - 1, ctx.tasks) <= ctx.scratch_bytes) i--;
  if (i == N) fatal_error(std::string(name) + "::S_PSR_Start(): Working memory is too small.");

  u64_t Ms = 0, Lb = 0, Lc = 0;
  series.MemoryRequirements(Ms, Lb, Lc, plan, i, ctx.tasks);
  Ms = start_scratch(series, plan, i, ctx.tasks, Ms);
  char* at = static_cast<char*>(ctx.scratch);
  PSRStart s{i, ctx.mul_context(at, (upL_t)Ms), {}, {}, {}, {}};
  at += Ms;
  auto take = [&](u64_t words) {
    BigFloat<u64_t> x(reinterpret_cast<u64_t*>(at), (upL_t)words);
    at += round64(8 * words);
    return x;
  };
  s.A = take(2 * Lc);
  s.P = take(Lb);
  s.Q = take(Lb);
  s.B = take(2 * Lc);
  return s;
}

}  // namespace tarnex
