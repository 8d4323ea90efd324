#include "constants/catalan.h"

#include <algorithm>
#include <cstdlib>

#include "constants/series_leaves.h"
#include "numbers/newton.h"
#include "platform/console/console.h"
#include "platform/console/log_file.h"
#include "series/evaluate.h"
#include "series/plan.h"

namespace tarnex {

namespace {

template <typename W>
SeriesModel model(const char* nats_per_term, const char* linear, double factorial) {
  SeriesModel m;
  m.nats_per_term = std::strtod(nats_per_term, nullptr);
  m.words_per_term = m.nats_per_term * WordConstants<W>::get().words_per_nat;
  m.linear = std::strtod(linear, nullptr);
  m.factorial = factorial;
  return m;
}

// Lupas: ln 4 per term, ln 256 linear, 4 ln x!.
template <typename W>
SeriesModel lupas_model() {
  return model<W>("1.386294361119890618834464242916353136151", "5.545177444479562475337856971665412544604", 4.0);
}
// Huvent: ln 64 per term; ln 64 + 2 ln(2 * 4 * 4 * 6 * 6 * 12^4) linear, 18 ln x!.
template <typename W>
SeriesModel huvent_model() {
  return model<W>("4.158883083359671856503392728749059408453", "38.13664596417534743576329921556466490649", 18.0);
}

// The engine hands ranges of fewer terms to the leaf, which removes the
// common factors of its merges (the larger the leaf, the more it removes, but
// its products are basecase ones).
constexpr u64_t LUPAS_LEAF_TERMS = 128;
static_assert(LUPAS_LEAF_TERMS <= LUPAS_REDUCED_TERMS + 1, "the leaf takes ranges of fewer terms");

// Late blocks may grow to four times the precision the terms after them
// still contribute (never beyond the first block).
constexpr double LUPAS_BLOCK_REACH = 4.0;

}  // namespace

template <typename W>
Series_Catalan_Lupas<W>::Series_Catalan_Lupas()
    : BSS_P2B3_Type0<W>(true, 25, LUPAS_LEAF_TERMS, lupas_model<W>(), lupas_model<W>()) {
  // The series grows about 50 times faster than it converges: cut by the
  // precision of the rest alone, its late blocks would be hundreds of merges
  // into the running sums, whose products run on all tasks at once and scale
  // worse than the blocks' own recursions.
  this->block_reach = LUPAS_BLOCK_REACH;
}
template <typename W>
void Series_Catalan_Lupas<W>::BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2,
                                      u64_t a, u64_t b) const {
  Catalan_Lupas_BSR_End<W>(P, Q, R, S1, S2, a, b);
}

template <typename W>
void Series_Catalan_Lupas<W>::reduce_halves(ExactFloat<W>& R1, ExactFloat<W>& Q2, u64_t a, u64_t m, u64_t b) const {
  BasicInt<W> r(R1.T, R1.L), q(Q2.T, Q2.L);
  r.L = R1.L;
  r.hash = R1.hash;
  q.L = Q2.L;
  q.hash = Q2.hash;
  Catalan_Lupas_reduce_halves<W>(r, q, a, m, b);
  R1.L = r.L;
  R1.hash = r.hash;
  Q2.L = q.L;
  Q2.hash = q.hash;
}

template <typename W>
Series_Catalan_Huvent<W>::Series_Catalan_Huvent()
    : BSS_P2B2_BBP<W>(true, 64, 2, huvent_model<W>(), huvent_model<W>()) {}
template <typename W>
void Series_Catalan_Huvent<W>::BSR_End(ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>&, u64_t, u64_t b) const {
  Catalan_Huvent_BSR_End<W>(P, Q, b);
}

template class Series_Catalan_Lupas<kzp::u32_t>;
template class Series_Catalan_Lupas<kzp::u64_t>;
template class Series_Catalan_Huvent<kzp::u32_t>;
template class Series_Catalan_Huvent<kzp::u64_t>;

