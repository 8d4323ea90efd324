// The binary-splitting recursions of three-integer series: exact on ExactFloat
// records with running hashes, and truncated on BigFloat records.
#include <algorithm>
#include <type_traits>
#include <utility>

#include "platform/parallel/frameworks.h"
#include "series/p2b3.h"
#include "series/pair_product.h"
#include "series/views.h"

namespace tarnex {

namespace {

// Forks stop below this many terms.
constexpr u64_t FORK_TERMS = 1000;
// Caps the precisions in P2B3_ASR_merge before they are narrowed to upL_t, so a precision above
// 2^63 words is clamped to 2^63.
constexpr u64_t MAX_PRECISION = (u64_t)1 << 63;

// A range is a leaf when it is shorter than the series' leaf_terms or has at most one term. The
// second test keeps one term from being split even when leaf_terms is 0 or 1.
template <typename W>
bool is_leaf(const BinarySplittingSeries<W>& s, u64_t a, u64_t b) {
  return b - a < s.leaf_terms || b - a <= 1;
}

// The leaf's second scratch integer over the context's scratch, never claiming
// more words than the scratch holds.
template <typename W>
BasicInt<W> scratch_int(const MulContext& ctx, upL_t words) {
  // The length is the smaller of the request and the scratch's size in words. For example, 4096
  // scratch bytes with W = u64_t give at most 512 words, even when S holds 1000.
  return BasicInt<W>(static_cast<W*>(ctx.scratch), std::min<upL_t>(words, ctx.scratch_bytes / sizeof(W)));
}

// Runs the series' BSR_End into integers laid over the records' whole buffers, then writes the
// lengths back. S (the recursion's D or T) is the first scratch integer, so its words are
// overwritten.
template <typename W, typename Record>
void leaf(const BSS_P2B3_Type0<W>& s, const MulContext& ctx, Record& P, Record& Q, Record& R, const Record& S, u64_t a,
          u64_t b) {
  // Each integer starts at base with the whole capacity AL, not at T, so the leaf's value always
  // begins at the start of its buffer.
  BasicInt<W> p(P.base, P.AL), q(Q.base, Q.AL), r(R.base, R.AL), s1(S.base, S.AL);
  BasicInt<W> s2 = scratch_int<W>(ctx, S.AL);
  s.BSR_End(p, q, r, s1, s2, a, b);
  // T goes back to base because the leaf wrote from there, and exp is 0 because a leaf value is an
  // integer. Exact records take the leaf's hash; float records get sign 1.
  for (auto [x, y] : {std::pair<Record*, BasicInt<W>*>{&P, &p}, {&Q, &q}, {&R, &r}}) {
    x->T = x->base;
    x->L = y->L;
    x->exp = 0;
    if constexpr (std::is_same_v<Record, ExactFloat<W>>)
      x->hash = y->hash;
    else
      x->sign = 1;
  }
}

// One forked half of the exact recursion. It holds its own copy of the context and h-word views at
// offset of each of the four buffers, so the two halves write disjoint words. After run_two, the
// parent reads its P, Q and R as that half's results.
template <typename W>
struct ExactTask : BasicAction {
  const BSS_P2B3_Type0<W>& series;
  MulContext ctx;
  ExactFloat<W> P, Q, R, D;
  u64_t a, b;
  upL_t n, merge_tasks;
  ExactTask(const BSS_P2B3_Type0<W>& s, const MulContext& c, const ExactFloat<W>& P0, const ExactFloat<W>& Q0,
            const ExactFloat<W>& R0, const ExactFloat<W>& D0, upL_t offset, upL_t h, u64_t a, u64_t b, upL_t mt)
      : series(s),
        ctx(c),
        P(view_at(P0, offset, h)),
        Q(view_at(Q0, offset, h)),
        R(view_at(R0, offset, h)),
        D(view_at(D0, offset, h)),
        a(a),
        b(b),
        n(h),
        merge_tasks(mt) {}
  void run() override { P2B3_BSR_exact(series, ctx, P, Q, R, D, a, b, n, merge_tasks); }
};

// The truncated counterpart of ExactTask. It carries its own precision, so the right half can be
// kept only to the precision at its first term.
template <typename W>
struct AsrTask : BasicAction {
  const BSS_P2B3_Type0<W>& series;
  MulContext ctx;
  BigFloat<W> P, Q, R, T;
  u64_t a, b;
  upL_t n;
  u64_t precision, full_precision;
  upL_t merge_tasks;
  AsrTask(const BSS_P2B3_Type0<W>& s, const MulContext& c, const BigFloat<W>& P0, const BigFloat<W>& Q0,
          const BigFloat<W>& R0, const BigFloat<W>& T0, upL_t offset, upL_t h, u64_t a, u64_t b, u64_t precision,
          u64_t full_precision, upL_t mt)
      : series(s),
        ctx(c),
        P(view_at(P0, offset, h)),
        Q(view_at(Q0, offset, h)),
        R(view_at(R0, offset, h)),
        T(view_at(T0, offset, h)),
        a(a),
        b(b),
        n(h),
        precision(precision),
        full_precision(full_precision),
        merge_tasks(mt) {}
  void run() override { P2B3_BSR_ASR(series, ctx, P, Q, R, T, a, b, n, precision, full_precision, merge_tasks); }
};

// The words each fork may hand on: n, but never more than the buffers hold.
template <typename Record>
upL_t usable_words(upL_t n, const Record& P, const Record& Q, const Record& R, const Record& D) {
  // D (or T) counts as well, because each forked half also gets its own h-word slice of the
  // temporary.
  return std::min({n, room_from_words(P), room_from_words(Q), room_from_words(R), room_from_words(D)});
}

}  // namespace

template <typename W>
void P2B3_exact_merge(const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& R,
                      const ExactFloat<W>& P1, const ExactFloat<W>& Q1, const ExactFloat<W>& R1,
                      const ExactFloat<W>& P2, const ExactFloat<W>& Q2, const ExactFloat<W>& R2, ExactFloat<W>& D,
                      bool negative) {
  // Every operand of a pair is transformed before the pair writes over it, and
  // P, which lies over P2, is written only after D = P2 R1 has read P2: so the
  // outputs may lie over the halves that were just consumed.
  const s64_t zero = 0;
  // The first pair shares R1 (D = P2 R1, R = R2 R1) and the second shares Q2 (P = P1 Q2, Q = Q1
  // Q2). Together with the sum below, this gives P = P1 Q2 ± R1 P2.
  exact_mul_two_pairs(ctx, D, R, P2, R1, R2, P, Q, P1, Q2, Q1, &zero);
  strip_low_zeros8(R);
  strip_low_zeros8(Q);
  // The sign comes from odd_lower applied to the left half's range [a, m); for a non-alternating
  // series it is not used.
  if (negative)
    P -= D;
  else
    P += D;
}

// The left half is computed in place at the start of the buffers. The right half is computed into
// views just after the left half's words, so the left results stay intact. D serves as the shared
// temporary for both halves and for the merge.
template <typename W>
void P2B3_BSR_exact_seq(const BSS_P2B3_Type0<W>& s, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q,
                        ExactFloat<W>& R, ExactFloat<W>& D, u64_t a, u64_t b) {
  if (is_leaf(s, a, b)) {
    leaf(s, ctx, P, Q, R, D, a, b);
    return;
  }
  const u64_t m = inner_split(s.split_sequential(a, b), a, b);
  P2B3_BSR_exact_seq(s, ctx, P, Q, R, D, a, m);
  // R1 is not const because reduce_halves may divide it in place; Q2 below is not const for the
  // same reason.
  const ExactFloat<W> P1 = P, Q1 = Q;
  ExactFloat<W> R1 = R;
  ExactFloat<W> P2 = view_after(P1), Q2 = view_after(Q1), R2 = view_after(R1);
  P2B3_BSR_exact_seq(s, ctx, P2, Q2, R2, D, m, b);
  // Only this sequential exact recursion calls reduce_halves; the forked and truncated recursions
  // merge their halves unreduced.
  s.reduce_halves(R1, Q2, a, m, b);
  // The outputs are reset to the whole buffers, so the merge writes from the start over the halves
  // it consumes.
  P = whole_buffer(P1);
  Q = whole_buffer(Q1);
  R = whole_buffer(R1);
  P2B3_exact_merge(ctx, P, Q, R, P1, Q1, R1, P2, Q2, R2, D, odd_lower(s.alternating, a, m));
}

template <typename W>
void P2B3_BSR_exact(const BSS_P2B3_Type0<W>& s, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q,
                    ExactFloat<W>& R, ExactFloat<W>& D, u64_t a, u64_t b, upL_t n, upL_t merge_tasks) {
  // For example, with 4 tasks a range of 1500 terms forks, while one of 999 terms runs
  // sequentially.
  if (ctx.tasks <= 1 || b - a < FORK_TERMS) {
    P2B3_BSR_exact_seq(s, sequential_context(ctx, merge_tasks), P, Q, R, D, a, b);
    return;
  }
  const u64_t m = inner_split(s.split_by_size(a, b), a, b);
  MulContext left = ctx, right = ctx;
  ctx.split(left, right);
  // Each of P, Q, R and D is cut into two h-word slices: the left half uses offset 0, the right
  // offset h.
  const upL_t h = fork_half(usable_words(n, P, Q, R, D));
  ExactTask<W> lo(s, left, P, Q, R, D, 0, h, a, m, merge_tasks);
  ExactTask<W> hi(s, right, P, Q, R, D, h, h, m, b, merge_tasks);
  // The merge reads lo's and hi's records right after this call, so both halves must have finished
  // when run_two returns.
  ctx.framework->run_two(lo, hi);
  MulContext merge = ctx;
  // The merge runs on no more tasks than merge_tasks, whatever the context had before the split.
  merge.tasks = min_tasks(ctx.tasks, merge_tasks);
  P = whole_buffer(P);
  Q = whole_buffer(Q);
  R = whole_buffer(R);
  P2B3_exact_merge(merge, P, Q, R, lo.P, lo.Q, lo.R, hi.P, hi.Q, hi.R, D, odd_lower(s.alternating, a, m));
}

template <typename W>
void P2B3_ASR_merge(const MulContext& ctx, BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& R, const BigFloat<W>& P1,
                    const BigFloat<W>& Q1, const BigFloat<W>& R1, const BigFloat<W>& P2, const BigFloat<W>& Q2,
                    const BigFloat<W>& R2, BigFloat<W>& T, u64_t pl, u64_t pr, bool negative) {
  pl = std::min(pl, MAX_PRECISION);
  pr = std::min(pr, MAX_PRECISION);
  // T = P2 R1 is kept to pr words, since the right half's part matters only to that precision. R =
  // R2 R1, P = P1 Q2 and Q = Q1 Q2 are kept to pl words.
  float_mul_two_pairs(ctx, T, (upL_t)pr, R, (upL_t)pl, P2, R1, R2, P, (upL_t)pl, Q, (upL_t)pl, P1, Q2, Q1);
  // A zero-length result is not stripped.
  if (R.L != 0) strip_low_zeros8(R);
  if (Q.L != 0) strip_low_zeros8(Q);
  // The sum's destination must not overlap its operands: P's top words move to
  // the scratch first.
  BigFloat<W> Pc(static_cast<W*>(ctx.scratch), ctx.scratch_bytes / sizeof(W));
  // Pc spans the whole scratch. Copying P (to pl words) here frees P's buffer to take the sum.
  Pc.set_BigFloat(P, (upL_t)pl);
  P = whole_buffer(P);
  if (negative)
    P.set_sub(Pc, T, (upL_t)pl);
  else
    P.set_add(Pc, T, (upL_t)pl);
}

// This follows P2B3_BSR_exact_seq but carries no hashes and no reduce_halves call. The left half
// keeps the caller's precision; the right half keeps pr, the precision at its first term m.
template <typename W>
void P2B3_BSR_ASR_seq(const BSS_P2B3_Type0<W>& s, const MulContext& ctx, BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& R,
                      BigFloat<W>& T, u64_t a, u64_t b, u64_t precision, u64_t full_precision) {
  if (is_leaf(s, a, b)) {
    leaf(s, ctx, P, Q, R, T, a, b);
    return;
  }
  const u64_t m = inner_split(s.split_sequential(a, b), a, b);
  // pr is computed before either half runs, because the right half and the merge both need it.
  const u64_t pr = s.PrecisionAtIndex(m, full_precision);
  P2B3_BSR_ASR_seq(s, ctx, P, Q, R, T, a, m, precision, full_precision);
  const BigFloat<W> P1 = P, Q1 = Q, R1 = R;
  BigFloat<W> P2 = view_after(P1), Q2 = view_after(Q1), R2 = view_after(R1);
  P2B3_BSR_ASR_seq(s, ctx, P2, Q2, R2, T, m, b, pr, full_precision);
  P = whole_buffer(P1);
  Q = whole_buffer(Q1);
  R = whole_buffer(R1);
  P2B3_ASR_merge(ctx, P, Q, R, P1, Q1, R1, P2, Q2, R2, T, precision, pr, odd_lower(s.alternating, a, m));
}

template <typename W>
void P2B3_BSR_ASR(const BSS_P2B3_Type0<W>& s, const MulContext& ctx, BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& R,
                  BigFloat<W>& T, u64_t a, u64_t b, upL_t n, u64_t precision, u64_t full_precision, upL_t merge_tasks) {
  if (ctx.tasks <= 1 || b - a < FORK_TERMS) {
    P2B3_BSR_ASR_seq(s, sequential_context(ctx, merge_tasks), P, Q, R, T, a, b, precision, full_precision);
    return;
  }
  const u64_t m = inner_split(s.split_by_size(a, b), a, b);
  const u64_t pr = s.PrecisionAtIndex(m, full_precision);
  MulContext left = ctx, right = ctx;
  ctx.split(left, right);
  const upL_t h = fork_half(usable_words(n, P, Q, R, T));
  AsrTask<W> lo(s, left, P, Q, R, T, 0, h, a, m, precision, full_precision, merge_tasks);
  // Only the right half is narrowed to pr; the left keeps precision, matching the sequential
  // recursion.
  AsrTask<W> hi(s, right, P, Q, R, T, h, h, m, b, pr, full_precision, merge_tasks);
  ctx.framework->run_two(lo, hi);
  MulContext merge = ctx;
  merge.tasks = min_tasks(ctx.tasks, merge_tasks);
  P = whole_buffer(P);
  Q = whole_buffer(Q);
  R = whole_buffer(R);
  P2B3_ASR_merge(merge, P, Q, R, lo.P, lo.Q, lo.R, hi.P, hi.Q, hi.R, T, precision, pr, odd_lower(s.alternating, a, m));
}

// Instantiates all six recursion functions for one word type.
#define TARNEX_P2B3_RECURSIONS(W)                                                                                      \
  template void P2B3_exact_merge<W>(                                                                                   \
      const MulContext&, ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&, const ExactFloat<W>&, const ExactFloat<W>&,   \
      const ExactFloat<W>&, const ExactFloat<W>&, const ExactFloat<W>&, const ExactFloat<W>&, ExactFloat<W>&, bool);   \
  template void P2B3_BSR_exact_seq<W>(const BSS_P2B3_Type0<W>&, const MulContext&, ExactFloat<W>&, ExactFloat<W>&,     \
                                      ExactFloat<W>&, ExactFloat<W>&, u64_t, u64_t);                                   \
  template void P2B3_BSR_exact<W>(const BSS_P2B3_Type0<W>&, const MulContext&, ExactFloat<W>&, ExactFloat<W>&,         \
                                  ExactFloat<W>&, ExactFloat<W>&, u64_t, u64_t, upL_t, upL_t);                         \
  template void P2B3_ASR_merge<W>(const MulContext&, BigFloat<W>&, BigFloat<W>&, BigFloat<W>&, const BigFloat<W>&,     \
                                  const BigFloat<W>&, const BigFloat<W>&, const BigFloat<W>&, const BigFloat<W>&,      \
                                  const BigFloat<W>&, BigFloat<W>&, u64_t, u64_t, bool);                               \
  template void P2B3_BSR_ASR_seq<W>(const BSS_P2B3_Type0<W>&, const MulContext&, BigFloat<W>&, BigFloat<W>&,           \
                                    BigFloat<W>&, BigFloat<W>&, u64_t, u64_t, u64_t, u64_t);                           \
  template void P2B3_BSR_ASR<W>(const BSS_P2B3_Type0<W>&, const MulContext&, BigFloat<W>&, BigFloat<W>&, BigFloat<W>&, \
                                BigFloat<W>&, u64_t, u64_t, upL_t, u64_t, u64_t, upL_t);
// Both word sizes, to match the u32_t and u64_t instantiations of BSS_P2B3_Type0 in the engine.
TARNEX_P2B3_RECURSIONS(u32_t)
TARNEX_P2B3_RECURSIONS(u64_t)

}  // namespace tarnex
