// Series whose term range [a, b) is held as three integers:
//   P  the numerator of the range's partial sum (over Q)
//   Q  the product of the terms' denominators
//   R  the product of the term ratios' numerators
// Two adjacent ranges, lo = [a, m) and hi = [m, b), merge as
//   P = P_lo Q_hi ± R_lo P_hi,   Q = Q_lo Q_hi,   R = R_lo R_hi
// with the minus for alternating series when m - a is odd.
//
// The recursions split a range where the sizes of its halves' integers are
// equal, fork the halves through the run's parallel framework while tasks
// allow (each half with half the tasks, the scratch and the buffers), and merge
// with transform products that transform a shared factor once. A recursion
// never allocates: every number lives in the caller's buffers, laid out as
//
//   buffer of P: [ P_lo ][ P_hi ][ free ... ]   the merge writes P from the start
//
// Exact results carry their value modulo 2^61 - 1, which the engine checks
// before it merges a block into the running sums.
#pragma once
#include "numbers/records.h"
#include "platform/console/log_file.h"
#include "multiply/mul_context.h"
#include "numbers/run_context.h"
#include "platform/console/status_line.h"
#include "series/plan.h"
#include "series/series.h"

namespace tarnex {

template <typename W>
class BSS_P2B3_Type0 : public ModelledSeries<W> {
 public:
  using ModelledSeries<W>::ModelledSeries;

  // On two tasks or more every block is forked whole: a large block's halves
  // run side by side rather than one after the other, so the few wide merges
  // that end each half's fork no longer run alone on the tasks.
  bool sequential_tops() const override { return false; }

  // The leaf: the exact P, Q, R of terms [a, b) into records whose words
  // pointer and capacity the caller set (the leaf sets length and hash and
  // refuses to write past a capacity); S1 and S2 are scratch integers.
  virtual void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2, u64_t a,
                       u64_t b) const = 0;
  // Called before each merge of [a, m) and [m, b) in the sequential exact
  // recursion: a series whose halves share factors may divide the left half's
  // R1 and the right half's Q2 in place by a common factor g (hashes kept),
  // which divides the merged P, Q and R by g. By default nothing.
  virtual void reduce_halves(ExactFloat<W>& R1, ExactFloat<W>& Q2, u64_t a, u64_t m, u64_t b) const {}

  // Sums blocks first_block .. last of plan into P (signed) and Q (positive),
  // truncated at each merge to the precision the block still needs. P and Q
  // take result_words words each, T1 and T2 2 x temp_words each
  // (MemoryRequirements). An exact block whose check fails is computed again,
  // a few times at most; then the failure is thrown.
  void B_PSR(const MulContext& ctx, StatusLine* status, LogFile* log, const PSRPlan& plan, upL_t first_block,
             BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& T1, BigFloat<W>& T2) const;
  // One exact block [a, b) into P, Q, R with the temporary D; n words of each
  // buffer are available. depth 1 runs the block's first split sequentially,
  // each half with all tasks.
  void B_BSR(const MulContext& ctx, StatusLine* status, ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& R,
             ExactFloat<W>& D, u64_t a, u64_t b, upL_t n, int depth) const;
  // One truncated block, kept to precision words (full_precision: the plan's).
  void B_ASR(const MulContext& ctx, BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& R, BigFloat<W>& T, u64_t a, u64_t b,
             upL_t n, u64_t precision, u64_t full_precision, int depth, StatusLine* status) const;

  // The series' value c (P + a Q) / (b Q) to p words, P negated first for an
  // alternating series. out's words are taken from the run's allocator and
  // belong to the caller.
  BigFloat<W>& B_Evaluate(BigFloat<W>& out, const RunContext& rc, u64_t p, u64_t a, u64_t b, s64_t c) const;
  // The bytes B_Evaluate takes at precision p with tasks tasks.
  u64_t B_Evaluate_memory(u64_t p, upL_t tasks) const;
};

// A block merged in front of the running sums (P, Q) to p words:
//   P = P_k Q ± R_k P,  Q = Q Q_k
// P_k lies in T2 and R_k in T1, whose buffers receive the products; the
// minus when negative.
template <typename W>
void PSR_block_merge(const MulContext& ctx, BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& T1, BigFloat<W>& T2,
                     const BigFloat<W>& Pk, const BigFloat<W>& Qk, const BigFloat<W>& Rk, u64_t p, bool negative);

// ---- Recursions ------------------------------------------------------------------

// The exact P, Q, R of [a, b) with the temporary D. Forks while the context has
// tasks and the range 1000 terms or more; n words of each buffer are split
// between the forked halves; no merge uses more than merge_tasks tasks.
template <typename W>
void P2B3_BSR_exact(const BSS_P2B3_Type0<W>& series, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q,
                    ExactFloat<W>& R, ExactFloat<W>& D, u64_t a, u64_t b, upL_t n, upL_t merge_tasks);
template <typename W>
void P2B3_BSR_exact_seq(const BSS_P2B3_Type0<W>& series, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q,
                        ExactFloat<W>& R, ExactFloat<W>& D, u64_t a, u64_t b);
// P, Q, R from the halves (P1, Q1, R1) and (P2, Q2, R2); the outputs may lie
// over the halves' memory.
template <typename W>
void P2B3_exact_merge(const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& R,
                      const ExactFloat<W>& P1, const ExactFloat<W>& Q1, const ExactFloat<W>& R1,
                      const ExactFloat<W>& P2, const ExactFloat<W>& Q2, const ExactFloat<W>& R2, ExactFloat<W>& D,
                      bool negative);

// The same P, Q, R as floats, each half kept only to the precision its terms
// still contribute (PrecisionAtIndex of its first term).
template <typename W>
void P2B3_BSR_ASR(const BSS_P2B3_Type0<W>& series, const MulContext& ctx, BigFloat<W>& P, BigFloat<W>& Q,
                  BigFloat<W>& R, BigFloat<W>& T, u64_t a, u64_t b, upL_t n, u64_t precision, u64_t full_precision,
                  upL_t merge_tasks);
template <typename W>
void P2B3_BSR_ASR_seq(const BSS_P2B3_Type0<W>& series, const MulContext& ctx, BigFloat<W>& P, BigFloat<W>& Q,
                      BigFloat<W>& R, BigFloat<W>& T, u64_t a, u64_t b, u64_t precision, u64_t full_precision);
template <typename W>
void P2B3_ASR_merge(const MulContext& ctx, BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& R, const BigFloat<W>& P1,
                    const BigFloat<W>& Q1, const BigFloat<W>& R1, const BigFloat<W>& P2, const BigFloat<W>& Q2,
                    const BigFloat<W>& R2, BigFloat<W>& T, u64_t pl, u64_t pr, bool negative);

}  // namespace tarnex
