// The two-integer recursion of Taylor-like series.
#include "series/two_term.h"

#include <algorithm>
#include <utility>

#include "numbers/transform_products.h"
#include "platform/parallel/frameworks.h"
#include "series/views.h"

namespace tarnex {

namespace {

// Ranges with fewer terms than this run the sequential recursion in E_Taylor_BSR, however many
// tasks there are.
constexpr u64_t FORK_TERMS = 1000;

// One forked half of E_Taylor_BSR. Its P, Q and T are views into the caller's buffers, each with n
// words of room. After run_two returns, the caller reads the half's results from its P and Q.
template <typename W>
struct TwoTermTask : BasicAction {
  const BSS_TwoTerm<W>& series;
  MulContext ctx;
  ExactFloat<W> P, Q, T;
  u64_t a, b;
  upL_t n, merge_tasks;
  TwoTermTask(const BSS_TwoTerm<W>& s, const MulContext& c, const ExactFloat<W>& P, const ExactFloat<W>& Q,
              const ExactFloat<W>& T, u64_t a, u64_t b, upL_t n, upL_t mt)
      : series(s), ctx(c), P(P), Q(Q), T(T), a(a), b(b), n(n), merge_tasks(mt) {}
  void run() override { E_Taylor_BSR(series, ctx, P, Q, T, a, b, n, merge_tasks); }
};

}  // namespace

// Merges two adjacent ranges as Q = Q1·Q2 and P = P1·Q2 ± P2, taking the minus when alternate is
// set. The transform is sized for max(P1.L, Q1.L) + Q2.L words.
template <typename W>
void E_Taylor_BSR_merge(const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, const ExactFloat<W>& P1,
                        const ExactFloat<W>& Q1, const ExactFloat<W>& P2, const ExactFloat<W>& Q2, bool alternate) {
  using Transform = typename ExactFloat<W>::Transform;
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = prepare_transform<W>(ctx, std::max(P1.L, Q1.L) + Q2.L, storage);
  TransformHelper h(ctx, *t);
  // Q2 is transformed once for both products; every operand is transformed
  // before the product that may lie over it is written.
  Transform q2(t, h.buffer1, Q2, h.extra);
  // Q1 goes into buffer0 before Q is written, because in the sequential recursion Q and Q1 share
  // one buffer. buffer0 is used again for P1 only after Q's product is complete.
  Transform q1(t, h.buffer0, Q1, h.extra);
  Q = whole_buffer(Q);
  Q.set_inverse_fmul(h.extra, q1, q2);
  // P2 is added or subtracted only after the product, because P2 may sit past the lower results in
  // the same memory that the product fills.
  strip_low_zeros8(Q);
  Transform p1(t, h.buffer0, P1, h.extra);
  P = whole_buffer(P);
  P.set_inverse_fmul(h.extra, p1, q2, 0);
  if (alternate)
    P -= P2;
  else
    P += P2;
}

template <typename W>
void E_Taylor_BSR_seq(const BSS_TwoTerm<W>& s, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q,
                      ExactFloat<W>& T, u64_t a, u64_t b) {
  // At the leaf, BSR_End writes the integers into the P and Q buffers. The floats are then pointed
  // at those buffers with exponent 0 and given the leaf's hash.
  if (b - a < s.leaf_terms || b - a <= 1) {
    BasicInt<W> p(P.base, P.AL), q(Q.base, Q.AL);
    s.BSR_End(p, q, a, b);
    for (auto [x, y] : {std::pair<ExactFloat<W>*, BasicInt<W>*>{&P, &p}, {&Q, &q}}) {
      x->T = x->base;
      x->L = y->L;
      x->exp = 0;
      x->hash = y->hash;
    }
    return;
  }
  const u64_t m = inner_split(s.split_sequential(a, b), a, b);
  E_Taylor_BSR_seq(s, ctx, P, Q, T, a, m);
  // The upper half's Q and scratch start right after the words the lower results use. For example,
  // if the lower P has 30 words and Q has 25, Q2 starts at word 30 of Q's buffer, and the upper P
  // goes into T.
  const upL_t used = std::max(P.L, Q.L);
  ExactFloat<W> Q2 = view_at(Q, used, ~(upL_t)0);
  ExactFloat<W> spare = view_at(P, used, ~(upL_t)0);
  ExactFloat<W> P2 = whole_buffer(T);
  E_Taylor_BSR_seq(s, ctx, P2, Q2, spare, m, b);
  // These descriptors of the lower results are kept because the merge writes P and Q over them.
  const ExactFloat<W> P1 = P, Q1 = Q;
  E_Taylor_BSR_merge(ctx, P, Q, P1, Q1, P2, Q2, odd_lower(s.alternating, a, m));
}

template <typename W>
void E_Taylor_BSR(const BSS_TwoTerm<W>& s, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& T,
                  u64_t a, u64_t b, upL_t n, upL_t merge_tasks) {
  // With a single task, or fewer than FORK_TERMS terms, the recursion runs sequentially on a
  // context derived with merge_tasks.
  if (ctx.tasks <= 1 || b - a < FORK_TERMS) {
    E_Taylor_BSR_seq(s, sequential_context(ctx, merge_tasks), P, Q, T, a, b);
    return;
  }
  const u64_t m = inner_split(s.split_by_size(a, b), a, b);
  MulContext left = ctx, right = ctx;
  ctx.split(left, right);
  // Each half gets h words of room, from fork_half of the smallest of n and the three buffers'
  // room.
  const upL_t h = fork_half(std::min({n, room_from_words(P), room_from_words(Q), room_from_words(T)}));
  // The lower half takes P as P[0,h) and Q as P[h,2h), with Q[0,h) as scratch. The upper half
  // takes T's two halves for its P and Q, with Q[h,2h) as scratch.
  TwoTermTask<W> lo(s, left, view_at(P, 0, h), view_at(P, h, h), view_at(Q, 0, h), a, m, h, merge_tasks);
  TwoTermTask<W> hi(s, right, view_at(T, 0, h), view_at(T, h, h), view_at(Q, h, h), m, b, h, merge_tasks);
  ctx.framework->run_two(lo, hi);
  MulContext merge = ctx;
  // The merge runs with no more than merge_tasks tasks.
  merge.tasks = min_tasks(ctx.tasks, merge_tasks);
  E_Taylor_BSR_merge(merge, P, Q, lo.P, lo.Q, hi.P, hi.Q, odd_lower(s.alternating, a, m));
}

// Explicit instantiations, made for both word sizes below.
#define TARNEX_TWO_TERM(W)                                                                                             \
  template void E_Taylor_BSR_merge<W>(const MulContext&, ExactFloat<W>&, ExactFloat<W>&, const ExactFloat<W>&,         \
                                      const ExactFloat<W>&, const ExactFloat<W>&, const ExactFloat<W>&, bool);         \
  template void E_Taylor_BSR_seq<W>(const BSS_TwoTerm<W>&, const MulContext&, ExactFloat<W>&, ExactFloat<W>&,          \
                                    ExactFloat<W>&, u64_t, u64_t);                                                     \
  template void E_Taylor_BSR<W>(const BSS_TwoTerm<W>&, const MulContext&, ExactFloat<W>&, ExactFloat<W>&,              \
                                ExactFloat<W>&, u64_t, u64_t, upL_t, upL_t);                                           \
  template class BSS_TwoTerm<W>;
TARNEX_TWO_TERM(u32_t)
TARNEX_TWO_TERM(u64_t)

}  // namespace tarnex
