// Leaves of the two series of Catalan's constant: Lupas' hypergeometric
// series (P, Q, R, alternating; leaf_split.h) and Huvent's base-64 BBP-type
// series (one fraction per term).
#include "constants/leaf_split.h"
#include "constants/leaf_words.h"
#include "constants/series_leaves.h"

namespace tarnex {

namespace {

// Huvent's numerator polynomial Q(a) T(a), coefficients of a^0 .. a^16; the
// four lowest are negative.
const s64_t HUVENT_POLY[17] = {-11728430425ll,       -360406957080ll,      -4419704161120ll,     -24153149527360ll,
                               5572409156528ll,      1029713994232704ll,   8098743309464448ll,   36670081182465024ll,
                               113872382317283328ll, 256653109156773888ll, 428868733241327616ll, 532937589964406784ll,
                               486920573914447872ll, 318025249742389248ll, 140614334152704000ll, 37721048963088384ll,
                               4636372233093120ll};

// x = v as an exact float at exponent 0 over its base.
template <typename W, int N>
void store_exact(ExactFloat<W>& x, const SmallNat<N>& v) {
  BasicInt<W> b(x.base, x.AL);
  store_nat(b, v);
  x.T = x.base;
  x.L = b.L;
  x.exp = 0;
  x.hash = b.hash;
}

}  // namespace

template <typename W>
void Catalan_Lupas_BSR_End1(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2,
                            u64_t first, u64_t end) {
  auto term = [](BasicInt<W>& p, BasicInt<W>& q, BasicInt<W>& r, u64_t k) {
    const bool small = sizeof(W) == 8 || k <= ((u64_t)1 << 30) - 1;
    check_capacity(p, small ? 7 : 13, "Catalan_Lupas_BSR_End1()");
    check_capacity(q, small ? 4 : 8, "Catalan_Lupas_BSR_End1()");
    check_capacity(r, small ? 4 : 8, "Catalan_Lupas_BSR_End1()");
    // R = (4k - 2) k (4k)^2 = 32 k^3 (2k - 1).
    SmallNat<4> rv(k);
    rv.mul(4 * k).mul(4 * k).mul(4 * k - 2);
    SmallNat<3> c(k);
    c.mul(40).add(56).mul(k).add(19);
    SmallNat<7> pv = SmallNat<7>::from(rv);
    pv.mul(SmallNat<7>::from(c));
    SmallNat<4> qv(4 * k + 1);
    qv.mul(4 * k + 1).mul(4 * k + 3).mul(4 * k + 3);
    store_nat(r, rv);
    store_nat(p, pv);
    store_nat(q, qv);
  };
  p2b3_leaf_split(term, true, P, Q, R, S1, S2, first, end);
}

template <typename W>
void Catalan_Huvent_BSR_End(ExactFloat<W>& P, ExactFloat<W>& Q, u64_t a) {
  // 32-bit words need twice the words; the report then counts 64-bit words.
  const upL_t need = 18 * (8 / sizeof(W));
  const upL_t per = 8 / sizeof(W);
  if (P.AL < need) kzp::throw_BufferTooSmall("Catalan_Huvent_BSR_End()", P.AL / per, 18);
  if (Q.AL < need) kzp::throw_BufferTooSmall("Catalan_Huvent_BSR_End()", Q.AL / per, 18);
  const u64_t factors[9] = {2 * a + 1,  4 * a + 1,  4 * a + 3,  6 * a + 1,  6 * a + 5,
                            12 * a + 1, 12 * a + 5, 12 * a + 7, 12 * a + 11};
  SmallNat<18> q(1);
  for (u64_t f : factors) q.mul(f).mul(f);
  // Horner's rule from the top coefficient; the negative low coefficients are
  // subtracted (the value stays positive for a >= 1).
  SmallNat<18> p((u64_t)HUVENT_POLY[16]);
  for (int i = 15; i >= 0; i--) {
    p.mul(a);
    if (HUVENT_POLY[i] >= 0)
      p.add((u64_t)HUVENT_POLY[i]);
    else
      p.sub((u64_t)0 - (u64_t)HUVENT_POLY[i]);
  }
  store_exact(Q, q);
  store_exact(P, p);
  P <<= -(s64_t)(6 * a);
}

#define INSTANTIATE(W)                                                                                                 \
  template void Catalan_Lupas_BSR_End1<W>(BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, u64_t, \
                                          u64_t);                                                                      \
  template void Catalan_Huvent_BSR_End<W>(ExactFloat<W>&, ExactFloat<W>&, u64_t);
INSTANTIATE(kzp::u32_t)
INSTANTIATE(kzp::u64_t)
#undef INSTANTIATE

}  // namespace tarnex
