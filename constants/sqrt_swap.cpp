// Sqrt(n) and the golden ratio in swap mode:
//   sqrt(n) = n * (1 / sqrt(n))
//   phi     = (5 * (1 / sqrt 5)) / 2 + 1/2
// The halving moves the float one word down and multiplies it by 2^63.
#include <algorithm>

#include "constants/sqrt.h"
#include "multiply/registry.h"
#include "numbers/swap_newton.h"
#include "platform/console/console.h"
#include "platform/console/log_file.h"
#include "radix/digit_output_swap.h"

namespace tarnex {

Sqrt_S::Sqrt_S(u64_t n_, const DigitCounts& counts, u64_t tasks_, u64_t budget_, u64_t min_io_)
    : ConstantFormula_S(counts, tasks_, budget_, min_io_), n(n_) {
  const u64_t p = swap_precision(counts.precision);
  u64_t D = 0, M = 0;
  // D and M are the swap multiply's disk and memory needs for the size p + 100 rounded down to an
  // even count.
  kzp::kzp_mul_memory_S(kzp::swap64_registry(), D, M, (p + 100) & ~u64_t(1), (upL_t)min_io_, (upL_t)tasks_, false);
  memory_bytes = std::max(budget_, M);
  // The disk need never falls below 8p + 800, the same floor handed to add_swap_output_need.
  disk_bytes = std::max(D + 16 * p + 1632, 8 * p + 800);
  add_swap_output_need(memory_bytes, disk_bytes, counts, tasks, min_io, 8 * p + 800);
}

kzp::SwapFloatO Sqrt_S::scaled_invsqrt(const kzp::SwapRunContext& ctx, u64_t x) const {
  const upL_t p = (upL_t)swap_precision(counts.precision);
  const kzp::SwapMulContext mc = ctx.swap_mul_context();
  kzp::StatusScope scope(ctx.status);
  scope.restart();
  kzp::Console::println("InvSqrt...");
  kzp::LogFile::log(ctx.log, "InvSqrt");
  kzp::SwapFloatO out;
  {
    // The inner scope closes the "Iterating" status before "Multiplying" is pushed.
    kzp::StatusScope s(ctx.status);
    s.push("Iterating: ", 'W', 1);
    out = kzp::SwapFloatO_invsqrt_uW_S(mc, "kqr_invsqrt.sf", x, p);
  }
  kzp::LogFile::log(ctx.log, "Multiplying");
  kzp::StatusScope s(ctx.status);
  s.push("Multiplying: ", 'W', 1);
  // Multiplying by the word x turns 1/sqrt(x) into sqrt(x).
  out.mul_uW(mc, x);
  return out;
}

kzp::SwapFloatO Sqrt_S::compute(const kzp::SwapRunContext& ctx) {
  // GoldenRatio_S passes n = 0 but replaces compute, so its 0 never reaches this call.
  kzp::SwapFloatO out = scaled_invsqrt(ctx, n);
  kzp::StatusScope(ctx.status).print_time('T');
  return out;
}

kzp::SwapFloatO GoldenRatio_S::compute(const kzp::SwapRunContext& ctx) {
  kzp::SwapFloatO out = scaled_invsqrt(ctx, 5);
  const kzp::SwapMulContext mc = ctx.swap_mul_context();
  kzp::LogFile::log(ctx.log, "Shifting");
  {
    kzp::StatusScope s(ctx.status);
    s.push("Shifting: ", 'W', 1);
    // exp -= 1 divides by 2^64 and the multiply by 2^63 makes it a net halving; add_ip then adds
    // 2^63 at word -1, which is 1/2. Traced: sqrt 5 ≈ 2.236 halves to 1.118, plus 0.5 gives 1.618.
    constexpr u64_t half = u64_t(1) << 63;
    out.exp -= 1;
    out.mul_uW(mc, half);
    out.add_ip(mc, half, -1);
  }
  kzp::StatusScope(ctx.status).print_time('T');
  return out;
}

}  // namespace tarnex
