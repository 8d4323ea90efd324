// The Euler-Mascheroni formulas: the A/B sums, Q (Q^2 + R) from one forward
// transform of Q, the quotient A/B, the refinement C/B^2 and ln n.
#include "constants/euler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "constants/arccoth.h"
#include "constants/formula_constants.h"
#include "constants/series_leaves.h"
#include "numbers/newton.h"
#include "numbers/transform_products.h"
#include "platform/console/console.h"
#include "platform/console/log_file.h"
#include "series/evaluate.h"

namespace tarnex {

// ---- Series C ---------------------------------------------------------------------

template <typename W>
Series_EulerGamma_BMR_C<W>::Series_EulerGamma_BMR_C(u32_t b_)
    : BSS_P2B3_Type0<W>(false, 21, 8, SeriesModel(), SeriesModel()), b(b_) {}

// lt(k) adds the logs of the parts of C's k-th term. (16n)^(2k) with n = 2^b is 2^(2k(b+4)), so
// that bit count times ln 2 is subtracted. For b = 10, k = 3 the count is 6 * 14 = 84. The mask
// clears the top bit, so the count stays within 63 bits.
template <typename W>
double Series_EulerGamma_BMR_C<W>::lt(u64_t k) const {
  // ln(((2k)!)^3 / ((k!)^4 (16n)^(2k))) with 2k (b + 4) kept to 63 bits.
  const u64_t bits = (2 * k * ((u64_t)b + 4)) & (~(u64_t)0 >> 1);
  return 3 * lnfact(2 * (double)k) - 4 * lnfact((double)k) - (double)bits * ln_2;
}

// Bisects [0, 2n] for the first k whose term drops to the target, which is words of precision in
// nats plus one nat below zero. On exit hi = lo + 1, with lt(lo) above the target, or lo = 0, and
// lt(hi) at or under it, or hi = 2n.
template <typename W>
u64_t Series_EulerGamma_BMR_C<W>::TermsForPrecision(u64_t words) const {
  // C's sum ends at k = 2n.
  const double target = -(WordConstants<W>::get().nats_per_word * (double)words + 1);
  const u64_t two_n = (u64_t)2 << b;
  u64_t lo = 0, hi = two_n;
  while (hi - lo > 1) {
    const u64_t mid = lo + (hi - lo) / 2;
    if (lt(mid) > target)
      lo = mid;
    else
      hi = mid;
  }
  // Two terms past the crossing, but never past index 2n, where C's sum stops. For b = 3, two_n =
  // 16, so a crossing at 15 returns 16, not 17.
  return std::min(hi + 2, two_n);
}

template <typename W>
u64_t Series_EulerGamma_BMR_C<W>::PrecisionAtIndex(u64_t index, u64_t precision) const {
  // The term's log, which is negative for small terms, turns into words taken off the precision.
  // Example: precision 100 and lt(index) worth -30 words gives w = 70, and nearest_count gets
  // 71.5. A w below zero is clamped first, so the result never falls under nearest_count(1.5).
  const double w = (double)precision + lt(index) * WordConstants<W>::get().words_per_nat;
  return nearest_count(std::max(0.0, w) + 1.5);
}

// Q(k) = k 2^(2b+5), so ln Q(0, x) = ln x! + (2b+5) x ln 2.
template <typename W>
double Series_EulerGamma_BMR_C<W>::SizeAtIndex(double x) const {
  // ln Q(0, x) + ln(64 ln 2).
  return lnfact(x) + (2 * (double)b + 5) * ln_2 * x + log_nats_per_word;
}

// Nats the term falls between a and c. This is positive when the term at c is smaller.
template <typename W>
double Series_EulerGamma_BMR_C<W>::PrecisionOfRange(u64_t a, u64_t c) const {
  return lt(a) - lt(c);
}

template <typename W>
void Series_EulerGamma_BMR_C<W>::BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1,
                                         BasicInt<W>& S2, u64_t a, u64_t c) const {
  EulerGamma_BMR_seriesC_BSR_End1<W>(b, P, Q, R, S1, S2, a, c);
}

