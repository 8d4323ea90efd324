// The in-memory engine of three-integer series: a plan's blocks from the last
// to the first, each evaluated by the recursions, checked by its hashes, and
// merged in front of the running sums.
//
// Buffers while block k is evaluated and merged (e: its workspace words):
//
//   T1: [ R_k (e words)  ][ Q_k (e words)      ]
//   T2: [ P_k (e words)  ][ temporary (e words) ]
//   P, Q: the running sums of the blocks after k
//
// The merge writes T2 = P_k Q and T1 = R_k P over the block's own numbers, each
// only after its operands have been transformed; T1 runs beside the pair when
// it cannot reach Q_k.
#include <algorithm>

#include "platform/errors.h"
#include "platform/exceptions.h"
#include "series/modular_check.h"
#include "series/p2b3.h"
#include "series/pair_product.h"
#include "series/views.h"

namespace tarnex {

namespace {

// The block labels of the status line: percentage of terms summed, the index.
void push_block_labels(StatusScope& scope, u64_t terms, u64_t end, upL_t index) {
  scope.push_percent((s64_t)(terms - end), (s64_t)terms, 'G', 1);
  scope.push("  ", 'P', 1);
  scope.push_count(index, 'P', 1);
  scope.push(" ", 'P', 1);
}

MulContext fork_context(const MulContext& ctx) {
  MulContext c = ctx;
  if (ctx.tasks >= 2) c.tasks = 2 * ctx.tasks;
  return c;
}

}  // namespace

template <typename W>
void BSS_P2B3_Type0<W>::B_BSR(const MulContext& ctx, StatusLine* status, ExactFloat<W>& P, ExactFloat<W>& Q,
                              ExactFloat<W>& R, ExactFloat<W>& D, u64_t a, u64_t b, upL_t n, int depth) const {
  StatusScope scope(status);
  if (depth <= 0 || b - a <= 999) {
    scope.push(" -> ", 'B', 1);
    scope.push_count(this->range_digits(a, b), 'Y', 1);
    P2B3_BSR_exact(*this, fork_context(ctx), P, Q, R, D, a, b, n, ctx.tasks);
    return;
  }
  const u64_t m = inner_split(this->split_by_size(a, b), a, b);
  const upL_t h = fork_half(std::min({n, room_from_words(P), room_from_words(Q), room_from_words(R)}));
  ExactFloat<W> P1 = view_at(P, 0, h), Q1 = view_at(Q, 0, h), R1 = view_at(R, 0, h);
  ExactFloat<W> P2 = view_at(P, h, h), Q2 = view_at(Q, h, h), R2 = view_at(R, h, h);
  {
    StatusScope s(status);
    s.push("0", 'G', 1);
    B_BSR(ctx, status, P1, Q1, R1, D, a, m, h, depth - 1);
  }
  {
    StatusScope s(status);
    s.push("1", 'G', 1);
    B_BSR(ctx, status, P2, Q2, R2, D, m, b, h, depth - 1);
  }
  StatusScope s(status);
  s.push("-  ", 'G', 1);
  s.push_count(words_to_digits<W>(P1.L), 'Y', 1);
  P = whole_buffer(P);
  Q = whole_buffer(Q);
  R = whole_buffer(R);
  D = whole_buffer(D);
  P2B3_exact_merge(ctx, P, Q, R, P1, Q1, R1, P2, Q2, R2, D, odd_lower(this->alternating, a, m));
}

template <typename W>
void BSS_P2B3_Type0<W>::B_ASR(const MulContext& ctx, BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& R, BigFloat<W>& T,
                              u64_t a, u64_t b, upL_t n, u64_t precision, u64_t full_precision, int depth,
                              StatusLine* status) const {
  StatusScope scope(status);
  if (depth <= 0 || b - a <= 999) {
    scope.push(" -> ", 'B', 1);
    scope.push_count(this->range_digits(a, b), 'Y', 1);
    P2B3_BSR_ASR(*this, fork_context(ctx), P, Q, R, T, a, b, n, precision, full_precision, ctx.tasks);
    return;
  }
  const u64_t m = inner_split(this->split_by_size(a, b), a, b);
  const u64_t pr = this->PrecisionAtIndex(m, full_precision);
  const upL_t h = fork_half(std::min({n, room_from_words(P), room_from_words(Q), room_from_words(R)}));
  BigFloat<W> P1 = view_at(P, 0, h), Q1 = view_at(Q, 0, h), R1 = view_at(R, 0, h);
  BigFloat<W> P2 = view_at(P, h, h), Q2 = view_at(Q, h, h), R2 = view_at(R, h, h);
  {
    StatusScope s(status);
    s.push("0", 'G', 1);
    B_ASR(ctx, P1, Q1, R1, T, a, m, h, precision, full_precision, depth - 1, status);
  }
  {
    StatusScope s(status);
    s.push("1", 'G', 1);
    B_ASR(ctx, P2, Q2, R2, T, m, b, h, pr, full_precision, depth - 1, status);
  }
  StatusScope s(status);
  s.push("-  ", 'G', 1);
  s.push_count(words_to_digits<W>(P1.L), 'Y', 1);
  P = whole_buffer(P);
  Q = whole_buffer(Q);
  R = whole_buffer(R);
  T = whole_buffer(T);
  P2B3_ASR_merge(ctx, P, Q, R, P1, Q1, R1, P2, Q2, R2, T, precision, pr, odd_lower(this->alternating, a, m));
}

template <typename W>
void PSR_block_merge(const MulContext& ctx, BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& T1, BigFloat<W>& T2,
                     const BigFloat<W>& Pk, const BigFloat<W>& Qk, const BigFloat<W>& Rk, u64_t p, bool negative) {
  // T2 = P_k Q and Q = Q Q_k, Q transformed once. T2's buffer holds P_k, Q's
  // output its own input: each is transformed before the product is written.
  // T1 = R_k P over R_k's own buffer: the output may only alias the first
  // operand of a product, so R_k goes first. T1 takes at most p + 2 words; when
  // they end before Q_k (further up T1's buffer), nothing the pair reads lies
  // under T1 and the three products may run at once.
  if (T1.base + p + 2 <= Qk.T) {
    float_mul_pair_beside(ctx, T2, (upL_t)p, Q, (upL_t)p, Pk, Q, Qk, T1, (upL_t)p, Rk, P);
  } else {
    float_mul_pair(ctx, T2, (upL_t)p, Q, (upL_t)p, Pk, Q, Qk);
    T1.set_fmul(ctx, Rk, P, (upL_t)p);
  }
  // The sum is a pass over p words: on the merge's tasks.
  P = whole_buffer(P);
  if (negative)
    P.set_sub(T2, T1, (upL_t)p, &ctx);
  else
    P.set_add(T2, T1, (upL_t)p, &ctx);
}

template <typename W>
void BSS_P2B3_Type0<W>::B_PSR(const MulContext& ctx, StatusLine* status, LogFile* log, const PSRPlan& plan,
                              upL_t first_block, BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& T1,
                              BigFloat<W>& T2) const {
  const std::vector<PSRBlock>& blocks = plan.blocks;
  const upL_t K = blocks.size();
  if (first_block >= K)
    assertion_failure("Invalid Function Parameters:   ", "BSS_P2B3_Type0::B_PSR()",
                      "No block of the plan is left to sum.");
  const u64_t N = plan.terms;
  const u64_t p0 = blocks[0].precision_first;
  const u64_t X = this->level_pad;
  const u64_t first_words = blocks[first_block].block_words;
  const bool parallel = ctx.tasks >= 2;
  // A block of at least half the first block's size splits once at the top on
  // one task, and on more when the series keeps sequential tops (the memory
  // estimate asks the same); otherwise every block is forked whole.
  const bool tops = !parallel || this->sequential_tops();
  auto depth = [&](const PSRBlock& k) { return tops && 2 * k.block_words >= first_words ? 1 : 0; };
  auto words = [&](const PSRBlock& k) {
    return block_workspace<W>(k.block_words, X, ctx.tasks, depth(k) == 1 && parallel).words;
  };
  const char* here = "BSS_P2B3_Type0::B_PSR()";

  // The last block, straight into the result buffers.
  {
    const PSRBlock& L = blocks[K - 1];
    const upL_t f = (upL_t)words(L);
    // Every buffer must hold what the block is laid out over; a short one (no
    // temporaries at all, say) is a capacity error, not a write past it.
    for (const BigFloat<W>* x : {&P, &Q, &T1, &T2})
      if (x->AL < f) throw_BufferTooSmall(here, x->AL, f);
    if (log != nullptr) log->log_progress("Series: ", K - 1, 0, N);
    StatusScope scope(status);
    push_block_labels(scope, N, L.end, K - 1);
    if (L.asr) {
      BigFloat<W> Pb = whole_buffer(P), Qb = whole_buffer(Q), Rb = whole_buffer(T1), Tb = whole_buffer(T2);
      B_ASR(ctx, Pb, Qb, Rb, Tb, L.first, L.end, f, this->PrecisionAtIndex(L.first, p0), p0, depth(L), status);
      P = Pb;
      Q = Qb;
    } else {
      ExactFloat<W> Pe = exact_at(P, 0, P.AL), Qe = exact_at(Q, 0, Q.AL);
      ExactFloat<W> Re = exact_at(T1, 0, T1.AL), De = exact_at(T2, 0, T2.AL);
      const ExactFloat<W>* numbers[] = {&Pe, &Qe};
      evaluate_checked<W>(
          [&] {
            Pe = whole_buffer(Pe), Qe = whole_buffer(Qe), Re = whole_buffer(Re), De = whole_buffer(De);
            B_BSR(ctx, status, Pe, Qe, Re, De, L.first, L.end, f, depth(L));
          },
          log, L.first, L.end, numbers, 2, ctx.framework);
      P = as_float(Pe);
      Q = as_float(Qe);
    }
  }

  for (upL_t k = K - 1; k-- > first_block;) {
    const PSRBlock& B = blocks[k];
    const upL_t e = (upL_t)words(B) & ~(upL_t)7;
    if (log != nullptr) log->log_progress("Series: ", k, N - B.end, N);
    StatusScope scope(status);
    push_block_labels(scope, N, B.end, k);
    if (T1.AL < 2 * e) throw_BufferTooSmall(here, T1.AL, 2 * e);
    if (T2.AL < 2 * e) throw_BufferTooSmall(here, T2.AL, 2 * e);

    BigFloat<W> Pk, Qk, Rk;
    if (B.asr) {
      Pk = float_at(T2, 0, e);
      Qk = float_at(T1, e, e);
      Rk = float_at(T1, 0, e);
      BigFloat<W> tmp = float_at(T2, e, e);
      B_ASR(ctx, Pk, Qk, Rk, tmp, B.first, B.end, e, this->PrecisionAtIndex(B.first, p0), p0, depth(B), status);
    } else {
      ExactFloat<W> Pe = exact_at(T2, 0, e), Qe = exact_at(T1, e, e), Re = exact_at(T1, 0, e);
      ExactFloat<W> De = exact_at(T2, e, e);
      const ExactFloat<W>* numbers[] = {&Pe, &Qe, &Re};
      evaluate_checked<W>(
          [&] {
            Pe = whole_buffer(Pe), Qe = whole_buffer(Qe), Re = whole_buffer(Re), De = whole_buffer(De);
            B_BSR(ctx, status, Pe, Qe, Re, De, B.first, B.end, e, depth(B));
          },
          log, B.first, B.end, numbers, 3, ctx.framework);
      Pk = as_float(Pe);
      Qk = as_float(Qe);
      Rk = as_float(Re);
    }
    scope.push_count(words_to_digits<W>(P.L), 'Y', 1);
    PSR_block_merge(ctx, P, Q, T1, T2, Pk, Qk, Rk, B.precision_first,
                    this->alternating && ((B.end - B.first) & 1) != 0);
  }
}

template class BSS_P2B3_Type0<u32_t>;
template class BSS_P2B3_Type0<u64_t>;
template void PSR_block_merge<u32_t>(const MulContext&, BigFloat<u32_t>&, BigFloat<u32_t>&, BigFloat<u32_t>&,
                                     BigFloat<u32_t>&, const BigFloat<u32_t>&, const BigFloat<u32_t>&,
                                     const BigFloat<u32_t>&, u64_t, bool);
template void PSR_block_merge<u64_t>(const MulContext&, BigFloat<u64_t>&, BigFloat<u64_t>&, BigFloat<u64_t>&,
                                     BigFloat<u64_t>&, const BigFloat<u64_t>&, const BigFloat<u64_t>&,
                                     const BigFloat<u64_t>&, u64_t, bool);

}  // namespace tarnex
