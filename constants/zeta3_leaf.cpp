// Leaves of the two Amdeberhan-Zeilberger series of Zeta(3): the numbers of a
// single term in fixed-size word arithmetic, and the range leaf that splits a
// short range down to single terms (alternating signs, leaf_split.h).
#include "constants/leaf_split.h"
#include "constants/leaf_words.h"
#include "constants/series_leaves.h"

namespace tarnex {

namespace {

// 32-bit words need more room for terms beyond 2^30 - 1.
template <typename W>
bool small_term(u64_t k) {
  return sizeof(W) == 8 || k <= ((u64_t)1 << 30) - 1;
}

}  // namespace

// Short series: R = k^5, Q = (4k + 2)^5 = 32 (2k + 1)^5, P = (205k^2 + 250k + 77) R.
template <typename W>
void Zeta3_AZ1_BSR_End1(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, u64_t k) {
  const bool small = small_term<W>(k);
  const char* where = small ? "Zeta3_AZ1_BSR_End1()" : "Zeta3_AZ1_BSR_End2()";
  check_capacity(P, small ? 8 : 15, where);
  check_capacity(Q, small ? 5 : 10, where);
  check_capacity(R, small ? 5 : 10, where);
  SmallNat<5> r(k);
  r.mul(k).mul(k).mul(k).mul(k);
  SmallNat<3> a(k);
  a.mul(205).add(250).mul(k).add(77);
  SmallNat<8> p = SmallNat<8>::from(r);
  p.mul(SmallNat<8>::from(a));
  SmallNat<5> q(4 * k + 2);
  q.mul(4 * k + 2).mul(4 * k + 2).mul(4 * k + 2).mul(4 * k + 2);
  store_nat(R, r);
  store_nat(P, p);
  store_nat(Q, q);
}

// Long series: R = k^5 (2k - 1)^3, Q = 24 (3k + 1)(3k + 2)(4k + 1)^3 (4k + 3)^3,
// P = A(k) R with A(k) = 126392k^5 + 412708k^4 + 531578k^3 + 336367k^2 + 104000k + 12463.
template <typename W>
void Zeta3_AZ2_BSR_End_P1(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, u64_t k) {
  const bool small = small_term<W>(k);
  check_capacity(R, small ? 8 : 16, small ? "Zeta3_AZ2_BSR_End_R1()" : "Zeta3_AZ2_BSR_End_R2()");
  SmallNat<8> r(k);
  r.mul(k).mul(k).mul(k).mul(k).mul(2 * k - 1).mul(2 * k - 1).mul(2 * k - 1);
  store_nat(R, r);
  check_capacity(P, small ? 14 : 27, small ? "Zeta3_AZ2_BSR_End_P1()" : "Zeta3_AZ2_BSR_End_P2()");
  SmallNat<6> a(126392);
  for (u64_t c : {412708ull, 531578ull, 336367ull, 104000ull, 12463ull}) a.mul(k).add(c);
  SmallNat<14> p = SmallNat<14>::from(r);
  p.mul(SmallNat<14>::from(a));
  store_nat(P, p);
  check_capacity(Q, small ? 9 : 16, small ? "Zeta3_AZ2_BSR_End_Q1()" : "Zeta3_AZ2_BSR_End_Q2()");
  SmallNat<9> q(4 * k + 3);
  q.mul(4 * k + 3).mul(4 * k + 3).mul(4 * k + 1).mul(4 * k + 1).mul(4 * k + 1).mul(3 * k + 2).mul(3 * k + 1).mul(24);
  store_nat(Q, q);
}

template <typename W>
void Zeta3_AZ_BSR_small(bool long_series, BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1,
                        BasicInt<W>& S2, u64_t first, u64_t end) {
  auto term = [long_series](BasicInt<W>& p, BasicInt<W>& q, BasicInt<W>& r, u64_t k) {
    if (long_series)
      Zeta3_AZ2_BSR_End_P1(p, q, r, k);
    else
      Zeta3_AZ1_BSR_End1(p, q, r, k);
  };
  p2b3_leaf_split(term, true, P, Q, R, S1, S2, first, end);
}

#define INSTANTIATE(W)                                                                                                 \
  template void Zeta3_AZ1_BSR_End1<W>(BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, u64_t);                                \
  template void Zeta3_AZ2_BSR_End_P1<W>(BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, u64_t);                              \
  template void Zeta3_AZ_BSR_small<W>(bool, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&,      \
                                      u64_t, u64_t);
INSTANTIATE(kzp::u32_t)
INSTANTIATE(kzp::u64_t)
#undef INSTANTIATE

}  // namespace tarnex