// Explicit instantiations for both word types, as e_leaves.cpp does with its INSTANTIATE macro.
template class Series_EulerGamma_BMR_C<kzp::u32_t>;
template class Series_EulerGamma_BMR_C<kzp::u64_t>;

namespace {

// d is A/B's reach of 4n = 2^(b+2) nats in words. The correction is needed for min(d, p - d)
// words. Example: d = 60, p = 100 gives 40 words; p = 50 gives -10, so 0 is returned and the
// correction is skipped.
u64_t correction_words(u32_t b, u64_t p, double per_nat) {
  const double d = (double)((u64_t)4 << b) * per_nat;
  const double pc = std::min(d, (double)p - d);
  if (pc < 0) return 0;
  return nearest_count(pc + 0.5);
}

}  // namespace

// Uses words_per_nat for the build's word type; the template below takes V's constant instead.
u64_t euler_correction_words(u32_t b, u64_t p) { return correction_words(b, p, words_per_nat); }

template <typename V>
u64_t euler_correction_words_of(u32_t b, u64_t p) {
  return correction_words(b, p, WordConstants<V>::get().words_per_nat);
}

template u64_t euler_correction_words_of<kzp::u32_t>(u32_t, u64_t);
template u64_t euler_correction_words_of<kzp::u64_t>(u32_t, u64_t);

namespace {

using W = wtype;

// The block is owned by holder. The returned view of `words` words stays valid only until holder
// is reset or reassigned.
template <typename V>
BigFloat<V> float_block(const RunContext& ctx, kzp::OwnedBuffer& holder, u64_t words) {
  holder = working_block(ctx, words * sizeof(V));
  return BigFloat<V>(words_of<V>(holder), (upL_t)words);
}

}  // namespace

// Since B = (R + S)/S and C = (P + Q)/(4n Q), C/B^2 = (P + Q) S^2 / (4n Q (R + S)^2). The steps
// build that numerator in acc and that denominator in X, then divide.
template <typename V>
void EulerGamma_BMR_correction_B(u32_t b, const RunContext& ctx, u64_t pc, BigFloat<V>& acc, BigFloat<V>& X,
                                 BigFloat<V>& r) {
  {
    kzp::StatusScope scope(ctx.status);
    scope.restart();
    scope.push("Summing: ", 'W', 1);
    const Series_EulerGamma_BMR_C<V> series(b);
    double factor = 1.0;
    const PSRPlan plan = make_PSR_plan_limited(series, pc, 0, ctx.tasks, factor);
    kzp::Console::print_commas(plan.terms);
    kzp::Console::println(" terms");
    u64_t M0 = 0, M1 = 0, M2 = 0;
    series.MemoryRequirements(M0, M1, M2, plan, 0, ctx.tasks);
    // The scratch must also serve the squares and products of up to pc-word numbers that follow
    // the sum.
    const u64_t scratch_bytes = std::max(M0, series_mul_memory<V>(2 * pc + 6, ctx.tasks));
    kzp::OwnedBuffer pb, qb, w1b, w2b;
    BigFloat<V> P = float_block<V>(ctx, pb, M1), Q = float_block<V>(ctx, qb, M1);
    BigFloat<V> W1 = float_block<V>(ctx, w1b, 2 * M2), W2 = float_block<V>(ctx, w2b, 2 * M2);
    kzp::OwnedBuffer scratch = working_block(ctx, scratch_bytes);
    const kzp::MulContext mc = ctx.mul_context(scratch.get(), (upL_t)scratch_bytes);
    series.B_PSR(mc, ctx.status, ctx.log, plan, 0, P, Q, W1, W2);
    // The work buffers of the sum are re-viewed over their full 2 * M2 words before they receive
    // the squares.
    W1 = BigFloat<V>(words_of<V>(w1b), (upL_t)(2 * M2));
    W2 = BigFloat<V>(words_of<V>(w2b), (upL_t)(2 * M2));
    // Reads acc, which holds S, before acc is overwritten at 403; likewise X's R + S is read
    // before 401.
    W1.set_sqr(mc, acc, (upL_t)pc);  // S^2
    W2.set_sqr(mc, X, (upL_t)pc);    // (R + S)^2
    X.T = X.base;
    X.set_add(P, Q, (upL_t)pc);
    acc.T = acc.base;
    acc.set_fmul(mc, X, W1, (upL_t)pc);  // (P + Q) S^2
    // A zero Q is left as it is, with no shift.
    if (Q.L != 0) {
      // Q 4n = Q 2^(b + 2).
      const unsigned bits = 8 * sizeof(V);
      // Multiplies by 2^(b+2): whole words go into the exponent and the remaining bits into one
      // word multiply. For 64-bit words and b = 70: exp += 1, then Q *= 2^8.
      Q.exp += (s64_t)((b + 2) / bits);
      if ((b + 2) % bits != 0) Q *= (V)((V)1 << ((b + 2) % bits));
    }
    X.T = X.base;
    X.set_fmul(mc, Q, W2, (upL_t)pc);  // 4n Q (R + S)^2
    // Every block of the sum is released before the division, leaving only acc and X.
    scratch.reset();
    w2b.reset();
    w1b.reset();
    qb.reset();
    pb.reset();
    scope.print_time('T');
  }
  divide_series_B(r, ctx, acc, X, pc);
}

