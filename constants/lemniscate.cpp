/*
 * Sums 8 ArcSinlemn(first) and ±4 ArcSinlemn(second) for Gauss's or Sebah's formula, each series
 * built from its numerator and denominator. The series cost model comes from arcsinlemn_model.
 * Leaf ranges go to ArcSinlemn_BSR_End1 with the stored fourth powers. The constructor sizes
 * memory from the first series' plan, and compute_value runs Lemniscate_sum_B.
 */
#include "constants/lemniscate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "constants/series_leaves.h"
#include "platform/console/console.h"
#include "platform/console/log_file.h"
#include "series/plan.h"

namespace tarnex {

namespace {

double ln_fourth_power(u64_t n) {
  // The numerators in use, from their decimal values.
  if (n == 1) return 0;
  if (n == 2) return 2.772588722239781;
  if (n == 7) return 7.783640596221253;
  return std::log((double)(n * n * n * n));
}

// Each term shrinks by about n^4/d^4 for large k, so a term gains ln(d^4) - ln(n^4) nats; this
// feeds the series plan.
template <typename W>
SeriesModel arcsinlemn_model(u64_t n, u64_t d) {
  SeriesModel m;
  const double ln_d4 = std::log((double)(d * d * d * d));
  m.nats_per_term = ln_d4 - ln_fourth_power(n);
  m.words_per_term = m.nats_per_term * WordConstants<W>::get().words_per_nat;
  m.linear = std::strtod("2.079441541679835928251696364374529704227", nullptr) + ln_d4;
  m.factorial = 2.0;
  return m;
}

}  // namespace

template <typename W>
Series_ArcSinlemn<W>::Series_ArcSinlemn(u64_t n_, u64_t d_)
    : BSS_P2B3_Type0<W>(false, 19, 8, arcsinlemn_model<W>(n_, d_), arcsinlemn_model<W>(n_, d_)),
      n(n_),
      d(d_),
      n4(n_ * n_ * n_ * n_),
      d4(d_ * d_ * d_ * d_) {}

// Passes the precomputed n4 and d4 so single terms do not rebuild the fourth powers.
template <typename W>
void Series_ArcSinlemn<W>::BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2,
                                   u64_t a, u64_t b) const {
  ArcSinlemn_BSR_End1<W>(n4, d4, P, Q, R, S1, S2, a, b);
}

// Explicit instantiations for both word sizes, since the members are defined in this file only.
template class Series_ArcSinlemn<kzp::u32_t>;
template class Series_ArcSinlemn<kzp::u64_t>;

namespace {

void announce(const RunContext& ctx, const char* head, const Series_ArcSinlemn<wtype>& s) {
  const std::string label = head + std::to_string(s.n) + " / " + std::to_string(s.d) + " )";
  kzp::LogFile::log(ctx.log, label);
  kzp::Console::print(label);
  kzp::Console::println(":");
}

}  // namespace

BigFloat<wtype>& Lemniscate_sum_B(BigFloat<wtype>& out, const RunContext& ctx, u64_t p,
                                  const Series_ArcSinlemn<wtype>& first, const Series_ArcSinlemn<wtype>& second,
                                  bool subtract) {
  using W = wtype;
  announce(ctx, "8 * ArcSinlemn( ", first);
  // The multiplier 8n and divisor d carry the leading n/d of ArcSinlemn(n/d) = (n/d)(1 + P/Q).
  first.B_Evaluate(out, ctx, p, 1, first.d, (s64_t)(8 * first.n));
  kzp::Console::newline();
  announce(ctx, subtract ? "-4 * ArcSinlemn( " : "4 * ArcSinlemn( ", second);
  BigFloat<W> term;
  second.B_Evaluate(term, ctx, p, 1, second.d, (s64_t)(4 * second.n));
  kzp::OwnedBuffer term_words(term.base);
  // The sum goes to its own p + 2 word block because out is also an operand; it is copied back
  // afterwards.
  kzp::OwnedBuffer sum_block = working_block(ctx, (p + 2) * sizeof(W));
  BigFloat<W> sum(words_of<W>(sum_block), (upL_t)(p + 2));
  if (subtract)
    sum.set_sub(out, term, (upL_t)p);
  else
    sum.set_add(out, term, (upL_t)p);
  out.set_BigFloat(sum, (upL_t)p);
  return out;
}

Lemniscate_B::Lemniscate_B(bool sebah_, const DigitCounts& counts, u64_t tasks_)
    : ConstantFormula_B(counts, tasks_), sebah(sebah_) {
  // The first series needs the most terms.
  const u64_t w = counts.precision;
  const u64_t wb = sizeof(wtype);
  const Series_ArcSinlemn<wtype> series(sebah ? 2 : 1, sebah ? 3 : 2);
  const PSRPlan plan = make_PSR_plan(series, w, 1.0);
  u64_t M = 0, W1 = 0, W2 = 0;
  series.MemoryRequirements(M, W1, W2, plan, 0, (upL_t)tasks_);
  // The series phase needs M bytes plus its working records.
  const u64_t S = M + 2 * wb * W1 + 4 * wb * W2;
  // The final phase holds the records while the result is formed.
  const u64_t A = formula_mul_memory(w + 109, tasks_) + 2 * wb * (W1 + W2) + wb * (((w + 101) & ~(u64_t)1) + w + 110);
  // Reserves the larger phase plus w words for the result.
  memory_bytes = std::max(S, A) + wb * w;
  add_digit_output_need(memory_bytes, counts, tasks_);
}

BigFloat<wtype>& Lemniscate_B::compute_value(BigFloat<wtype>& out, const RunContext& ctx) {
  const Series_ArcSinlemn<wtype> first(sebah ? 2 : 1, sebah ? 3 : 2);
  const Series_ArcSinlemn<wtype> second(7, sebah ? 137 : 23);
  // Gauss adds the second series and Sebah subtracts it, so the sebah flag doubles as the subtract
  // flag.
  return Lemniscate_sum_B(out, ctx, counts.precision, first, second, sebah);
}

}  // namespace tarnex
