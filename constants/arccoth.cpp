/*
 * Evaluates ArcCoth(x) through the shared binary-splitting series type, with a cost model of
 * ln(x^2) nats per term. The series' leaves go to ArcCoth_BSR_End. ArcCoth_Taylor_B computes the
 * constant alone and sizes its memory at construction by evaluating the memory need of a temporary
 * series. ArcCoth_sum_B evaluates c ArcCoth(x) into a separate term, adds it to the accumulator in
 * a scratch block, and copies the sum back, so the accumulator keeps its own buffer.
 */
#include "constants/arccoth.h"

#include <algorithm>
#include <cmath>

#include "constants/formula_constants.h"
#include "constants/series_leaves.h"
#include "platform/console/console.h"
#include "platform/console/log_file.h"

namespace tarnex {

namespace {

template <typename W>
SeriesModel arccoth_model(double g) {
  SeriesModel m;
  m.nats_per_term = g;
  m.words_per_term = g * WordConstants<W>::get().words_per_nat;
  m.linear = g + ln_2;
  m.factorial = 1.0;
  return m;
}

// x*x is formed in 64 bits, which holds for x up to 2^32 - 1; for example x = 10 gives ln 100,
// about 4.6 nats (two decimal digits) per term.
double ln_square(u64_t x) { return std::log((double)(x * x)); }

}  // namespace

template <typename W>
Series_ArcCoth<W>::Series_ArcCoth(u64_t x)
    : BSS_P2B3_Type0<W>(false, 15, 16, arccoth_model<W>(ln_square(x)), arccoth_model<W>(ln_square(x))),
      x2(x * x),
      g(ln_square(x)) {}

template <typename W>
void Series_ArcCoth<W>::BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>&, BasicInt<W>&, u64_t a,
                                u64_t b) const {
  ArcCoth_BSR_End<W>(P, Q, R, x2, a, b);
}

template class Series_ArcCoth<kzp::u32_t>;
template class Series_ArcCoth<kzp::u64_t>;

ArcCoth_Taylor_B::ArcCoth_Taylor_B(u64_t x_, const DigitCounts& counts, u64_t tasks_)
    : ConstantFormula_B(counts, tasks_), x(x_) {
  memory_bytes = Series_ArcCoth<wtype>(x).B_Evaluate_memory(counts.precision, (upL_t)tasks_);
  add_digit_output_need(memory_bytes, counts, tasks_);
}

BigFloat<wtype>& ArcCoth_Taylor_B::compute_value(BigFloat<wtype>& out, const RunContext& ctx) {
  return Series_ArcCoth<wtype>(x).B_Evaluate(out, ctx, counts.precision, 1, x, 1);
}

void announce_arccoth_term(const RunContext& ctx, s64_t c, u64_t x) {
  const std::string label = std::to_string(c) + " ArcCoth( " + std::to_string(x) + " )";
  kzp::LogFile::log(ctx.log, label);
  kzp::Console::print(label);
  kzp::Console::println(":");
}

void ArcCoth_sum_B(const RunContext& ctx, u64_t n, BigFloat<wtype>& acc, u64_t x, s64_t c) {
  using W = wtype;
  kzp::Console::newline();
  announce_arccoth_term(ctx, c, x);
  BigFloat<W> term;
  Series_ArcCoth<W>(x).B_Evaluate(term, ctx, n, 1, x, c);
  kzp::OwnedBuffer term_words(term.base);
  // The sum needs n + 2 words, the same capacity the accumulator must have.
  kzp::OwnedBuffer sum_block = working_block(ctx, (n + 2) * sizeof(W));
  BigFloat<W> sum(words_of<W>(sum_block), (upL_t)(n + 2));
  // Passes over all the words: on the run's tasks.
  const kzp::MulContext passes = ctx.mul_context(nullptr, 0);
  sum.set_add(acc, term, (upL_t)n, &passes);
  // A zero sum is not copied: acc is reset in place to zero with positive sign, still on its own
  // buffer.
  if (sum.L == 0) {
    acc.T = acc.base;
    acc.L = 0;
    acc.exp = 0;
    acc.sign = 1;
  } else {
    acc.set_BigFloat(sum, (upL_t)n, &passes);
  }
}

}  // namespace tarnex