template void EulerGamma_BMR_correction_B<kzp::u32_t>(u32_t, const RunContext&, u64_t, BigFloat<kzp::u32_t>&,
                                                      BigFloat<kzp::u32_t>&, BigFloat<kzp::u32_t>&);
template void EulerGamma_BMR_correction_B<kzp::u64_t>(u32_t, const RunContext&, u64_t, BigFloat<kzp::u64_t>&,
                                                      BigFloat<kzp::u64_t>&, BigFloat<kzp::u64_t>&);

// Without a correction, acc = AB and S, RS are dropped. Otherwise the top pc words of S and R + S
// are copied into acc and X. Their own blocks are freed before the correction sums, and then acc =
// AB - r.
void EulerGamma_BMR_series_C_B(u32_t b, const RunContext& ctx, u64_t p, BigFloat<W>& acc, BigFloat<W>& AB,
                               BigFloat<W>& X, BigFloat<W>& S, BigFloat<W>& RS, kzp::OwnedBuffer& ab_words,
                               kzp::OwnedBuffer& x_words, kzp::OwnedBuffer& s_words, kzp::OwnedBuffer& rs_words) {
  const u64_t pc = euler_correction_words(b, p);
  kzp::Console::print("\nSumming Series C...  ");
  if (pc == 0) {
    kzp::Console::println("skipped");
    rs_words.reset();
    s_words.reset();
    acc.T = acc.base;
    acc.set_BigFloat(AB, (upL_t)p);
  } else {
    acc.T = acc.base;
    acc.set_BigFloat(S, (upL_t)pc);
    X.T = X.base;
    X.set_BigFloat(RS, (upL_t)pc);
    rs_words.reset();
    s_words.reset();
    BigFloat<W> r;
    EulerGamma_BMR_correction_B(b, ctx, pc, acc, X, r);
    // r's words go to a holder, so they are freed when this block ends, after the subtraction has
    // read them.
    kzp::OwnedBuffer r_words(r.base);
    acc.T = acc.base;
    acc.set_sub(AB, r, (upL_t)p);
  }
  // X's and AB's blocks are freed only now, since AB feeds the final acc in both branches.
  x_words.reset();
  ab_words.reset();
}

// ---- Formulas ---------------------------------------------------------------------

std::string EulerGamma_parameter_text(u32_t e) { return " ( n = 2^" + std::to_string(e) + " )"; }

std::string EulerGamma_BM_B::get_long_name() const {
  return (refined ? "Brent-McMillan with Refinement" : "Brent-McMillan") + EulerGamma_parameter_text(b);
}

