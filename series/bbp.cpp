// The recursion and in-memory engine of series of independent rational terms.
#include "series/bbp.h"

#include <algorithm>

#include "numbers/transform_products.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "series/modular_check.h"
#include "series/views.h"

namespace tarnex {

namespace {

// Ranges with fewer terms than this are never split across tasks: P2B2_BSR and B_BSR take their
// sequential paths below it.
constexpr u64_t FORK_TERMS = 1000;

// A forkable half of P2B2_BSR. It holds its own context, its own P, Q and T records and its term
// range. After run_two, the parent reads each half's results from lo.P, lo.Q, hi.P and hi.Q.
template <typename W>
struct BbpTask : BasicAction {
  const BSS_P2B2_BBP<W>& series;
  MulContext ctx;
  ExactFloat<W> P, Q, T;
  u64_t a, b;
  // n is the word budget of each of P, Q and T for this half. merge_tasks is passed on unchanged
  // to every recursive call.
  upL_t n, merge_tasks;
  BbpTask(const BSS_P2B2_BBP<W>& s, const MulContext& c, const ExactFloat<W>& P, const ExactFloat<W>& Q,
          const ExactFloat<W>& T, u64_t a, u64_t b, upL_t n, upL_t mt)
      : series(s), ctx(c), P(P), Q(Q), T(T), a(a), b(b), n(n), merge_tasks(mt) {}
  void run() override { P2B2_BSR(series, ctx, P, Q, T, a, b, n, merge_tasks); }
};

// Copies the context and doubles its task count when it has at least two; for example, 3 tasks
// become 6. A single-task context comes back as is, which sends P2B2_BSR straight to its
// sequential path.
MulContext fork_context(const MulContext& ctx) {
  MulContext c = ctx;
  if (ctx.tasks >= 2) c.tasks = 2 * ctx.tasks;
  return c;
}

// Block k in front of the running fraction (P, Q) to p words, through one
// transform: Q_k's forward transform serves the first two products, the
// running Q's the last two.
//   T2 = Q_k P,  Q = Q_k Q,  T1 = P_k Q(previous),  P = T1 ± T2
template <typename W>
void block_merge(const MulContext& ctx, BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& T1, BigFloat<W>& T2,
                 const BigFloat<W>& Pk, const BigFloat<W>& Qk, u64_t p, bool negative) {
  using Transform = typename BigFloat<W>::Transform;
  // The transform must hold the longest product: Q_k times P, or Q times the longer of P_k and
  // Q_k. Six words are added on top when it is prepared.
  const upL_t n = std::max(Qk.L + P.L, Q.L + std::max(Pk.L, Qk.L));
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = prepare_transform<W>(ctx, n + 6, storage);
  TransformHelper h(ctx, *t);
  const upL_t q = (upL_t)p;
  // Two buffers serve four transforms. buffer1 takes P's transform, then Q's once T2 has been
  // written. buffer0 takes Q_k's, then P_k's once the new Q has been written.
  Transform qk = Qk.forward_transform(h.extra, *t, h.buffer0, q);
  Transform pr = P.forward_transform(h.extra, *t, h.buffer1, q);
  T2 = whole_buffer(T2);
  T2.set_inverse_fmul(h.extra, pr, qk, pr.magnitude + qk.magnitude, q);
  Transform qr = Q.forward_transform(h.extra, *t, h.buffer1, q);
  Q = whole_buffer(Q);
  Q.set_inverse_fmul(h.extra, qk, qr, qk.magnitude + qr.magnitude, q);
  Transform pk = Pk.forward_transform(h.extra, *t, h.buffer0, q);
  // T1 is written only now because in B_PSR both P_k and Q_k lie in T1, and both have been
  // transformed by this point.
  T1 = whole_buffer(T1);
  T1.set_inverse_fmul(h.extra, pk, qr, pk.magnitude + qr.magnitude, q);
  P = whole_buffer(P);
  // The sum is kept to q words. negative means the block has an odd number of terms of an
  // alternating series, so the result is P_k Q minus Q_k P.
  if (negative)
    P.set_sub(T1, T2, q);
  else
    P.set_add(T1, T2, q);
}

// Shows the share of terms beyond the block's end, then the block's index. With 1000 terms and a
// block ending at 750, the percentage shows 250 of 1000; blocks are summed from the back.
void push_block_labels(StatusScope& scope, u64_t terms, u64_t end, upL_t index) {
  scope.push_percent((s64_t)(terms - end), (s64_t)terms, 'G', 1);
  scope.push("  ", 'P', 1);
  scope.push_count(index, 'P', 1);
  scope.push(" ", 'P', 1);
}

}  // namespace

template <typename W>
void P2B2_BSR_merge(const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, const ExactFloat<W>& P1,
                    const ExactFloat<W>& Q1, const ExactFloat<W>& P2, const ExactFloat<W>& Q2, ExactFloat<W>& T,
                    bool negative) {
  using Transform = typename ExactFloat<W>::Transform;
  // The transform is sized to the longest of the three products P2 Q1, Q1 Q2 and P1 Q2.
  const upL_t n = std::max({Q1.L + P2.L, Q2.L + P1.L, Q1.L + Q2.L});
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = prepare_transform<W>(ctx, n, storage);
  TransformHelper h(ctx, *t);
  // Each operand is transformed before the product that may lie over it is
  // written: Q1 serves T and Q, Q2 serves Q and P.
  Transform q1(t, h.buffer0, Q1, h.extra);
  Transform p2(t, h.buffer1, P2, h.extra);
  T = whole_buffer(T);
  T.set_inverse_fmul(h.extra, p2, q1);
  // buffer1 held P2's transform until T was written and now takes Q2's. buffer0 later swaps Q1's
  // transform for P1's once Q is written. This means at most two transforms live at once.
  Transform q2(t, h.buffer1, Q2, h.extra);
  Q = whole_buffer(Q);
  Q.set_inverse_fmul(h.extra, q1, q2);
  Transform p1(t, h.buffer0, P1, h.extra);
  P = whole_buffer(P);
  P.set_inverse_fmul(h.extra, p1, q2, T.exp);
  // With negative set, the result is P1 Q2 minus P2 Q1, so the higher half enters with a minus
  // sign.
  if (negative)
    P -= T;
  else
    P += T;
}

template <typename W>
void P2B2_BSR_seq(const BSS_P2B2_BBP<W>& s, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& T,
                  u64_t a, u64_t b) {
  // Leaf case: fewer terms than the series' leaf size, or at most one term. BSR_End fills P and Q
  // over their whole buffers and uses T as scratch.
  if (b - a < s.leaf_terms || b - a <= 1) {
    P = whole_buffer(P);
    Q = whole_buffer(Q);
    T = whole_buffer(T);
    s.BSR_End(P, Q, T, a, b);
    return;
  }
  const u64_t m = inner_split(s.split_sequential(a, b), a, b);
  P2B2_BSR_seq(s, ctx, P, Q, T, a, m);
  // The lower half's records are copied here because the merge reads them while it writes P and Q.
  // The higher half reuses T as its temporary.
  const ExactFloat<W> P1 = P, Q1 = Q;
  ExactFloat<W> P2 = view_after(P1), Q2 = view_after(Q1);
  P2B2_BSR_seq(s, ctx, P2, Q2, T, m, b);
  P2B2_BSR_merge(ctx, P, Q, P1, Q1, P2, Q2, T, odd_lower(s.alternating, a, m));
}

template <typename W>
void P2B2_BSR(const BSS_P2B2_BBP<W>& s, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& T,
              u64_t a, u64_t b, upL_t n, upL_t merge_tasks) {
  // With one task, or fewer than FORK_TERMS terms, the whole range runs sequentially on a context
  // built from merge_tasks.
  if (ctx.tasks <= 1 || b - a < FORK_TERMS) {
    P2B2_BSR_seq(s, sequential_context(ctx, merge_tasks), P, Q, T, a, b);
    return;
  }
  const u64_t m = inner_split(s.split_by_size(a, b), a, b);
  MulContext left = ctx, right = ctx;
  ctx.split(left, right);
  // h comes from the smallest of n and the room in the three buffers. The lower half gets words at
  // offset 0 and the higher half at offset h, each h words of P, Q and T.
  const upL_t h = fork_half(std::min({n, room_from_words(P), room_from_words(Q), room_from_words(T)}));
  BbpTask<W> lo(s, left, view_at(P, 0, h), view_at(Q, 0, h), view_at(T, 0, h), a, m, h, merge_tasks);
  BbpTask<W> hi(s, right, view_at(P, h, h), view_at(Q, h, h), view_at(T, h, h), m, b, h, merge_tasks);
  // The merge below reads lo and hi only after run_two has returned.
  ctx.framework->run_two(lo, hi);
  MulContext merge = ctx;
  merge.tasks = min_tasks(ctx.tasks, merge_tasks);
  P2B2_BSR_merge(merge, P, Q, lo.P, lo.Q, hi.P, hi.Q, T, odd_lower(s.alternating, a, m));
}

template <typename W>
BlockWorkspace BSS_P2B2_BBP<W>::block_memory(u64_t n, u64_t D, upL_t tasks) const {
  return fork_workspace<W>(n, this->level_pad, D, tasks);
}

template <typename W>
void BSS_P2B2_BBP<W>::B_BSR(const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& T, u64_t a,
                            u64_t b, upL_t n, int depth, StatusLine* status) const {
  StatusScope scope(status);
  // When the depth is used up or the range has fewer than FORK_TERMS terms, the block goes to
  // P2B2_BSR on a forked context. The caller's task count becomes merge_tasks.
  if (depth <= 0 || b - a < FORK_TERMS) {
    scope.push(" -> ", 'B', 1);
    scope.push_count(this->range_digits(a, b), 'Y', 1);
    P2B2_BSR(*this, fork_context(ctx), P, Q, T, a, b, n, ctx.tasks);
    return;
  }
  const u64_t m = inner_split(this->split_by_size(a, b), a, b);
  // P and Q are halved at offsets 0 and h, but T is not split. The halves below run one after the
  // other with the full context, and each uses all of T as its temporary.
  const upL_t h = fork_half(std::min({n, room_from_words(P), room_from_words(Q)}));
  ExactFloat<W> P1 = view_at(P, 0, h), Q1 = view_at(Q, 0, h);
  ExactFloat<W> P2 = view_at(P, h, h), Q2 = view_at(Q, h, h);
  {
    StatusScope s(status);
    s.push("0", 'G', 1);
    B_BSR(ctx, P1, Q1, T, a, m, h, depth - 1, status);
  }
  {
    StatusScope s(status);
    s.push("1", 'G', 1);
    B_BSR(ctx, P2, Q2, T, m, b, h, depth - 1, status);
  }
  StatusScope s(status);
  s.push("-  ", 'G', 1);
  s.push_count(words_to_digits<W>(P1.L), 'Y', 1);
  P = whole_buffer(P);
  Q = whole_buffer(Q);
  P2B2_BSR_merge(ctx, P, Q, P1, Q1, P2, Q2, T, odd_lower(this->alternating, a, m));
}

template <typename W>
void BSS_P2B2_BBP<W>::B_PSR(const MulContext& ctx, StatusLine* status, LogFile* log, const PSRPlan& plan,
                            upL_t first_block, BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& T1, BigFloat<W>& T2) const {
  const std::vector<PSRBlock>& blocks = plan.blocks;
  const upL_t K = blocks.size();
  if (first_block >= K)
    assertion_failure("Invalid Function Parameters:   ", "BSS_P2B2_BBP::B_PSR()",
                      "No block of the plan is left to sum.");
  const u64_t N = plan.terms;
  const u64_t first_words = blocks[first_block].block_words;
  // Blocks at least half as large as the first block get depth 1. With first_words 1000, a block
  // of 600 words gets depth 1 and one of 400 gets depth 0.
  auto depth = [&](const PSRBlock& k) { return 2 * k.block_words >= first_words ? 1 : 0; };
  auto words = [&](const PSRBlock& k) {
    // The last flag asks for the workspace with a sequential top, which applies only to depth-1
    // blocks when there are at least two tasks.
    return block_workspace<W>(k.block_words, this->level_pad, ctx.tasks, depth(k) == 1 && ctx.tasks >= 2).words;
  };
  const char* here = "BSS_P2B2_BBP::B_PSR()";

  {
    // The last block is evaluated straight into P, Q and T1, each over its whole capacity, so each
    // needs at least f words.
    const PSRBlock& L = blocks[K - 1];
    const upL_t f = (upL_t)words(L);
    for (const BigFloat<W>* x : {&P, &Q, &T1})
      if (x->AL < f) throw_BufferTooSmall(here, x->AL, f);
    if (log != nullptr) log->log_progress("Series: ", K - 1, 0, N);
    StatusScope scope(status);
    push_block_labels(scope, N, L.end, K - 1);
    ExactFloat<W> Pe = exact_at(P, 0, P.AL), Qe = exact_at(Q, 0, Q.AL), Te = exact_at(T1, 0, T1.AL);
    const ExactFloat<W>* numbers[] = {&Pe, &Qe};
    evaluate_checked<W>(
        [&] {
          Pe = whole_buffer(Pe), Qe = whole_buffer(Qe), Te = whole_buffer(Te);
          B_BSR(ctx, Pe, Qe, Te, L.first, L.end, f, depth(L), status);
        },
        log, L.first, L.end, numbers, 2, ctx.framework);
    // The running sum starts as the last block's exact P and Q.
    P = as_float(Pe);
    Q = as_float(Qe);
  }

  // Walks from block K−2 down to first_block, since the postfix decrement tests k before lowering
  // it. With K = 5 and first_block 1, k takes 3, 2 and 1.
  for (upL_t k = K - 1; k-- > first_block;) {
    const PSRBlock& B = blocks[k];
    // The workspace is rounded down to a multiple of 8 words; for example, 1003 becomes 1000.
    const upL_t e = (upL_t)words(B) & ~(upL_t)7;
    if (log != nullptr) log->log_progress("Series: ", k, N - B.end, N);
    StatusScope scope(status);
    push_block_labels(scope, N, B.end, k);
    // T1 holds P_k in its first e words and Q_k in the next e, and T2 gives the block its
    // temporary.
    if (T1.AL < 2 * e) throw_BufferTooSmall(here, T1.AL, 2 * e);
    if (T2.AL < e) throw_BufferTooSmall(here, T2.AL, e);
    ExactFloat<W> Pe = exact_at(T1, 0, e), Qe = exact_at(T1, e, e), Te = exact_at(T2, 0, e);
    const ExactFloat<W>* numbers[] = {&Pe, &Qe};
    evaluate_checked<W>(
        [&] {
          Pe = whole_buffer(Pe), Qe = whole_buffer(Qe), Te = whole_buffer(Te);
          B_BSR(ctx, Pe, Qe, Te, B.first, B.end, e, depth(B), status);
        },
        log, B.first, B.end, numbers, 2, ctx.framework);
    scope.push_count(words_to_digits<W>(P.L), 'Y', 1);
    // Minus when the series alternates and the block has an odd number of terms, as for a block
    // [10, 13).
    block_merge(ctx, P, Q, T1, T2, as_float(Pe), as_float(Qe), B.precision_first,
                this->alternating && ((B.end - B.first) & 1) != 0);
  }
}

#define TARNEX_BBP(W)                                                                                                  \
  template void P2B2_BSR_merge<W>(const MulContext&, ExactFloat<W>&, ExactFloat<W>&, const ExactFloat<W>&,             \
                                  const ExactFloat<W>&, const ExactFloat<W>&, const ExactFloat<W>&, ExactFloat<W>&,    \
                                  bool);                                                                               \
  template void P2B2_BSR_seq<W>(const BSS_P2B2_BBP<W>&, const MulContext&, ExactFloat<W>&, ExactFloat<W>&,             \
                                ExactFloat<W>&, u64_t, u64_t);                                                         \
  template void P2B2_BSR<W>(const BSS_P2B2_BBP<W>&, const MulContext&, ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&, \
                            u64_t, u64_t, upL_t, upL_t);                                                               \
  template class BSS_P2B2_BBP<W>;
// Instantiates everything once for 32-bit words and once for 64-bit words.
TARNEX_BBP(u32_t)
TARNEX_BBP(u64_t)

}  // namespace tarnex
