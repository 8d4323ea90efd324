// What the 48-bit NTT's block kernels, tile leaves and in-table kernels share
// over a lane policy O: a root-table entry in all four lanes; the twiddle a
// pass form takes at word v of its rows, either one factor for the whole row
// (a root, broadcast) or one row of a level table (an entry a row vector);
// and the running twiddles of one twiddle record (c17_twiddles.h) — z times
// the current twiddles, which then advance by the record's step, kept in the
// running form (O::T) and stored back canonical, in [0, p), once at the end.
#pragma once
#include "multiply/c17/c17_twiddles.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN
namespace c17_lanes {

template <class O>
typename O::F broadcast(const C17_ScalarPair& s) {
  C17_VectorPair p;
  for (int l = 0; l < 4; l++) p.w[l] = s.w, p.c[l] = s.c;
  return O::factor(p);
}

// Row r of a level table whose rows are c entries long: entry r*c + v serves
// row vector v.
template <class O>
struct LevelRow {
  const C17_VectorPair* entries;
  LevelRow(const C17_VectorPair* table, u64_t c, u64_t r) : entries(table + r * c) {}
};
template <class O>
const typename O::F& twiddle_at(const typename O::F& w, u64_t) {
  return w;
}
// v is the word of a row vector, a multiple of 4: entry v/4 lies 16*v bytes
// in (written so, the compiler scales v once instead of dividing it first).
template <class O>
typename O::F twiddle_at(const LevelRow<O>& w, u64_t v) {
  return O::factor(*reinterpret_cast<const C17_VectorPair*>(reinterpret_cast<const char*>(w.entries) + 16 * v));
}

template <class O>
struct Running {
  using V = typename O::V;
  using K = typename O::K;
  C17_TwiddleRecord* rec;
  typename O::F step;
  typename O::T m;
  explicit Running(C17_TwiddleRecord* r) : rec(r) {
    C17_VectorPair st;
    for (int l = 0; l < 4; l++) st.w[l] = r->step[l], st.c[l] = r->step_c[l];
    step = O::factor(st);
    m = O::twiddle(O::load(r->running));
  }
  // z times the current twiddles, which then move on one vector.
  V apply(const V& z, const K& k) {
    const V out = O::mul_twiddle(z, m, k);
    m = O::advance_twiddle(m, step, k);
    return out;
  }
  void save(const K& k) { O::store(rec->running, O::twiddle_canonical(m, k)); }
};

}  // namespace c17_lanes
TARNEX_ISA_END
}  // namespace kzp
