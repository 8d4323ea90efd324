// The range leaf shared by the P, Q, R series (Pi, Zeta(3), the lemniscate,
// Catalan by Lupas, the Euler-Mascheroni refinement): a range of fewer terms
// than the series' leaf size is split at its midpoint down to single terms,
// and the halves are merged by basecase products inside the five records the
// engine hands over, without any memory of its own.
//
// Placement of one split [first, mid) + [mid, end), m = the longest left result:
//
//   P record   | Q1 ........ | P2 ...        then Q1 * Q2 -> Q, P1 * Q2 -> P
//   Q record   | R1 ........ | R2 ...             R1 * R2 -> R
//   scratch S2 | P1 ........ | Q2 ...             R1 * P2 -> S1
//              0             m
//
// The products run in the order R, S1, Q, P, so each output overwrites only
// operands already consumed. Then P = P + S1, or P - S1 when the series
// alternates and the left half has an odd number of terms.
//
// A series whose halves share factors passes reduce(R1, Q2, first, mid, end),
// called before the products: it may divide R1 and Q2 in place by a common
// factor g (hashes kept), which divides the merged P, Q and R by g as well.
// The records shrink, so every product still fits its place.
#pragma once
#include <algorithm>

#include "numbers/records.h"

namespace tarnex {

// term(P, Q, R, k) fills the three numbers of the single term k.
template <typename W, typename Term, typename Reduce>
void p2b3_leaf_split(const Term& term, const Reduce& reduce, bool alternating, kzp::BasicInt<W>& P, kzp::BasicInt<W>& Q,
                     kzp::BasicInt<W>& R, kzp::BasicInt<W>& S1, kzp::BasicInt<W>& S2, kzp::u64_t first,
                     kzp::u64_t end) {
  using kzp::BasicInt;
  using kzp::upL_t;
  if (end - first == 1) {
    term(P, Q, R, end);
    return;
  }
  const kzp::u64_t mid = first + (end - first) / 2;
  p2b3_leaf_split(term, reduce, alternating, S2, P, Q, S1, R, first, mid);
  BasicInt<W> P1 = S2, Q1 = P, R1 = Q;
  const upL_t m = std::max({P1.L, Q1.L, R1.L});
  auto window = [m](const BasicInt<W>& x) { return BasicInt<W>(x.T + m, x.AL > m ? x.AL - m : 0); };
  BasicInt<W> P2 = window(P), Q2 = window(S2), R2 = window(Q);
  p2b3_leaf_split(term, reduce, alternating, P2, Q2, R2, S1, R, mid, end);
  reduce(R1, Q2, first, mid, end);
  R.set_mulB(R1, R2);
  S1.set_mulB(R1, P2);
  Q.set_mulB(Q1, Q2);
  P.set_mulB(P1, Q2);
  if (alternating && ((mid - first) & 1))
    P -= S1;
  else
    P += S1;
}

template <typename W, typename Term>
void p2b3_leaf_split(const Term& term, bool alternating, kzp::BasicInt<W>& P, kzp::BasicInt<W>& Q, kzp::BasicInt<W>& R,
                     kzp::BasicInt<W>& S1, kzp::BasicInt<W>& S2, kzp::u64_t first, kzp::u64_t end) {
  auto keep = [](kzp::BasicInt<W>&, kzp::BasicInt<W>&, kzp::u64_t, kzp::u64_t, kzp::u64_t) {};
  p2b3_leaf_split(term, keep, alternating, P, Q, R, S1, S2, first, end);
}

}  // namespace tarnex
