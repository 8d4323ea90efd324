// Series whose term range [a, b) needs only two integers, P and Q with
//   P / Q = t(a) + t(a) t(a+1) + ... ,   t(k) = ±1 / q(k),
// as the Taylor series of exp(±1). Adjacent ranges merge as
//   P = P_lo Q_hi ± P_hi,   Q = Q_lo Q_hi
// (minus for alternating series when the lower part has an odd number of
// terms): three forward and two inverse transforms, all in one scratch.
//
// The recursion forks and splits like the three-integer ones. Buffers:
//   sequential: P: [ P_lo ][ free: temporary of the upper half ]
//               Q: [ Q_lo ][ Q_hi ]           T: [ P_hi ]
//   forked:     P: [ P_lo | Q_lo ]  T: [ P_hi | Q_hi ]  Q: [ temporaries ]
#pragma once
#include "numbers/records.h"
#include "multiply/mul_context.h"
#include "series/series.h"

namespace tarnex {

template <typename W>
class BSS_TwoTerm : public BinarySplittingSeries<W> {
 public:
  using BinarySplittingSeries<W>::BinarySplittingSeries;

  // The leaf: P and Q of terms [a, b) into records whose words pointer and
  // capacity the caller set (the leaf sets length and hash).
  virtual void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, u64_t a, u64_t b) const = 0;
};

// P/Q of [a, b) with the temporary T; n words of each buffer are split
// between forked halves; no merge uses more than merge_tasks tasks.
template <typename W>
void E_Taylor_BSR(const BSS_TwoTerm<W>& series, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q,
                  ExactFloat<W>& T, u64_t a, u64_t b, upL_t n, upL_t merge_tasks);
template <typename W>
void E_Taylor_BSR_seq(const BSS_TwoTerm<W>& series, const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q,
                      ExactFloat<W>& T, u64_t a, u64_t b);
// P = P1 Q2 ± P2 and Q = Q1 Q2; the outputs may lie over the halves' memory.
// "Lookup table is too small." or "Buffer is too small." when the context
// cannot hold the merge's transform.
template <typename W>
void E_Taylor_BSR_merge(const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, const ExactFloat<W>& P1,
                        const ExactFloat<W>& Q1, const ExactFloat<W>& P2, const ExactFloat<W>& Q2, bool alternate);

}  // namespace tarnex
