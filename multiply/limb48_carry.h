// The carry of one point, written once over a lane type so that the portable
// form and the vector kernels run the same arithmetic, and the scalar pass that
// joins two chains run side by side. Internal to the 48-bit limb kernels.
#pragma once
#include "platform/isa.h"
#include "platform/types.h"

namespace kzp::limb48 {
TARNEX_ISA_BEGIN

template <int F>
struct Shape {
  static_assert(F >= 4 && F <= 9);
  static constexpr int W = 24 * (F - 1);        // point bits
  static constexpr int U = F / 2;               // limbs of a point
  static constexpr int R = U + 1;               // seam slots
  static constexpr bool HALF_TOP = F % 2 == 0;  // last limb of 24 bits
  static constexpr int TOP_BITS = HALF_TOP ? 24 : 48;
  static constexpr int POINT_BYTES = W / 8;
  static constexpr int TOP_BYTES = TOP_BITS / 8;
};

// Scalar lanes. Additions wrap instead of overflowing into undefined behaviour.
struct ScalarOps {
  using V = s64_t;
  static V zero() { return 0; }
  static V add(V a, V b) { return static_cast<V>(static_cast<u64_t>(a) + static_cast<u64_t>(b)); }
  template <int B>
  static V low(V a) {
    return a & ((s64_t(1) << B) - 1);
  }
  template <int B>
  static V sra(V a) {
    return a >> B;
  }
  template <int B>
  static V shl(V a) {
    return static_cast<V>(static_cast<u64_t>(a) << B);
  }
};

// One point: S holds the R pending amounts at the point's start and is moved to
// the next point; L holds the f coefficient limbs; out gets the U limbs.
template <int F, class Ops>
inline void carry_point(typename Ops::V* S, const typename Ops::V* L, typename Ops::V* out) {
  using Sh = Shape<F>;
  using V = typename Ops::V;
  V c = Ops::zero();
  for (int u = 0; u < Sh::U - 1; u++) {
    const V x = Ops::add(Ops::add(S[u], L[u]), c);
    out[u] = Ops::template low<48>(x);
    c = Ops::template sra<48>(x);
  }
  const V x = Ops::add(Ops::add(S[Sh::U - 1], L[Sh::U - 1]), c);
  out[Sh::U - 1] = Ops::template low<Sh::TOP_BITS>(x);
  c = Ops::template sra<Sh::TOP_BITS>(x);
  if constexpr (!Sh::HALF_TOP) {
    // The rest stands on the 48-bit grid of the next point.
    S[0] = Ops::add(Ops::add(S[Sh::U], L[Sh::U]), c);
    for (int t = 1; t < Sh::R; t++) S[t] = L[Sh::U + t];
  } else {
    // The rest stands 24 bits above the grid: split each amount.
    V y = Ops::add(S[Sh::U], L[Sh::U]);
    S[0] = Ops::add(c, Ops::template shl<24>(Ops::template low<24>(y)));
    for (int m = 1; m < Sh::R - 1; m++) {
      const V next = L[Sh::U + m];
      S[m] = Ops::add(Ops::template sra<24>(y), Ops::template shl<24>(Ops::template low<24>(next)));
      y = next;
    }
    S[Sh::R - 1] = Ops::template sra<24>(y);
  }
}

// Adds a chain's final state S, which stands at the start of point `first`,
// into the normalised limbs of points first to end-1 (end > first): S_0 to
// S_(U-1) into point `first`, then the last carry together with S_U as one
// amount through the following points until it is zero. Returns what is left
// at the start of point `end`.
template <int F>
inline s64_t join_chain(s64_t* limbs, u64_t P, u64_t first, u64_t end, const s64_t* S) {
  using Sh = Shape<F>;
  using O = ScalarOps;
  s64_t c = 0;
  for (int u = 0; u < Sh::U; u++) {
    s64_t& limb = limbs[u * P + first];
    const s64_t x = O::add(O::add(limb, S[u]), c);
    if (u == Sh::U - 1) {
      limb = O::low<Sh::TOP_BITS>(x);
      c = O::sra<Sh::TOP_BITS>(x);
    } else {
      limb = O::low<48>(x);
      c = O::sra<48>(x);
    }
  }
  s64_t a = O::add(c, Sh::HALF_TOP ? O::shl<24>(S[Sh::U]) : S[Sh::U]);
  for (u64_t i = first + 1; i < end && a != 0; i++) {
    for (int u = 0; u < Sh::U - 1; u++) {
      s64_t& limb = limbs[u * P + i];
      const s64_t x = O::add(limb, a);
      limb = O::low<48>(x);
      a = O::sra<48>(x);
    }
    s64_t& limb = limbs[(Sh::U - 1) * P + i];
    const s64_t x = O::add(limb, a);
    limb = O::low<Sh::TOP_BITS>(x);
    a = O::sra<Sh::TOP_BITS>(x);
  }
  return a;
}

// Joins the final states of n chains that ran from a zero state (but the first,
// which ran from the record) over consecutive runs of q points, q >= 2, and
// writes the block's record. states[k] holds R amounts of chain k.
template <int F>
inline void join_chains(s64_t* limbs, u64_t P, u64_t q, int n, s64_t (*states)[Shape<F>::R], s64_t* record) {
  using Sh = Shape<F>;
  // After two points a chain's amounts above slot 0 depend only on its own
  // coefficients, so the state coming in from below changes slot 0 alone.
  for (int k = 1; k < n; k++) {
    const s64_t left = join_chain<F>(limbs, P, k * q, (k + 1) * q, states[k - 1]);
    states[k][0] = ScalarOps::add(states[k][0], left);
  }
  for (int t = 0; t < Sh::R; t++) record[t] = states[n - 1][t];
}

TARNEX_ISA_END
}  // namespace kzp::limb48
