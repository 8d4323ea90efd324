/*
 * Implements the Taylor series of e for in-memory runs. Term counts come from ln n!. The top
 * levels of the sum are split one half after the other, and below them the parallel recursion
 * runs. BSR_memory estimates the buffers this needs. e_Taylor_B sizes the run, allocates P, Q, X
 * and scratch from BSR_memory's figures, sums [1, N) under evaluate_checked, and finishes with one
 * division.
 */
#include "constants/e.h"

#include <algorithm>

#include "constants/series_leaves.h"
#include "platform/console/console.h"
#include "series/evaluate.h"
#include "series/modular_check.h"
#include "series/views.h"

namespace tarnex {

template <typename W>
u64_t Series_e_Taylor<W>::TermsForPrecision(u64_t words) const {
  // The least n with ln n! >= the precision in nats (plus one), two more.
  const double t = (double)words * WordConstants<W>::get().nats_per_word + 1;
  // Doubling finds a bound c with ln c! >= t. The binary search then keeps lnfact(lo) < t <=
  // lnfact(hi). For t = 10, c goes 2, 4, 8 (ln 8! is about 10.6), the search ends at hi = 8, and
  // 10 is returned.
  u64_t c = 2;
  while (lnfact((double)c) < t) c *= 2;
  u64_t lo = 0, hi = c;
  while (hi - lo > 1) {
    const u64_t mid = lo + (hi - lo) / 2;
    if (lnfact((double)mid) >= t)
      hi = mid;
    else
      lo = mid;
  }
  return hi + 2;
}

template <typename W>
double Series_e_Taylor<W>::SizeAtIndex(double x) const {
  // Term sizes and costs both grow as ln x!.
  return lnfact(x);
}
template <typename W>
double Series_e_Taylor<W>::CostAtIndex(double x) const {
  return lnfact(x);
}
template <typename W>
double Series_e_Taylor<W>::PrecisionOfRange(u64_t a, u64_t b) const {
  // The precision that terms a to b add is the difference of ln x! at the two ends.
  return lnfact((double)b) - lnfact((double)a);
}

template <typename W>
void Series_e_Taylor<W>::BSR_End(BasicInt<W>& P, BasicInt<W>& Q, u64_t a, u64_t b) const {
  // The alternating flag selects the signed leaf for exp(-1).
  if (this->alternating)
    E_TaylorA_BSR<W>(P, Q, a, b);
  else
    E_TaylorN_BSR<W>(P, Q, a, b);
}

template <typename W>
void Series_e_Taylor<W>::B_BSR(const MulContext& ctx, StatusLine* status, ExactFloat<W>& P, ExactFloat<W>& Q,
                               ExactFloat<W>& X, u64_t a, u64_t b, upL_t n, int depth) const {
  StatusScope scope(status);
  // Below the top levels, or for at most 999 terms, the leaf recursion runs. Its context gets
  // twice the tasks when there are at least two, while ctx.tasks is still passed as its own
  // argument.
  if (depth == 0 || b - a <= 999) {
    scope.push(" -> ", 'B', 0);
    // The status count shows the range's decimal digits: its nats times log10 e, rounded.
    scope.push_count(nearest_count((lnfact((double)b) - lnfact((double)a)) * LOG10_E + 0.5), 'Y', 1);
    MulContext wide = ctx;
    wide.tasks = ctx.tasks >= 2 ? 2 * ctx.tasks : ctx.tasks;
    E_Taylor_BSR<W>(*this, wide, P, Q, X, a, b, n, ctx.tasks);
    return;
  }
  // The split where ln x! reaches the mean of its values at the ends.
  const double target = (lnfact((double)a) + lnfact((double)b)) / 2;
  u64_t lo = a, hi = b;
  while (hi - lo > 1) {
    const u64_t mid = lo + (hi - lo) / 2;
    if (lnfact((double)mid) >= target)
      hi = mid;
    else
      lo = mid;
  }
  const u64_t m = inner_split(hi, a, b);
  const upL_t h = fork_half(n);
  // Lower half in the first h words of P and Q; upper half: P in X, Q in Q's
  // buffer from word h, P's buffer from word h as its temporary.
  ExactFloat<W> P1 = view_at(whole_buffer(P), 0, h), Q1 = view_at(whole_buffer(Q), 0, h);
  ExactFloat<W> P2 = whole_buffer(X), Q2 = view_at(whole_buffer(Q), h, h), T2 = view_at(whole_buffer(P), h, h);
  {
    StatusScope lower(status);
    lower.push("0", 'G', 0);
    B_BSR(ctx, status, P1, Q1, X, a, m, h, depth - 1);
  }
  {
    StatusScope upper(status);
    upper.push("1", 'G', 0);
    B_BSR(ctx, status, P2, Q2, T2, m, b, h, depth - 1);
  }
  StatusScope merge(status);
  merge.push("-  ", 'G', 0);
  merge.push_count(words_to_digits<W>(P1.L), 'Y', 1);
  // The sign flag is set when the series alternates and the lower range holds an odd count of
  // terms. For example, a = 1 and m = 4 give 3 terms.
  E_Taylor_BSR_merge<W>(ctx, P, Q, P1, Q1, P2, Q2, this->alternating && ((m - a) & 1));
}

// Traces B_BSR's halving: each level takes c to c / 2 + pad. With w = 1000 and one task, c runs
// 510, 265, 142, 81, ... down to the fixed point 20 = 2 pad, giving words = 2274.
template <typename W>
void Series_e_Taylor<W>::BSR_memory(u64_t& words, u64_t& bytes, u64_t w, int depth, upL_t tasks) {
  const u64_t pad = 10;
  const upL_t t2 = tasks >= 2 ? 2 * tasks : tasks;
  auto mm = [](u64_t n, upL_t t) { return series_mul_memory<W>(n, t); };
  if (depth >= 1 && t2 > 1) {
    u64_t c = w / 2 + pad;
    const u64_t S0 = mm(2 * c, tasks);
    u64_t Wd = c;
    for (int i = 1; i < depth; i++) {
      c = c / 2 + pad;
      Wd += c;
    }
    c = c / 2 + pad;
    u64_t S1 = mm(2 * c, tasks);
    int level = 0;
    u64_t u = t2;
    do {
      c = c / 2 + pad;
      level++;
      // At each level where the tasks split, the product memory for min(u, tasks) tasks, plus 64,
      // is doubled once per level.
      S1 = std::max(S1, (mm(2 * c, (upL_t)std::min<u64_t>(u, tasks)) + 64) << level);
      u = (u + 1) / 2;
    } while (u > 1);
    u64_t H = c;
    for (int i = 0; i < 64; i++) {
      c = c / 2 + pad;
      H += c;
    }
    // The words are those of the sequential split levels plus the remaining chain scaled by
    // 2^level.
    words = Wd + (H << level);
    bytes = std::max(S0, S1);
  } else {
    u64_t c = w / 2 + pad;
    u64_t S = mm(2 * c, tasks);
    int level = 0;
    for (u64_t u = t2; u > 1; u = (u + 1) / 2) {
      c = c / 2 + pad;
      level++;
      S = std::max(S, (mm(2 * c, (upL_t)std::min<u64_t>(u, tasks)) + 64) << level);
    }
    u64_t H = c;
    for (int i = 0; i < 64; i++) {
      c = c / 2 + pad;
      H += c;
    }
    words = H << level;
    bytes = S;
  }
}

template class Series_e_Taylor<kzp::u32_t>;
template class Series_e_Taylor<kzp::u64_t>;

e_Taylor_B::e_Taylor_B(bool alternating_, const DigitCounts& counts, u64_t tasks_)
    : ConstantFormula_B(counts, tasks_), alternating(alternating_ ? 1 : 0) {
  const u64_t p = counts.precision;
  const u64_t wb = sizeof(wtype);
  u64_t W = 0, S = 0;
  Series_e_Taylor<wtype>::BSR_memory(W, S, p + 100, 1, (upL_t)tasks_);
  // Series phase: the product scratch plus the P, Q and X buffers.
  const u64_t series = S + 3 * wb * W;
  // Division phase: a product near the precision, with room for P and Q and the result.
  const u64_t division =
      formula_mul_memory(p + 109, tasks_) + 2 * wb * W + wb * p + 816 + wb * (((p + 101) & ~(u64_t)1) + p + 110);
  memory_bytes = std::max(series, division);
  add_digit_output_need(memory_bytes, counts, tasks_);
}

BigFloat<wtype>& e_Taylor_B::compute_value(BigFloat<wtype>& out, const RunContext& ctx) {
  using W = wtype;
  const upL_t p = (upL_t)counts.precision;
  const Series_e_Taylor<W> series(alternating != 0);
  kzp::OwnedBuffer pb, qb;
  BigFloat<W> P, Q;
  {
    kzp::StatusScope scope(ctx.status);
    begin_step(ctx, scope, "Summing Series...  ", "Summing Series", "Summing: ", false);
    const u64_t N = series.TermsForPrecision(p);
    kzp::Console::print_commas(N);
    kzp::Console::println(" terms");
    u64_t words = 0, bytes = 0;
    Series_e_Taylor<W>::BSR_memory(words, bytes, p, 1, ctx.tasks);
    // P and Q first: what the division needs after X and the scratch are gone
    // is then one free range above them.
    pb = working_block(ctx, words * sizeof(W));
    qb = working_block(ctx, words * sizeof(W));
    kzp::OwnedBuffer xb = working_block(ctx, words * sizeof(W));
    kzp::OwnedBuffer scratch = working_block(ctx, bytes);
    ExactFloat<W> XE(words_of<W>(xb), (upL_t)words), PE(words_of<W>(pb), (upL_t)words),
        QE(words_of<W>(qb), (upL_t)words);
    const ExactFloat<W>* numbers[2] = {&PE, &QE};
    evaluate_checked<W>(
        [&] {
          // PE and QE are set to their whole buffers before the sum, so it starts from all the
          // words allocated.
          PE = whole_buffer(PE);
          QE = whole_buffer(QE);
          series.B_BSR(ctx.mul_context(scratch.get(), (upL_t)bytes), ctx.status, PE, QE, XE, 1, N, (upL_t)words, 1);
        },
        ctx.log, 1, N, numbers, 2, ctx.framework);
    // Only the fields the division reads are copied, with the sign forced positive.
    P.T = PE.T, P.L = PE.L, P.exp = PE.exp, P.sign = 1, P.base = PE.base, P.AL = PE.AL;
    Q.T = QE.T, Q.L = QE.L, Q.exp = QE.exp, Q.sign = 1, Q.base = QE.base, Q.AL = QE.AL;
    // Scratch and X are freed before the division. P and Q stay until it ends.
    scratch.reset();
    xb.reset();
    scope.print_time('T');
  }
  // For exp(-1) the sum gives 1/e, so e = Q/P. Otherwise P/Q is the tail that 2 is added to.
  if (alternating)
    divide_series_B(out, ctx, Q, P, p);
  else
    divide_series_B(out, ctx, P, Q, p);
  qb.reset();
  pb.reset();
  // This adds the constant 2 of e = 2 + P/Q.
  if (!alternating) out.add_ip(2, 0);
  return out;
}

}  // namespace tarnex
