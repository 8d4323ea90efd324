// e in swap mode. The whole sum is one two-integer range [1, N): computed in
// memory when it fits, else split where ln x! reaches the mean of its ends,
// each level's halves checkpointed (frame "Series_e_Taylor::S_BSR()"):
//
//   step 1  lower half "P0" "Q0"
//   step 2  lower half again, higher half "P1" "Q1"; then
//           P = P0 Q1 -+ P1, Q = Q0 Q1, exact
//
// Frame "e_Taylor_S::compute()": step 0 the sum; step 1 "SeriesP",
// "SeriesQ" saved, then P / Q + 2 (exp(1)) or Q / P (exp(-1)).
#include <algorithm>
#include <cmath>

#include "constants/e.h"
#include "multiply/registry.h"
#include "numbers/swap_float_mul.h"
#include "numbers/swap_newton.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/console/log_file.h"
#include "radix/digit_output_swap.h"
#include "series/modular_check.h"
#include "series/swap_steps.h"
#include "series/views.h"

namespace tarnex {

namespace {

// Words of the integers of [a, b): ln(b! / a!) nats, and a little room.
u64_t range_words(u64_t a, u64_t b) { return size_words<u64_t>(lnfact((double)b) - lnfact((double)a)) + 16; }

u64_t split_point(u64_t a, u64_t b) {
  const double target = (lnfact((double)a) + lnfact((double)b)) / 2;
  u64_t lo = a, hi = b;
  while (hi - lo > 1) {
    const u64_t mid = lo + (hi - lo) / 2;
    if (lnfact((double)mid) >= target)
      hi = mid;
    else
      lo = mid;
  }
  return inner_split(hi, a, b);
}

// [a, b) in memory when it fits; false when it can still be split.
bool S_BSR_End(const Series_e_Taylor<u64_t>& series, const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, u64_t a,
               u64_t b) {
  u64_t words = 0, bytes = 0;
  const u64_t e = range_words(a, b);
  Series_e_Taylor<u64_t>::BSR_memory(words, bytes, e, 1, ctx.tasks);
  const u64_t M = round64(bytes), Bt = round64(8 * words);
  if (M + 3 * Bt > ctx.scratch_bytes) {
    if (e >= 10 && b - a >= 2) return false;
    fatal_error("Series_e_Taylor::S_BSR_End(): Insufficient Allocated Space");
  }
  char* base = static_cast<char*>(ctx.scratch);
  const MulContext mc = ctx.mul_context(base, (upL_t)M);
  auto buffer = [&](int k) { return reinterpret_cast<u64_t*>(base + M + k * Bt); };
  ExactFloat<u64_t> Pe(buffer(0), (upL_t)words), Qe(buffer(1), (upL_t)words), Xe(buffer(2), (upL_t)words);
  StatusScope scope(ctx.status);
  scope.push(":", 'G', 1);
  const ExactFloat<u64_t>* numbers[] = {&Pe, &Qe};
  evaluate_checked<u64_t>(
      [&] {
        Pe = whole_buffer(Pe), Qe = whole_buffer(Qe);
        series.B_BSR(mc, ctx.status, Pe, Qe, Xe, a, b, (upL_t)words, 1);
      },
      ctx.log, a, b, numbers, 2, ctx.framework);
  P = store_swap(ctx, std::string(), Pe.T, Pe.L, Pe.exp, 1);
  Q = store_swap(ctx, std::string(), Qe.T, Qe.L, Qe.exp, 1);
  return true;
}

void S_BSR(const Series_e_Taylor<u64_t>& series, const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, int depth,
           u64_t a, u64_t b) {
  if (S_BSR_End(series, ctx, P, Q, a, b)) return;
  const u64_t m = split_point(a, b);
  swap_split_steps(
      ctx, "Series_e_Taylor::S_BSR()", depth, a, m, b, "PQ", {&P, &Q},
      [&](u64_t from, u64_t to, int d) { S_BSR(series, ctx, P, Q, d, from, to); },
      [&](const auto& x0, const auto& x1) {
        SwapFloatO &P0 = *x0[0], &Q0 = *x0[1], &P1 = *x1[0], &Q1 = *x1[1];
        const SwapMulContext mc = ctx.swap_mul_context();
        StatusScope scope(ctx.status);
        scope.push("- ", 'G', 1);
        scope.push_count(words_to_digits<u64_t>(P0.L), 'Y', 1);
        scope.push(" ", 'G', 1);
        SwapFloatO T;
        // P0 Q1 and Q0 Q1 share Q1's transform.
        SwapFloatO_mul2_S(mc, "0C-", T, "kqr_P0Q1.sf", P0.L + Q1.L, Q, std::string(), Q0.L + Q1.L, P0, Q1, Q0);
        StatusScope add(ctx.status);
        add.push("2A - ", 'T', 1);
        const bool negative = series.alternating && ((m - a) & 1) != 0;
        P = negative ? SwapFloatO::sub(mc, std::string(), T, P1, 0) : SwapFloatO::add(mc, std::string(), T, P1, 0);
      });
}

}  // namespace

e_Taylor_S::e_Taylor_S(bool alternating_, const DigitCounts& counts, u64_t tasks_, u64_t budget_, u64_t min_io_)
    : ConstantFormula_S(counts, tasks_, budget_, min_io_), alternating(alternating_ ? 1 : 0) {
  const u64_t p = swap_precision(counts.precision);
  const Series_e_Taylor<u64_t> series(alternating != 0);
  const u64_t N = series.TermsForPrecision(p);
  const u64_t w = range_words(1, N);
  u64_t D1 = 0, R1 = 0, D2 = 0, R2 = 0;
  kzp::kzp_mul_memory_S(kzp::swap64_registry(), D1, R1, w + 64, (upL_t)min_io_, (upL_t)tasks_, false);
  kzp::kzp_mul_memory_S(kzp::swap64_registry(), D2, R2, (p + 100) & ~u64_t(1), (upL_t)min_io_, (upL_t)tasks_, false);
  // The smallest range that may not be split further.
  u64_t words = 0, bytes = 0;
  Series_e_Taylor<u64_t>::BSR_memory(words, bytes, 64, 1, (upL_t)tasks_);
  memory_bytes = std::max({budget_, R1, R2, round64(bytes) + 3 * round64(8 * words)});
  disk_bytes = std::max(D1 + 48 * w + 4096, D2 + 48 * p + 4096);
  add_swap_output_need(memory_bytes, disk_bytes, counts, tasks, min_io, 8 * p + 800);
}

kzp::SwapFloatO e_Taylor_S::compute(const kzp::SwapRunContext& ctx) {
  const u64_t p = swap_precision(counts.precision);
  const Series_e_Taylor<u64_t> series(alternating != 0);
  const char* label = "e_Taylor_S::compute()";
  SwapFrame frame(ctx, label, 1);
  const u64_t step = frame.step();
  SwapFloatO P, Q;
  if (step == 0) {
    Console::print("Summing Series...  ");
    LogFile::log(ctx.log, "Summing Series");
    StatusScope scope(ctx.status);
    scope.restart();
    const u64_t N = series.TermsForPrecision(p);
    Console::print_commas(N);
    Console::println(" terms");
    {
      StatusScope s(ctx.status);
      s.push("Summing: ", 'W', 1);
      S_BSR(series, ctx, P, Q, 0, 1, N);
    }
    scope.print_time('T');
  }
  frame.start(1);
  SwapFloatO* Ps = frame.save("SeriesP", 0, P);
  SwapFloatO* Qs = frame.save("SeriesQ", 0, Q);
  frame.commit();
  Console::println("Division...");
  LogFile::log(ctx.log, "Division");
  const SwapMulContext mc = ctx.swap_mul_context();
  StatusScope scope(ctx.status);
  scope.restart();
  scope.push("Iterating: ", 'W', 1);
  SwapFloatO out = alternating ? SwapFloatO_div_S(mc, "kqr_Series.sf", *Qs, *Ps, (upL_t)p)
                               : SwapFloatO_div_S(mc, "kqr_Series.sf", *Ps, *Qs, (upL_t)p);
  scope.print_time('T');
  if (!alternating) out.add_ip(mc, 2, 0);
  return out;
}

}  // namespace tarnex
