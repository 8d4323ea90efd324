/*
 * Builds the Chudnovsky and Ramanujan binary-splitting series for both word sizes, the four
 * PiFormula records that pair a series with its finishing constants, and the in-memory Pi
 * computation that runs from a record. Each record points at a function-local series object, so
 * the normal and reduced-memory records of a formula share one series. Pi_Series_B sizes its
 * memory in the constructor from the same plan that compute_value later uses. compute_value sums
 * the series, forms A Q -+ P and the scaled Q, divides, takes 1 / sqrt(s) and multiplies the two.
 * Blocks are taken just before each phase and released after it, so the estimate is the largest
 * phase, not the sum of all phases.
 */
#include "constants/pi.h"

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

// Both models of a Pi series: x nats per term (its words at this word size),
// the linear size coefficient, and 3 ln x! for the cubes of the denominators.
template <typename W>
SeriesModel pi_model(const char* nats_per_term, const char* linear) {
  // strtod parses the decimal texts, and words_per_term rescales the same nats by the word size's
  // words per nat, so one text serves both the 32-bit and the 64-bit instantiations.
  SeriesModel m;
  m.nats_per_term = std::strtod(nats_per_term, nullptr);
  m.words_per_term = m.nats_per_term * WordConstants<W>::get().words_per_nat;
  m.linear = std::strtod(linear, nullptr);
  m.factorial = 3.0;
  return m;
}

// ln(640320^3 / 1728) and ln(640320^3 / 24).
template <typename W>
SeriesModel chudnovsky_model() {
  return pi_model<W>("32.65445004176851599077913804969300490729", "36.93111616078457130182132488791258602081");
}
// ln 96059301 and ln(396^4 / 8).
template <typename W>
SeriesModel ramanujan_model() {
  return pi_model<W>("18.38047627747241588639166145022043732094", "21.84621530333808625449589681453160567684");
}

}  // namespace

// The first argument is true here and false for Ramanujan, as in each leaf's p2b3_leaf_split call
// and in each record's alternating field; one model fills both model slots.
template <typename W>
Series_Pi_Chudnovsky<W>::Series_Pi_Chudnovsky()
    : BSS_P2B3_Type0<W>(true, 23, 8, chudnovsky_model<W>(), chudnovsky_model<W>()) {}
template <typename W>
void Series_Pi_Chudnovsky<W>::BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2,
                                      u64_t a, u64_t b) const {
  Pi_Chudnovsky_BSR_End<W>(P, Q, R, S1, S2, a, b);
}

template <typename W>
Series_Pi_Ramanujan<W>::Series_Pi_Ramanujan()
    : BSS_P2B3_Type0<W>(false, 23, 12, ramanujan_model<W>(), ramanujan_model<W>()) {}
template <typename W>
void Series_Pi_Ramanujan<W>::BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2,
                                     u64_t a, u64_t b) const {
  Pi_Ramanujan_BSR_End<W>(P, Q, R, S1, S2, a, b);
}

template class Series_Pi_Chudnovsky<kzp::u32_t>;
template class Series_Pi_Chudnovsky<kzp::u64_t>;
template class Series_Pi_Ramanujan<kzp::u32_t>;
template class Series_Pi_Ramanujan<kzp::u64_t>;

namespace {
// Built on the first call and then shared by every record that points at it, so the normal and
// reduced Chudnovsky records sum the same series object.
const Series_Pi_Chudnovsky<wtype>& chudnovsky_series() {
  static const Series_Pi_Chudnovsky<wtype> s;
  return s;
}
const Series_Pi_Ramanujan<wtype>& ramanujan_series() {
  static const Series_Pi_Ramanujan<wtype> s;
  return s;
}
}  // namespace

