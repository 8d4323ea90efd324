#include "constants/log_machin.h"

#include <algorithm>

#include "constants/arccoth.h"
#include "numbers/newton.h"
#include "series/plan.h"

namespace tarnex {

Log_Machin_B::Log_Machin_B(std::string name_, std::string long_name_, const TermList* formula_,
                           const DigitCounts& counts, u64_t tasks_)
    : ConstantFormula_B(counts, tasks_), name(std::move(name_)), long_name(std::move(long_name_)), formula(formula_) {
  // The first (smallest) argument has the most terms and the largest plan.
  const u64_t W = counts.precision;
  const u64_t wb = sizeof(wtype);
  const Series_ArcCoth<wtype> series(formula->slot[0].key);
  const PSRPlan plan = make_PSR_plan(series, W, 1.0);
  u64_t s0 = 0, s1 = 0, s2 = 0;
  series.MemoryRequirements(s0, s1, s2, plan, 0, (upL_t)tasks_);
  // A term's series beside the running sum, then its division beside the sum,
  // the term's quotient and the addition's block.
  const u64_t M1 = s0 + 2 * wb * s1 + 4 * wb * s2 + 800 + wb * W;
  const u64_t M2 = 2 * wb * (s1 + s2) + 800 + wb * W + formula_mul_memory(W + 109, tasks_) +
                   wb * kzp::BigFloatR_div_P_psize((upL_t)(W + 100)) + 2 * wb * (W + 4);
  memory_bytes = std::max(M1, M2);
  add_digit_output_need(memory_bytes, counts, tasks_);
}

BigFloat<wtype>& Log_Machin_B::compute_value(BigFloat<wtype>& out, const RunContext& ctx) {
  const u64_t p = counts.precision;
  const u64_t x0 = formula->slot[0].key;
  const s64_t c0 = formula->slot[0].value;
  announce_arccoth_term(ctx, c0, x0);
  Series_ArcCoth<wtype>(x0).B_Evaluate(out, ctx, p, 1, x0, c0);
  for (u64_t i = 1; i < formula->count; i++) ArcCoth_sum_B(ctx, p, out, formula->slot[i].key, formula->slot[i].value);
  return out;
}

}  // namespace tarnex
