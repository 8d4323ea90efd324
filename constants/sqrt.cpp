#include "constants/sqrt.h"

#include "numbers/newton.h"
#include "platform/console/log_file.h"
#include "platform/console/status_line.h"

namespace tarnex {

Sqrt_B::Sqrt_B(u64_t n, const DigitCounts& counts, u64_t tasks) : ConstantFormula_B(counts, tasks), n(n) {
  const u64_t p = counts.precision;
  // The inverse square root's products and the result with its work area.
  memory_bytes = formula_mul_memory(p + 108, tasks) + 16 * p + 1688;
  add_digit_output_need(memory_bytes, counts, tasks);
}

void Sqrt_B::scaled_invsqrt(BigFloat<wtype>& out, const RunContext& ctx, wtype x) const {
  const upL_t p = (upL_t)counts.precision;
  const u64_t scratch_bytes = formula_mul_memory(p + 8, tasks);
  // The result's block stays with the caller; the others go with the step.
  wtype* words = static_cast<wtype*>(kzp::aligned_malloc(ctx.allocator, (p + 4) * sizeof(wtype), 64));
  out = BigFloat<wtype>(words, p + 4);
  kzp::OwnedBuffer scratch = working_block(ctx, scratch_bytes);
  kzp::OwnedBuffer work = working_block(ctx, (p + 7) * sizeof(wtype));

  kzp::StatusScope scope(ctx.status);
  scope.restart();
  begin_step(ctx, scope, "InvSqrt...", "InvSqrt", "Iterating: ");
  const kzp::MulContext mc = ctx.mul_context(scratch.get(), (upL_t)scratch_bytes);
  kzp::BigFloatR_invsqrt_uW_P(mc, out, x, p, words_of<wtype>(work), p + 7, ctx.status);
  out *= x;
}

BigFloat<wtype>& Sqrt_B::compute_value(BigFloat<wtype>& out, const RunContext& ctx) {
  scaled_invsqrt(out, ctx, (wtype)n);
  kzp::StatusScope(ctx.status).print_time('T');
  return out;
}

BigFloat<wtype>& GoldenRatio_B::compute_value(BigFloat<wtype>& out, const RunContext& ctx) {
  scaled_invsqrt(out, ctx, 5);
  // Halve (one word down, times 2^(W-1)) and add one half.
  kzp::LogFile::log(ctx.log, "Shifting");
  constexpr wtype half = (wtype)1 << (8 * sizeof(wtype) - 1);
  out.exp -= 1;
  out *= half;
  out.add_ip(half, -1);
  kzp::StatusScope(ctx.status).print_time('T');
  return out;
}

}  // namespace tarnex
