// The Brent-McMillan A/B sums by exact binary splitting and their in-memory
// engine, which walks a plan from its last block to its first.
//
// Buffers of a fork (s words per number, q = s/4, h = s/2, multiples of 8):
//   P buffer: [ P_lo (q) ][ Q_hi (q) ]     R buffer: [ R_lo (h) ][ R_hi (h) ]
//   Q buffer: [ Q_lo (q) ][ P_hi (q) ]     T buffer: [ T_lo (h) ][ T_hi (h) ]
// The merge writes P over P_lo and Q over Q_lo only after the upper numbers
// lying behind them are consumed.
#include "constants/euler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "constants/formula_constants.h"
#include "constants/series_leaves.h"
#include "numbers/record_errors.h"
#include "numbers/transform_products.h"
#include "platform/parallel/frameworks.h"
#include "platform/console/log_file.h"
#include "platform/console/status_line.h"
#include "series/modular_check.h"
#include "series/pair_product.h"
#include "series/views.h"

namespace tarnex {

// ---- Size model -----------------------------------------------------------------

template <typename W>
double Series_EulerGamma_BM_AB<W>::lam(double k) const {
  // lam(k) is twice the difference between k b ln 2 and lnfact(k), as a double in nats; with n =
  // 2^b, as the size model sets it, the first part is k ln n, and the functions below only compare
  // or subtract its values.
  return 2 * (k * (double)b * ln_2 - lnfact(k));
}

template <typename W>
u64_t Series_EulerGamma_BM_AB<W>::TermsForPrecision(u64_t words) const {
  // Past the largest term (k = n) the terms fall; stop where they are below
  // the largest by the precision.
  const u64_t n = (u64_t)1 << b;
  // The threshold is the peak value lam(n) less the target precision in nats and one further nat;
  // an index whose lam is still above m counts as needed.
  const double m = lam((double)n) - (WordConstants<W>::get().nats_per_word * (double)words + 1);
  // Both bounds start at or past the peak, and upper doubles until lam(upper) is at or below the
  // threshold, so the bisection below starts with a bracket.
  u64_t lower = n, upper = 2 * n;
  while (lam((double)upper) > m) upper *= 2;
  // The bisection keeps lam(lower) > m >= lam(upper) and ends with upper as the first index at or
  // below the threshold.
  while (upper - lower > 1) {
    const u64_t mid = lower + (upper - lower) / 2;
    if (lam((double)mid) > m)
      lower = mid;
    else
      upper = mid;
  }
  // The count returned is two more than the first index whose lam is at or below the threshold.
  return upper + 2;
}

template <typename W>
double Series_EulerGamma_BM_AB<W>::SizeAtIndex(double x) const {
  // n is the same 2^b used as the peak index in TermsForPrecision.
  const double n = (double)((u64_t)1 << b);
  // Every x past n uses lam(n), so past that point only the lnfact part can change the size.
  return 3 * (lnfact(x) + log_nats_per_word) + lam(std::min(x, n));
}

template <typename W>
double Series_EulerGamma_BM_AB<W>::PrecisionOfRange(u64_t a, u64_t c) const {
  const u64_t n = (u64_t)1 << b;
  // A range that starts below n is measured from lam(n); for example, a = 0 gives lam(n) - lam(c).
  return lam((double)std::max(a, n)) - lam((double)c);
}

template <typename W>
void Series_EulerGamma_BM_AB<W>::MemoryRequirements(u64_t& scratch_bytes, u64_t& result_words, u64_t& temp_words,
                                                    const PSRPlan& plan, upL_t first_block, upL_t tasks) const {
  // The base requirements come first, and the lines below only raise them, never lower them.
  BinarySplittingSeries<W>::MemoryRequirements(scratch_bytes, result_words, temp_words, plan, first_block, tasks);
  // The block merges multiply numbers of a block's precision; the work
  // buffers also hold the merge's temporaries.
  const u64_t pf = plan.blocks[first_block].precision_first;
  // The factor of two and the 22 extra words size the scratch for a product whose operands are
  // each about the first block's precision.
  scratch_bytes = std::max(scratch_bytes, series_mul_memory<W>(2 * (pf + 22), tasks));
  temp_words = std::max(temp_words, result_words);
}

template <typename W>
u64_t Series_EulerGamma_BM_AB<W>::split(u64_t a, u64_t c, bool sequential) const {
  u64_t m;
  // Short sequential ranges are cut at the midpoint rounded up; for example, a = 10 and c = 15
  // give 13, which the mask below turns into 12.
  if (sequential && c - a <= 100) {
    m = (a + c + 1) / 2;
  } else {
    // Other ranges are cut where SizeAtIndex reaches the mean of the two ends' sizes, which
    // balances the halves by size rather than by term count.
    const double mean = (SizeAtIndex((double)a) + SizeAtIndex((double)c)) * 0.5;
    u64_t lo = a, hi = c;
    // The invariant is that SizeAtIndex(lo) < mean <= SizeAtIndex(hi); hi ends as the first such
    // index.
    while (hi - lo > 1) {
      const u64_t mid = lo + (hi - lo) / 2;
      if (SizeAtIndex((double)mid) >= mean)
        hi = mid;
      else
        lo = mid;
    }
    m = hi;
  }
  // Clearing the low bit makes the split index even before inner_split sees it.
  m &= ~(u64_t)1;
  return inner_split(m, a, c);
}

// ---- Exact recursion --------------------------------------------------------------

namespace {

template <typename W>
ExactFloat<W> at(const ExactFloat<W>& buffer, upL_t offset, upL_t n) {
  // The view is taken over the whole buffer, so the offset counts from the buffer start and not
  // from where x's words currently lie.
  return view_at(whole_buffer(buffer), offset, n);
}

// x's results with the buffer of the whole whose lower part they lie in, so
// that a merge can write its results over the whole buffer.
template <typename W>
ExactFloat<W> widened(ExactFloat<W> x, const ExactFloat<W>& whole) {
  // Only base and AL change; x's words, length and exponent stay as they are.
  x.base = whole.base;
  x.AL = whole.AL;
  return x;
}

// The record over x's buffer right behind x's words.
template <typename W>
ExactFloat<W> behind(const ExactFloat<W>& x) {
  return view_after(x);
}

template <typename W>
s64_t top_of(const ExactFloat<W>& x) {
  return x.exp + (s64_t)x.L;
}

template <typename W>
struct ABTask : kzp::BasicAction {
  const Series_EulerGamma_BM_AB<W>& series;
  MulContext ctx;
  ExactFloat<W> P, Q, R, T, W1, W2, W3;
  u64_t a, c;
  upL_t s, merge_tasks;
  ABTask(const Series_EulerGamma_BM_AB<W>& series, const MulContext& ctx, u64_t a, u64_t c, upL_t s, upL_t mt)
      : series(series), ctx(ctx), a(a), c(c), s(s), merge_tasks(mt) {}
  void run() override { EulerGamma_BM_AB_BSR(series, ctx, P, Q, R, T, W1, W2, W3, a, c, s, merge_tasks); }
};

template <typename W>
void leaf(const Series_EulerGamma_BM_AB<W>& s, ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& R, ExactFloat<W>& T,
          u64_t a, u64_t c) {
  // Every record restarts at its buffer start, so a leaf overwrites whatever earlier data it finds
  // there.
  P = whole_buffer(P), Q = whole_buffer(Q), R = whole_buffer(R), T = whole_buffer(T);
  // A range of one term is built by the init leaf and a range of two by the terms leaf; both
  // receive only the end index c.
  if (c - a == 1)
    EulerGamma_BM_AB_leaf_init<W>(s.b, P, Q, R, T, c);
  else
    EulerGamma_BM_AB_leaf_terms<W>(s.b, P, Q, R, T, c);
}

template <typename W>
void ab_seq(const Series_EulerGamma_BM_AB<W>& s, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q,
            ExactFloat<W>& R, ExactFloat<W>& T, ExactFloat<W>& W1, ExactFloat<W>& W2, ExactFloat<W>& W3, u64_t a,
            u64_t c) {
  // Ranges of at most two terms become leaves without further splitting.
  if (c - a <= 2) {
    leaf(s, P, Q, R, T, a, c);
    return;
  }
  const u64_t m = s.split(a, c, true);
  // The lower half must be finished first, because the upper half's views are taken right behind
  // the lower half's results.
  ab_seq(s, ctx, P, Q, R, T, W1, W2, W3, a, m);
  // The upper half right behind the lower: its P behind the lower Q, its Q
  // behind the lower P, R behind R and T behind T.
  ExactFloat<W> Pr = behind(Q), Qr = behind(P), Rr = behind(R), Tr = behind(T);
  ab_seq(s, ctx, Pr, Qr, Rr, Tr, W1, W2, W3, m, c);
  // The merge folds both halves into P, Q, R and T, whose words the lower half already occupies.
  EulerGamma_BM_AB_BSR_merge(ctx, P, Q, R, T, Pr, Qr, Rr, Tr, W1, W2, W3);
}

}  // namespace

template <typename W>
void EulerGamma_BM_AB_BSR(const Series_EulerGamma_BM_AB<W>& s, const MulContext& ctx, ExactFloat<W>& P,
                          ExactFloat<W>& Q, ExactFloat<W>& R, ExactFloat<W>& T, ExactFloat<W>& W1, ExactFloat<W>& W2,
                          ExactFloat<W>& W3, u64_t a, u64_t c, upL_t sw, upL_t merge_tasks) {
  // A single task, or a range under 1000 terms, falls back to the sequential recursion.
  if (ctx.tasks < 2 || c - a < 1000) {
    ab_seq(s, ctx, P, Q, R, T, W1, W2, W3, a, c);
    return;
  }
  const u64_t m = s.split(a, c, false);
  MulContext left = ctx, right = ctx;
  ctx.split(left, right);
  // Both sizes are rounded down to multiples of 8; for example, sw = 100 gives q = 24 and h = 48.
  const upL_t q = (sw / 4) & ~(upL_t)7, h = (sw / 2) & ~(upL_t)7;
  // Each half gets h words per number as its own budget, and uses that budget in turn to fork
  // deeper.
  ABTask<W> lo(s, left, a, m, h, merge_tasks), hi(s, right, m, c, h, merge_tasks);
  lo.P = at(P, 0, q), lo.Q = at(Q, 0, q), lo.R = at(R, 0, h), lo.T = at(T, 0, h);
  // The upper half's P lies in Q's buffer and its Q in P's buffer, crossed in the same way as in
  // the sequential recursion.
  hi.P = at(Q, q, q), hi.Q = at(P, q, q), hi.R = at(R, h, h), hi.T = at(T, h, h);
  // The work arrays are halved, so the two tasks never write the same words.
  lo.W1 = at(W1, 0, h), lo.W2 = at(W2, 0, h), lo.W3 = at(W3, 0, h);
  hi.W1 = at(W1, h, h), hi.W2 = at(W2, h, h), hi.W3 = at(W3, h, h);
  // Both halves are complete when run_two returns, and only then can the merge read them.
  ctx.framework->run_two(lo, hi);
  MulContext merge = ctx;
  // The merge runs with at most merge_tasks tasks.
  merge.tasks = min_tasks(ctx.tasks, merge_tasks);
  // The lower results are widened over their whole buffers, so the merge can write sums larger
  // than the lower half's view.
  P = widened(lo.P, whole_buffer(P)), Q = widened(lo.Q, whole_buffer(Q));
  R = widened(lo.R, whole_buffer(R)), T = widened(lo.T, whole_buffer(T));
  EulerGamma_BM_AB_BSR_merge(merge, P, Q, R, T, hi.P, hi.Q, hi.R, hi.T, W1, W2, W3);
}

template <typename W>
void EulerGamma_BM_AB_BSR_merge(const MulContext& ctx, ExactFloat<W>& Pl, ExactFloat<W>& Ql, ExactFloat<W>& Rl,
                                ExactFloat<W>& Tl, const ExactFloat<W>& Pr, const ExactFloat<W>& Qr,
                                const ExactFloat<W>& Rr, ExactFloat<W>& Tr, ExactFloat<W>& W1, ExactFloat<W>& W2,
                                ExactFloat<W>& W3) {
  using Transform = typename ExactFloat<W>::Transform;
  // The lengths are taken first, because Ql, Rl, Tl and Pl are overwritten in place further down.
  const upL_t lp = Pl.L, lq = Ql.L, lr = Rl.L, lt = Tl.L, rp = Pr.L, rq = Qr.L, rr = Rr.L, rt = Tr.L;
  (void)lr;
  (void)lt;
  // Two temporaries back to back in each work array; U3 must also hold the
  // sum U1 + U5, whose span follows from the operands' positions.
  const s64_t e1 = Rr.exp + Pl.exp + Qr.exp, e5 = Tr.exp + Ql.exp;
  const s64_t top1 = e1 + (s64_t)(rr + lp + rq), top5 = e5 + (s64_t)(rt + lq);
  // For example, e1 = 0, top1 = 10, e5 = 3 and top5 = 12 give a span of 13 words.
  const upL_t span = (upL_t)(std::max(top1, top5) - std::min(e1, e5)) + 1;
  // U1 later holds Qr^3 at step 11, which is why it has at least 3 rq words; U3 is sized for Rl
  // times a 2 rq word number as well as for the sum.
  const upL_t c1 = std::max(lp + rr + rq, 3 * rq), c3 = std::max(Rl.L + 2 * rq, span);
  ExactFloat<W> U1 = at(W1, 0, c1), U2 = at(W1, c1, rp + lq);
  ExactFloat<W> U3 = at(W2, 0, c3), U4 = at(W2, c3, rq + lp);
  ExactFloat<W> U5 = at(W3, 0, rt + lq), U6 = at(W3, rt + lq, 2 * rq);
  auto fits = [](const ExactFloat<W>& u, upL_t need) {
    if (u.AL < need) kzp::buffer_too_small("EulerGamma_BM_AB_BSR_merge()", u.AL, need);
  };
  // Each temporary is checked against the capacity left in its work array, and buffer_too_small is
  // called when the capacity is short.
  fits(U1, c1), fits(U2, rp + lq), fits(U3, c3), fits(U4, rq + lp), fits(U5, rt + lq), fits(U6, 2 * rq);

  // This product has to come before step 4, which overwrites Ql with Q.
  U5.set_mul(ctx, Tr, Ql);  // 1
  // 2-6: F1 and F2 in the scratch, each reused.
  {
    alignas(64) unsigned char storage[kzp::TRANSFORM_STORAGE_BYTES];
    // The transform length covers the largest of the four products taken in this block: Qr^2, Qr
    // times Pl or Ql, and Pr Ql.
    const upL_t n = std::max({2 * rq, rq + std::max(lp, lq), lq + rp});
    BasicTransform* t = kzp::prepare_transform<W>(ctx, n, storage);
    kzp::TransformHelper hp(ctx, *t);
    Transform F1(t, hp.buffer0, Ql, hp.extra);
    Transform F2(t, hp.buffer1, Pr, hp.extra);
    U2.set_inverse_fmul(hp.extra, F2, F1);  // Pr Ql
    // Qr's transform then serves three products: with Ql, with Pl and with itself.
    F2 = Transform(t, hp.buffer1, Qr, hp.extra);
    // Pr lies behind Ql and has already been used at step 2, so Ql may now grow over the whole
    // buffer.
    Ql = whole_buffer(Ql);
    Ql.set_inverse_fmul(hp.extra, F1, F2);  // Q = Ql Qr over Ql
    strip_low_zeros8(Ql);
    // Pl is transformed only after Q is formed; F1 is reused for it because Ql's transform is no
    // longer needed.
    F1 = Transform(t, hp.buffer0, Pl, hp.extra);
    U4.set_inverse_fmul(hp.extra, F1, F2);  // Pl Qr
    U6.set_inverse_fsqr(hp.extra, F2);      // Qr^2
  }
  exact_mul_beside(ctx, U1, Rr, U4, U3, Rl, U6);  // 7
  // Rr lies behind Rl, so it is copied out before Rl's whole buffer is overwritten by the sum.
  ExactFloat<W> Rcopy = whole_buffer(Tr);         // 8: Tr is consumed
  Rcopy.set_efp(Rr);
  Rl = whole_buffer(Rl);  // 9
  // The sum is R = Rl Qr^2 + Rr, where U3 now holds Rl Qr^2.
  Rl.set_add(U3, Rcopy);
  strip_low_zeros8(Rl);
  U3 = at(W2, 0, c3);  // 10
  // U3 becomes Pl Qr Rr + Tr Ql, the two lower terms of T.
  U3.set_add(U1, U5);
  U1 = at(W1, 0, c1);  // 11
  // U1 becomes Qr^3, built from the square in U6.
  U1.set_mul(ctx, Qr, U6);
  ExactFloat<W> V = whole_buffer(W3);  // 12: over U5 and U6, both consumed
  V.set_mul(ctx, Tl, U1);
  Tl = whole_buffer(Tl);  // 13
  // T = Tl Qr^3 + Pl Qr Rr + Ql Tr.
  Tl.set_add(V, U3);
  strip_low_zeros8(Tl);
  Pl = whole_buffer(Pl);  // 14
  // P = Pl Qr + Pr Ql is written last, because Qr lies behind Pl and is read up to step 11.
  Pl.set_add(U4, U2);
}

// ---- Blocks and the engine ----------------------------------------------------------

template <typename W>
void Series_EulerGamma_BM_AB<W>::B_BSR(const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& R,
                                       ExactFloat<W>& T, ExactFloat<W>& W1, ExactFloat<W>& W2, ExactFloat<W>& W3,
                                       u64_t a, u64_t c, upL_t s, int levels, StatusLine* status) const {
  // At the last level, or at 999 terms or fewer, one exact recursion runs with twice the task
  // count while its merges stay capped at ctx.tasks.
  if (levels == 0 || c - a <= 999) {
    StatusScope scope(status);
    scope.push(" -> ", 'B', 0);
    scope.push_count(this->range_digits(a, c), 'Y', 1);
    MulContext wide = ctx;
    wide.tasks = ctx.tasks >= 2 ? 2 * ctx.tasks : ctx.tasks;
    EulerGamma_BM_AB_BSR(*this, wide, P, Q, R, T, W1, W2, W3, a, c, s, ctx.tasks);
    return;
  }
  const u64_t m = split(a, c, false);
  // The halves take the same crossed quarter and half layout as the parallel fork.
  const upL_t h = (s / 2) & ~(upL_t)7, q = (s / 4) & ~(upL_t)7;
  ExactFloat<W> Pl = at(P, 0, q), Ql = at(Q, 0, q), Rl = at(R, 0, h), Tl = at(T, 0, h);
  ExactFloat<W> Pr = at(Q, q, q), Qr = at(P, q, q), Rr = at(R, h, h), Tr = at(T, h, h);
  {
    StatusScope lower(status);
    lower.push("0", 'G', 0);
    // The halves run one after the other, so each of them may use all three work arrays in full.
    B_BSR(ctx, Pl, Ql, Rl, Tl, W1, W2, W3, a, m, h, levels - 1, status);
  }
  {
    StatusScope upper(status);
    upper.push("1", 'G', 0);
    B_BSR(ctx, Pr, Qr, Rr, Tr, W1, W2, W3, m, c, h, levels - 1, status);
  }
  StatusScope merge(status);
  merge.push("-  ", 'G', 0);
  merge.push_count(words_to_digits<W>(Tl.L), 'Y', 1);
  // The lower results are widened, as in the parallel fork, so the merge may write over the whole
  // buffers.
  P = widened(Pl, whole_buffer(P)), Q = widened(Ql, whole_buffer(Q));
  R = widened(Rl, whole_buffer(R)), T = widened(Tl, whole_buffer(T));
  EulerGamma_BM_AB_BSR_merge(ctx, P, Q, R, T, Pr, Qr, Rr, Tr, W1, W2, W3);
}

namespace {

void push_block_labels(StatusScope& scope, u64_t N, u64_t end, u64_t index) {
  // Blocks are handled from the last one, so the terms already done are N - end out of N.
  scope.push_percent((s64_t)(N - end), (s64_t)N, 'G', 0);
  scope.push("  ", 'P', 0);
  scope.push_count(index, 'P', 0);
  scope.push(" ", 'P', 1);
}

// Folds a block in front of the running numbers to h words:
//   Q' = Qb Q,  R' = Rb Q^2 + R,  T' = Tb Q^3 + Pb Q R + Qb T.
template <typename W>
void psr_merge(const MulContext& ctx, const BigFloat<W>& Pb, const BigFloat<W>& Qb, const BigFloat<W>& Rb,
               BigFloat<W>& Tb, BigFloat<W>& Q, BigFloat<W>& R, BigFloat<W>& T, BigFloat<W>& T1, BigFloat<W>& T2,
               BigFloat<W>& T3, upL_t h) {
  using Transform = typename BigFloat<W>::Transform;
  // T1 = R Pb, to h words.
  T1.set_fmul(ctx, R, Pb, h);
  {
    alignas(64) unsigned char storage[kzp::TRANSFORM_STORAGE_BYTES];
    BasicTransform* t = kzp::prepare_transform<W>(ctx, 2 * h + 6, storage);
    kzp::TransformHelper hp(ctx, *t);
    // F_Q serves three products; its copy in the second buffer is consumed
    // by the square.
    Transform FQ = Q.forward_transform(hp.extra, *t, hp.buffer0, h);
    Transform F = T1.forward_transform(hp.extra, *t, hp.buffer1, h);
    T1.set_inverse_fmul(hp.extra, F, FQ, F.magnitude + FQ.magnitude, h);
    // Q's transform is copied into the second buffer, so the square can consume the copy while
    // buffer0 keeps F_Q for Q^3.
    std::memcpy(hp.buffer1, hp.buffer0, t->buffer_bytes);
    F = FQ;
    F.buffer = hp.buffer1;
    // T2 = Q^2 and, two lines on, T3 = Q^3.
    T2.set_inverse_fsqr(hp.extra, F, 2 * FQ.magnitude, h);
    F = T2.forward_transform(hp.extra, *t, hp.buffer1, h);
    T3.set_inverse_fmul(hp.extra, F, FQ, F.magnitude + FQ.magnitude, h);
  }
  // Tb is multiplied in place: Tb = Tb Q^3.
  Tb.set_fmul(ctx, Tb, T3, h);
  // T3 = Tb Q^3 + Pb Q R; this product is taken while R still holds its old value.
  T3.set_add(Tb, T1, h);
  T1.set_fmul(ctx, Rb, T2, h);
  // The old R is saved in T2, which is free because Q^2 was used just above.
  T2.set_BigFloat(R, h);
  // R restarts at its buffer start before it receives Rb Q^2 + R.
  R.T = R.base;
  R.set_add(T1, T2, h);
  // This call gives both Qb products of the formula: Qb T and the new Q.
  T1.set_mul_pair(ctx, h, Q, h, T, Qb, Q);
  T.T = T.base;
  T.set_add(T1, T3, h);
}

}  // namespace

template <typename W>
void Series_EulerGamma_BM_AB<W>::B_PSR(const MulContext& ctx, StatusLine* status, LogFile* log, const PSRPlan& plan,
                                       upL_t i0, BigFloat<W>& Q, BigFloat<W>& R, BigFloat<W>& T, BigFloat<W>& X,
                                       BigFloat<W>& Y, BigFloat<W>& Z) const {
  const std::vector<PSRBlock>& blocks = plan.blocks;
  const upL_t K = blocks.size();
  const u64_t N = plan.terms;
  const upL_t tasks = ctx.tasks;
  // flag is 1 when block i has at least half as many words as block i0, and it is passed to B_BSR
  // as its level count.
  auto flag = [&](upL_t i) { return 2 * blocks[i].block_words >= blocks[i0].block_words ? 1 : 0; };
  auto budget = [&](upL_t i) {
    return (upL_t)block_workspace<W>(blocks[i].block_words, this->level_pad, tasks, flag(i) && tasks >= 2).words;
  };
  {
    // The last block is computed first, and its results become Q, R and T directly.
    const PSRBlock& L = blocks[K - 1];
    if (log != nullptr) log->log_progress("Series A and B: ", K - 1, 0, N);
    StatusScope scope(status);
    push_block_labels(scope, N, L.end, K - 1);
    // D is the budget rounded down to 8 words; X holds W1 and P side by side, so it needs 2D
    // words.
    const upL_t f = budget(K - 1), D = f & ~(upL_t)7;
    if (X.AL < 2 * D) kzp::buffer_too_small("Series_EulerGamma_BM_AB::B_PSR()", X.AL, 2 * D);
    ExactFloat<W> P = exact_at(X, D, D), QE = exact_at(Q, 0, Q.AL), RE = exact_at(R, 0, R.AL),
                  TE = exact_at(T, 0, T.AL);
    ExactFloat<W> W1 = exact_at(X, 0, D), W2 = exact_at(Y, 0, Y.AL), W3 = exact_at(Z, 0, Z.AL);
    const ExactFloat<W>* numbers[3] = {&QE, &RE, &TE};
    // The lambda resets every view before it computes, so each run starts from the whole buffers.
    evaluate_checked<W>(
        [&] {
          P = exact_at(X, D, D), QE = exact_at(Q, 0, Q.AL), RE = exact_at(R, 0, R.AL), TE = exact_at(T, 0, T.AL);
          B_BSR(ctx, P, QE, RE, TE, W1, W2, W3, L.first, L.end, f, flag(K - 1), status);
        },
        log, L.first, L.end, numbers, 3, ctx.framework);
    Q = as_float(QE), R = as_float(RE), T = as_float(TE);
  }
  // The loop walks from K - 2 down to i0; for example, K = 5 and i0 = 1 give i = 3, 2, 1.
  for (upL_t i = K - 1; i-- > i0;) {
    const PSRBlock& B = blocks[i];
    if (log != nullptr) log->log_progress("Series A and B: ", i, N - B.end, N);
    StatusScope scope(status);
    push_block_labels(scope, N, B.end, i);
    // V is precision_first plus 9, rounded down to a multiple of 8; for example, 100 gives 104.
    const upL_t f = budget(i), U = f & ~(upL_t)7, V = (upL_t)((B.precision_first + 9) & ~(u64_t)7);
    // Pb and Qb share the first U words of X, and Tb gets M words so that it can also serve as a
    // float in the merge.
    const upL_t H = (f / 2) & ~(upL_t)7, M = std::max(U, V);
    if (X.AL < 2 * U || X.AL < U + V)
      kzp::buffer_too_small("Series_EulerGamma_BM_AB::B_PSR()", X.AL, std::max(2 * U, U + V));
    ExactFloat<W> Pb = exact_at(X, 0, H), Qb = exact_at(X, H, H), Rb = exact_at(Y, 0, U), Tb = exact_at(Z, 0, M);
    ExactFloat<W> W1 = exact_at(X, U, U), W2 = exact_at(Y, U, U), W3 = exact_at(Z, U, U);
    const ExactFloat<W>* numbers[4] = {&Pb, &Qb, &Rb, &Tb};
    evaluate_checked<W>(
        [&] {
          Pb = exact_at(X, 0, H), Qb = exact_at(X, H, H), Rb = exact_at(Y, 0, U), Tb = exact_at(Z, 0, M);
          B_BSR(ctx, Pb, Qb, Rb, Tb, W1, W2, W3, B.first, B.end, U, flag(i), status);
        },
        log, B.first, B.end, numbers, 4, ctx.framework);
    scope.push_count(words_to_digits<W>(T.L), 'Y', 1);
    // The merge temporaries start at word M of each array, past the block's numbers, with V words
    // each.
    BigFloat<W> T1 = float_at(X, M, V), T2 = float_at(Y, M, V), T3 = float_at(Z, M, V);
    BigFloat<W> TbF = as_float(Tb);
    // Each block is folded in front of the running Q, R and T, to the block's precision_first
    // words.
    psr_merge(ctx, as_float(Pb), as_float(Qb), as_float(Rb), TbF, Q, R, T, T1, T2, T3, (upL_t)B.precision_first);
  }
}

#define INSTANTIATE(W)                                                                                                 \
  template class Series_EulerGamma_BM_AB<W>;                                                                           \
  template void EulerGamma_BM_AB_BSR<W>(const Series_EulerGamma_BM_AB<W>&, const MulContext&, ExactFloat<W>&,          \
                                        ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&,                \
                                        ExactFloat<W>&, ExactFloat<W>&, u64_t, u64_t, upL_t, upL_t);                   \
  template void EulerGamma_BM_AB_BSR_merge<W>(                                                                         \
      const MulContext&, ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&, const ExactFloat<W>&,         \
      const ExactFloat<W>&, const ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&);
// Both word sizes are instantiated.
INSTANTIATE(kzp::u32_t)
INSTANTIATE(kzp::u64_t)
#undef INSTANTIATE

}  // namespace tarnex