// memory_bytes is the largest need of the run's phases: the sums, Q (Q^2 + R), the division, the
// refinement when pc > 0, and ln n.
EulerGamma_BM_B::EulerGamma_BM_B(bool refined_, u32_t exponent, const DigitCounts& counts, u64_t tasks_)
    : ConstantFormula_B(counts, tasks_), refined(refined_), b(exponent) {
  const u64_t p = counts.precision;
  const u64_t wb = sizeof(W);
  const upL_t t = (upL_t)tasks_;
  const Series_EulerGamma_BM_AB<W> series(b);
  const PSRPlan plan = make_PSR_plan(series, p, 1.0);
  u64_t M0 = 0, M1 = 0, M2 = 0;
  series.MemoryRequirements(M0, M1, M2, plan, 0, t);
  // The A/B sums: three numbers, three work buffers and the scratch.
  const u64_t sums = M0 + 3 * wb * M1 + 6 * wb * M2;
  // Q (Q^2 + R): the numbers, two of the work buffers and one transform.
  const u64_t finish = 3 * wb * M1 + 4 * wb * M2 + formula_mul_memory(2 * p + 6, t);
  // The division beside the three numbers (the refined formula keeps two more).
  const u64_t numbers = (refined ? 5 : 3) * wb * M1;
  const u64_t division = numbers + formula_mul_memory(p + 109, t) + wb * kzp::BigFloatR_div_P_psize((upL_t)p);
  u64_t need = std::max({sums, finish, division});
  if (refined) {
    // The correction: its series and division beside A/B, X and the accumulator.
    const u64_t pc = euler_correction_words(b, p);
    if (pc > 0) {
      const Series_EulerGamma_BMR_C<W> c(b);
      double factor = 1.0;
      const PSRPlan cplan = make_PSR_plan_limited(c, pc, 0, t, factor);
      u64_t C0 = 0, C1 = 0, C2 = 0;
      c.MemoryRequirements(C0, C1, C2, cplan, 0, t);
      const u64_t held = 3 * wb * M1;
      // The correction's sum with its P, Q and two work buffers, beside A/B, X and the
      // accumulator.
      need = std::max(need, held + 2 * wb * C1 + 4 * wb * C2 + std::max(C0, formula_mul_memory(2 * pc + 6, t)));
      // The correction's division of pc-word numbers, with r's pc + 3 words.
      need = std::max(
          need, held + wb * (pc + 3) + formula_mul_memory(pc + 9, t) + wb * kzp::BigFloatR_div_P_psize((upL_t)pc));
    }
  }
  // ln n: three ArcCoth terms added to the result.
  const Series_ArcCoth<W> ln2_term(26);
  need = std::max(need, ln2_term.B_Evaluate_memory(p, t) + wb * (M1 + 2 * p + 8));
  // The 4096 bytes are a fixed margin on top of the largest phase.
  memory_bytes = need + 4096;
  add_digit_output_need(memory_bytes, counts, tasks_);
}