const PiFormula& Pi_Chudnovsky_formula() {
  // 4270934400 = 426880 x 10005, so multiplier / sqrt(s) = 426880 sqrt(10005). Both A and the
  // multiplier are below 2^32 = 4294967296, so the word casts in compute_value keep them whole at
  // either word size.
  static const PiFormula f{&chudnovsky_series(), 1, 13591409, 4270934400ull, 10005, 0};
  return f;
}
const PiFormula& Pi_Chudnovsky_reduced_formula() {
  // Differs from the record above only in reduced_memory, which sets the plan factor to 0.5 and
  // selects the residue-route final product.
  static const PiFormula f{&chudnovsky_series(), 1, 13591409, 4270934400ull, 10005, 1};
  return f;
}
const PiFormula& Pi_Ramanujan_formula() {
  static const PiFormula f{&ramanujan_series(), 0, 1103, 9801, 8, 0};
  return f;
}
const PiFormula& Pi_Ramanujan_reduced_formula() {
  static const PiFormula f{&ramanujan_series(), 0, 1103, 9801, 8, 1};
  return f;
}
namespace {
// The records exist before the program's entry runs.
[[maybe_unused]] const PiFormula* const startup_records[4] = {&Pi_Chudnovsky_formula(), &Pi_Ramanujan_formula(),
                                                              &Pi_Chudnovsky_reduced_formula(),
                                                              &Pi_Ramanujan_reduced_formula()};
}  // namespace

std::string Pi_Chudnovsky_B::get_long_name() const {
  return formula->reduced_memory ? "Chudnovsky Formula (reduced memory)" : "Chudnovsky Formula";
}
std::string Pi_Ramanujan_B::get_long_name() const {
  return formula->reduced_memory ? "Ramanujan's Formula (reduced memory)" : "Ramanujan's Formula";
}

Pi_Series_B::Pi_Series_B(const PiFormula& f, const DigitCounts& counts, u64_t tasks_)
    : ConstantFormula_B(counts, tasks_), formula(&f) {
  const u64_t p = counts.precision;
  const u64_t t = tasks_;
  const u64_t wb = sizeof(wtype);
  // This plan factor must match the one in compute_value, or the sizes estimated here will not
  // match the blocks it takes.
  const PSRPlan plan = make_PSR_plan(*f.series, p, f.reduced_memory ? 0.5 : 1.0);
  u64_t Ms = 0, Lb = 0, Lc = 0;
  f.series->MemoryRequirements(Ms, Lb, Lc, plan, 0, (upL_t)t);
  const u64_t series = Ms + 2 * wb * Lb + 4 * wb * Lc;
  // ((p + 101) & ~1) rounds down to an even word count: for p = 1000 it gives 1100, so this part
  // adds wb x (1100 + 1000 + 110) = wb x 2210 bytes.
  const u64_t division = formula_mul_memory(p + 109, t) + 2 * wb * (Lb + Lc) + wb * (((p + 101) & ~(u64_t)1) + p + 110);
  const u64_t invsqrt = formula_mul_memory(p + 108, t) + 3 * wb * p + 2504;
  const u64_t final_multiply = f.reduced_memory ? formula_mul_memory(2 * p + 200, t, true) + 3 * wb * p + 2448
                                                : formula_mul_memory(2 * p + 200, t) + 2 * wb * p + 1648;
  memory_bytes = std::max({series, division, invsqrt, final_multiply});
  add_digit_output_need(memory_bytes, counts, tasks_);
}

