#include "constants/evaluated_swap.h"

#include <algorithm>

#include "radix/digit_output_swap.h"
#include "series/p2b3_swap.h"

namespace tarnex {

void estimate_evaluated_S(const BSS_P2B3_Type0<u64_t>& series, const DigitCounts& counts, u64_t tasks, u64_t budget,
                          u64_t min_io, u64_t& memory, u64_t& disk) {
  const u64_t p = swap_precision(counts.precision);
  estimate_series_S(series, p, budget, min_io, tasks, memory, disk);
  memory = std::max(memory, kzp::swap_output_memory(p + 4, counts.decimal, counts.hex, (upL_t)tasks));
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
  return S_Evaluate(*series, ctx, swap_precision(counts.precision), a, b, c);
}

}  // namespace tarnex
