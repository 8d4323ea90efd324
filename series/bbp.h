// Series of independent rational terms (BBP-type): a term range [a, b) is one
// fraction P/Q, the sum of its terms. Adjacent ranges merge as
//   P = P_lo Q_hi ± P_hi Q_lo,   Q = Q_lo Q_hi
// (minus for alternating series when the lower part has an odd number of
// terms). Terms scaled by powers of two keep those in the word exponents, so
// nothing is stripped.
//
// The in-memory engine walks a plan from the back like the three-integer one;
// buffers while block k is evaluated and merged (e: its workspace words):
//   T1: [ P_k (e words) ][ Q_k (e words) ]     T2: [ temporary ]
#pragma once
#include "numbers/records.h"
#include "platform/console/log_file.h"
#include "multiply/mul_context.h"
#include "platform/console/status_line.h"
#include "series/plan.h"
#include "series/series.h"

namespace tarnex {

template <typename W>
class BSS_P2B2_BBP : public ModelledSeries<W> {
 public:
  using ModelledSeries<W>::ModelledSeries;

  // The leaf: P and Q of terms [a, b) into exact floats over caller memory
  // (words pointer and capacity set; the leaf sets length, exponent and hash),
  // with T a temporary.
  virtual void BSR_End(ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& T, u64_t a, u64_t b) const = 0;

  // Sums blocks first_block .. last into P (signed) and Q, each merge truncated
  // to the block's precision; buffers as for the three-integer engine. Every
  // block is exact and checked, and computed again a few times at most when its
  // check fails.
  void B_PSR(const MulContext& ctx, StatusLine* status, LogFile* log, const PSRPlan& plan, upL_t first_block,
             BigFloat<W>& P, BigFloat<W>& Q, BigFloat<W>& T1, BigFloat<W>& T2) const;
  // One block [a, b) into P and Q with the temporary T; depth 1 runs the first
  // split sequentially, each half with all tasks.
  void B_BSR(const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& T, u64_t a, u64_t b, upL_t n,
             int depth, StatusLine* status) const;
  // The workspace of a block of n words without a sequential top, forking D
  // wide with min(D, tasks) tasks.
  BlockWorkspace block_memory(u64_t n, u64_t D, upL_t tasks) const;
};

template <typename W>
void P2B2_BSR(const BSS_P2B2_BBP<W>& series, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q,
              ExactFloat<W>& T, u64_t a, u64_t b, upL_t n, upL_t merge_tasks);
template <typename W>
void P2B2_BSR_seq(const BSS_P2B2_BBP<W>& series, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q,
                  ExactFloat<W>& T, u64_t a, u64_t b);
// P and Q from the halves (P1, Q1) and (P2, Q2) with the temporary T, all
// products through one transform in the context's scratch ("Lookup table is
// too small.", "Buffer is too small." when it does not fit).
template <typename W>
void P2B2_BSR_merge(const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, const ExactFloat<W>& P1,
                    const ExactFloat<W>& Q1, const ExactFloat<W>& P2, const ExactFloat<W>& Q2, ExactFloat<W>& T,
                    bool negative);

}  // namespace tarnex