BigFloat<W>& EulerGamma_BM_B::compute_value(BigFloat<W>& out, const RunContext& ctx) {
  const u64_t p = counts.precision;
  const upL_t pw = (upL_t)p;
  // The refined formula is given b - 1, so the check runs on the b of the descriptor.
  check_euler_parameter(refined ? b + 1 : b, p);
  kzp::OwnedBuffer q_words, r_words, t_words, s_words, rs_words;
  BigFloat<W> Q, R, T, S, RS;
  {
    kzp::StatusScope scope(ctx.status);
    begin_step(ctx, scope, "Summing Series A and B...  ", "Summing Series A and B", "Summing: ", false);
    const Series_EulerGamma_BM_AB<W> series(b);
    const PSRPlan plan = make_PSR_plan(series, p, 1.0);
    kzp::Console::print_commas(plan.terms);
    kzp::Console::println(" terms");
    u64_t M0 = 0, M1 = 0, M2 = 0;
    series.MemoryRequirements(M0, M1, M2, plan, 0, ctx.tasks);
    // The result's words hold R (plain) or Q (refined) until the division.
    W* result = static_cast<W*>(kzp::aligned_malloc(ctx.allocator, (upL_t)(M1 * sizeof(W)), 64));
    out = BigFloat<W>(result, (upL_t)M1);
    T = float_block<W>(ctx, t_words, M1);
    // Refined: Q sits in the result's words, which become the accumulator once the division has
    // consumed Q. Plain: R sits there, since R is consumed by 559 and the quotient then goes into
    // them.
    if (refined) {
      Q = out;
      R = float_block<W>(ctx, r_words, M1);
    } else {
      Q = float_block<W>(ctx, q_words, M1);
      R = out;
    }
    kzp::OwnedBuffer xb, yb, zb;
    BigFloat<W> X = float_block<W>(ctx, xb, 2 * M2), Y = float_block<W>(ctx, yb, 2 * M2),
                Z = float_block<W>(ctx, zb, 2 * M2);
    kzp::OwnedBuffer scratch = working_block(ctx, M0);
    series.B_PSR(ctx.mul_context(scratch.get(), (upL_t)M0), ctx.status, ctx.log, plan, 0, Q, R, T, X, Y, Z);
    kzp::LogFile::log(ctx.log, "Finishing Series");
    scratch.reset();
    zb.reset();
    // Q (Q^2 + R) from one forward transform of Q, used twice.
    const u64_t fb = formula_mul_memory(2 * p + 6, ctx.tasks);
    kzp::OwnedBuffer fscratch = working_block(ctx, fb);
    const kzp::MulContext mc = ctx.mul_context(fscratch.get(), (upL_t)fb);
    if (refined) {
      yb.reset();
      xb.reset();
      S = float_block<W>(ctx, s_words, M1);
      RS = float_block<W>(ctx, rs_words, M1);
    } else {
      // Plain: S and RS reuse the work blocks X and Y, freed after the product. Refined: they get
      // their own blocks because the correction reads them later.
      S = BigFloat<W>(words_of<W>(xb), (upL_t)(2 * M2));
      RS = BigFloat<W>(words_of<W>(yb), (upL_t)(2 * M2));
    }
    {
      using Transform = BigFloat<W>::Transform;
      alignas(64) unsigned char storage[kzp::TRANSFORM_STORAGE_BYTES];
      BasicTransform* t = kzp::prepare_transform<W>(mc, 2 * pw + 6, storage);
      kzp::TransformHelper hp(mc, *t);
      Transform FQ = Q.forward_transform(hp.extra, *t, hp.buffer0, pw);
      // The squaring works on a copy in buffer1, so FQ in buffer0 survives for the product at 562.
      std::memcpy(hp.buffer1, hp.buffer0, t->buffer_bytes);
      Transform copy = FQ;
      copy.buffer = hp.buffer1;
      // A square's magnitude is twice that of its transformed factor, as the product's at 562 is
      // the sum of both.
      S.set_inverse_fsqr(hp.extra, copy, 2 * FQ.magnitude, pw);  // Q^2
      RS.set_add(R, S, pw);                                      // R + Q^2
      Transform F = RS.forward_transform(hp.extra, *t, hp.buffer1, pw);
      // Q's words can be overwritten because FQ already holds its transform.
      Q.T = Q.base;
      Q.set_inverse_fmul(hp.extra, F, FQ, F.magnitude + FQ.magnitude, pw);  // Q (R + Q^2)
    }
    fscratch.reset();
    if (!refined) {
      yb.reset();
      xb.reset();
    }
    scope.print_time('T');
  }
  if (!refined) {
    // A/B = T / (Q (Q^2 + R)) into the result's words (R is consumed).
    out.T = out.base;
    divide_series_into_B<W>(ctx, out, T, Q, p);
    t_words.reset();
    q_words.reset();
  } else {
    // A/B into R's block; the correction keeps the result's words.
    BigFloat<W> AB(words_of<W>(r_words), R.AL);
    divide_series_into_B<W>(ctx, AB, T, Q, p);
    // X is a spare number over T's words, which the division has consumed.
    BigFloat<W> X(words_of<W>(t_words), T.AL);
    EulerGamma_BMR_series_C_B(b, ctx, p, out, AB, X, S, RS, r_words, t_words, s_words, rs_words);
  }
  // gamma = A/B [- C/B^2] - b ln 2.
  const s64_t sb = (s64_t)b;
  // ln n = b (18 ArcCoth(26) - 2 ArcCoth(4801) + 8 ArcCoth(8749)), so each call adds its term with
  // minus b times that coefficient.
  ArcCoth_sum_B(ctx, p, out, 26, -18 * sb);
  ArcCoth_sum_B(ctx, p, out, 4801, 2 * sb);
  ArcCoth_sum_B(ctx, p, out, 8749, -8 * sb);
  return out;
}

}  // namespace tarnex