Catalan_Lupas_B::Catalan_Lupas_B(const DigitCounts& counts, u64_t tasks_) : ConstantFormula_B(counts, tasks_) {
  memory_bytes = Series_Catalan_Lupas<wtype>().B_Evaluate_memory(counts.precision, (upL_t)tasks_);
  add_digit_output_need(memory_bytes, counts, tasks_);
}

BigFloat<wtype>& Catalan_Lupas_B::compute_value(BigFloat<wtype>& out, const RunContext& ctx) {
  return Series_Catalan_Lupas<wtype>().B_Evaluate(out, ctx, counts.precision, 19, 18, 1);
}

Catalan_Huvent_B::Catalan_Huvent_B(const DigitCounts& counts, u64_t tasks_) : ConstantFormula_B(counts, tasks_) {
  const u64_t p = counts.precision;
  const u64_t wb = sizeof(wtype);
  const Series_Catalan_Huvent<wtype> series;
  const PSRPlan plan = make_PSR_plan(series, p, 1.0);
  u64_t scratch = 0, result = 0, temp = 0;
  series.MemoryRequirements(scratch, result, temp, plan, 0, (upL_t)tasks_);
  const u64_t sum = scratch + 2 * wb * result + 4 * wb * temp;
  const u64_t division = formula_mul_memory(p + 109, tasks_) + 2 * wb * (result + temp) +
                         wb * kzp::BigFloatR_div_P_psize((upL_t)(p + 100)) + wb * (p + 103);
  memory_bytes = std::max(sum, division);
  add_digit_output_need(memory_bytes, counts, tasks_);
}

BigFloat<wtype>& Catalan_Huvent_B::compute_value(BigFloat<wtype>& out, const RunContext& ctx) {
  using W = wtype;
  const upL_t p = (upL_t)counts.precision;
  const Series_Catalan_Huvent<W> series;
  kzp::OwnedBuffer pb, qb;
  BigFloat<W> P, Q;
  {
    kzp::StatusScope scope(ctx.status);
    begin_step(ctx, scope, "Summing Series...  ", "Summing Series", "Summing: ", false);
    const PSRPlan plan = make_PSR_plan(series, p, 1.0);
    kzp::Console::print_commas(plan.terms);
    kzp::Console::println(" terms");
    u64_t scratch_bytes = 0, result = 0, temp = 0;
    series.MemoryRequirements(scratch_bytes, result, temp, plan, 0, ctx.tasks);
    kzp::OwnedBuffer w1 = working_block(ctx, 2 * temp * sizeof(W));
    pb = working_block(ctx, result * sizeof(W));
    qb = working_block(ctx, result * sizeof(W));
    kzp::OwnedBuffer w2 = working_block(ctx, 2 * temp * sizeof(W));
    kzp::OwnedBuffer scratch = working_block(ctx, scratch_bytes);
    BigFloat<W> W1(words_of<W>(w1), (upL_t)(2 * temp)), W2(words_of<W>(w2), (upL_t)(2 * temp));
    P = BigFloat<W>(words_of<W>(pb), (upL_t)result);
    Q = BigFloat<W>(words_of<W>(qb), (upL_t)result);
    series.B_PSR(ctx.mul_context(scratch.get(), (upL_t)scratch_bytes), ctx.status, ctx.log, plan, 0, P, Q, W1, W2);
    kzp::LogFile::log(ctx.log, "Finishing Series");
    // (469137217 Q + 1334025 P) / (512265600 Q): the term a = 0 is -469137217 / 1334025.
    W1 = BigFloat<W>(words_of<W>(w1), (upL_t)(2 * temp));
    W2 = BigFloat<W>(words_of<W>(w2), (upL_t)(2 * temp));
    W2.set_mul_uW(P, 1334025);
    W1.set_mul_uW(Q, 469137217);
    Q *= 512265600;
    P = BigFloat<W>(words_of<W>(pb), (upL_t)result);
    P.set_add(W1, W2, p);
    scratch.reset();
    w2.reset();
    w1.reset();
    scope.print_time('T');
  }
  divide_series_B(out, ctx, P, Q, p);
  return out;
}

}  // namespace tarnex