BigFloat<wtype>& Pi_Series_B::compute_value(BigFloat<wtype>& out, const RunContext& ctx) {
  using W = wtype;
  const upL_t p = (upL_t)counts.precision;
  const BSS_P2B3_Type0<W>& series = *formula->series;
  // pb and qb are declared outside the series block because P and Q feed the division after it;
  // every other block ends with the block.
  kzp::OwnedBuffer pb, qb;
  BigFloat<W> P, Q;
  {
    kzp::StatusScope scope(ctx.status);
    begin_step(ctx, scope, "Summing Series...  ", "Summing Series", "Summing: ", false);
    const PSRPlan plan = make_PSR_plan(series, p, formula->reduced_memory ? 0.5 : 1.0);
    kzp::Console::print_commas(plan.terms);
    kzp::Console::println(" terms");
    u64_t Ms = 0, Lb = 0, Lc = 0;
    series.MemoryRequirements(Ms, Lb, Lc, plan, 0, ctx.tasks);
    kzp::OwnedBuffer w1 = working_block(ctx, 2 * Lc * sizeof(W));
    pb = working_block(ctx, Lb * sizeof(W));
    qb = working_block(ctx, Lb * sizeof(W));
    kzp::OwnedBuffer w2 = working_block(ctx, 2 * Lc * sizeof(W));
    kzp::OwnedBuffer scratch = working_block(ctx, Ms);
    BigFloat<W> W1(words_of<W>(w1), (upL_t)(2 * Lc)), W2(words_of<W>(w2), (upL_t)(2 * Lc));
    P = BigFloat<W>(words_of<W>(pb), (upL_t)Lb);
    Q = BigFloat<W>(words_of<W>(qb), (upL_t)Lb);
    series.B_PSR(ctx.mul_context(scratch.get(), (upL_t)Ms), ctx.status, ctx.log, plan, 0, P, Q, W1, W2);

    // A Q -+ P over multiplier Q.
    kzp::LogFile::log(ctx.log, "Finishing Series");
    W1 = BigFloat<W>(words_of<W>(w1), (upL_t)(2 * Lc));
    W2 = BigFloat<W>(words_of<W>(w2), (upL_t)(2 * Lc));
    // Passes over all the words: on the run's tasks.
    const kzp::MulContext passes = ctx.mul_context(nullptr, 0);
    // W1 = A Q must be formed before Q is scaled in place by the multiplier, because it reads the
    // unscaled Q.
    W1.set_mul_uW(Q, (W)formula->A, &passes);
    Q.mul_uW_ip((W)formula->multiplier, &passes);
    // Chudnovsky subtracts P and Ramanujan adds it, both cut to p words, which leaves the
    // denominator in W2.
    if (formula->alternating)
      W2.set_sub(W1, P, p, &passes);
    else
      W2.set_add(W1, P, p, &passes);
    // The denominator is copied back into P's own block so that W1, W2 and the scratch can be
    // released before the division.
    P = BigFloat<W>(words_of<W>(pb), (upL_t)Lb);
    P.set_BigFloat(W2, p, &passes);
    // These are released in the reverse of their allocation order, which leaves only pb and qb
    // held.
    scratch.reset();
    w2.reset();
    w1.reset();
    scope.print_time('T');
  }
  divide_series_B(out, ctx, Q, P, p);
  qb.reset();
  pb.reset();

  // X = 1 / sqrt(s).
  kzp::OwnedBuffer xb = working_block(ctx, (p + 4) * sizeof(W));
  BigFloat<W> X(words_of<W>(xb), p + 4);
  {
    kzp::StatusScope scope(ctx.status);
    begin_step(ctx, scope, "InvSqrt...", "InvSqrt", "Iterating: ");
    const u64_t mi = formula_mul_memory(p + 8, ctx.tasks);
    kzp::OwnedBuffer scratch = working_block(ctx, mi);
    kzp::OwnedBuffer work = working_block(ctx, (p + 7) * sizeof(W));
    kzp::BigFloatR_invsqrt_uW_P(ctx.mul_context(scratch.get(), (upL_t)mi), X, (W)formula->s, p, words_of<W>(work),
                                p + 7, ctx.status);
    work.reset();
    scratch.reset();
    scope.print_time('T');
  }
  {
    kzp::StatusScope scope(ctx.status);
    begin_step(ctx, scope, "Final Multiply...", "Final Multiply", "Multiplying: ");
    const bool crt = formula->reduced_memory != 0;
    const u64_t mf = formula_mul_memory(((X.L + out.L) & ~(upL_t)1) + 100, ctx.tasks, crt);
    // The residue route writes into a separate Y of p + 2 words and then copies it back into out.
    // The plain route multiplies out by X in place.
    if (crt) {
      kzp::OwnedBuffer yb = working_block(ctx, (p + 2) * sizeof(W));
      kzp::OwnedBuffer scratch = working_block(ctx, mf);
      BigFloat<W> Y(words_of<W>(yb), p + 2);
      Y.set_mul_crt(ctx.mul_context(scratch.get(), (upL_t)mf), out, X, p);
      out.set_BigFloat(Y, p);
    } else {
      kzp::OwnedBuffer scratch = working_block(ctx, mf);
      out.set_fmul(ctx.mul_context(scratch.get(), (upL_t)mf), out, X, p);
    }
    xb.reset();
    scope.print_time('T');
  }
  return out;
}

}  // namespace tarnex
