// Leaves of the two Pi series. A single term is formed from 64-bit products
// into a few limbs; longer ranges split down to single terms (leaf_split.h).
#include "constants/leaf_split.h"
#include "constants/leaf_words.h"
#include "constants/series_leaves.h"

namespace tarnex {

namespace {

// Capacities and locations of one series' single-term leaf for the word size
// and term index.
struct PiTermSizes {
  upL_t R, P, Q;
  const char *where_R, *where_P, *where_Q;
};

template <typename W>
PiTermSizes chudnovsky_sizes(u64_t k) {
  if (sizeof(W) == 8)
    return {3, 5, 4, "Pi_Chudnovsky_BSR_End_PR1()", "Pi_Chudnovsky_BSR_End_PR1()", "Pi_Chudnovsky_BSR_End_Q1()"};
  // 32-bit words: 6k - 1 fits one word up to k = 715827882.
  if (k <= 715827882)
    return {3, 5, 5, "Pi_Chudnovsky_BSR_End_PR1()", "Pi_Chudnovsky_BSR_End_PR1()", "Pi_Chudnovsky_BSR_End_Q1()"};
  return {6, 9, 8, "Pi_Chudnovsky_BSR_End_PR2()", "Pi_Chudnovsky_BSR_End_PR2()", "Pi_Chudnovsky_BSR_End_Q2()"};
}

template <typename W>
PiTermSizes ramanujan_sizes(u64_t k) {
  if (sizeof(W) == 8 || k <= ((u64_t)1 << 30))
    return {3, 5, 4, "Pi_Ramanujan_BSR_End_R1()", "Pi_Ramanujan_BSR_End_P1()", "Pi_Ramanujan_BSR_End_Q1()"};
  return {6, 9, 7, "Pi_Ramanujan_BSR_End_R2()", "Pi_Ramanujan_BSR_End_P2()", "Pi_Ramanujan_BSR_End_Q2()"};
}

// r(k) = f1 f2 f3, p(k) = r(k) (A + B k), q(k) = C k^3.
template <typename W>
void pi_term(const PiTermSizes& s, u64_t f1, u64_t f2, u64_t f3, u64_t A, u64_t B, u64_t C, BasicInt<W>& P,
             BasicInt<W>& Q, BasicInt<W>& R, u64_t k) {
  check_capacity(R, s.R, s.where_R);
  check_capacity(P, s.P, s.where_P);
  check_capacity(Q, s.Q, s.where_Q);
  SmallNat<3> r(f1);
  r.mul(f2).mul(f3);
  SmallNat<2> linear(k);
  linear.mul(B).add(A);
  SmallNat<5> p = SmallNat<5>::from(r);
  p.mul(SmallNat<5>::from(linear));
  SmallNat<4> q(k);
  q.mul(k).mul(k).mul(C);
  store_nat(R, r);
  store_nat(P, p);
  store_nat(Q, q);
}

}  // namespace

template <typename W>
void Pi_Chudnovsky_BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2,
                           u64_t first, u64_t end) {
  auto term = [](BasicInt<W>& p, BasicInt<W>& q, BasicInt<W>& r, u64_t k) {
    pi_term(chudnovsky_sizes<W>(k), 2 * k - 1, 6 * k - 5, 6 * k - 1, 13591409, 545140134, 10939058860032000ull, p, q, r,
            k);
  };
  p2b3_leaf_split(term, true, P, Q, R, S1, S2, first, end);
}

template <typename W>
void Pi_Ramanujan_BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2, u64_t first,
                          u64_t end) {
  auto term = [](BasicInt<W>& p, BasicInt<W>& q, BasicInt<W>& r, u64_t k) {
    pi_term(ramanujan_sizes<W>(k), 2 * k - 1, 4 * k - 3, 4 * k - 1, 1103, 26390, 3073907232ull, p, q, r, k);
  };
  p2b3_leaf_split(term, false, P, Q, R, S1, S2, first, end);
}

#define INSTANTIATE(W)                                                                                                 \
  template void Pi_Chudnovsky_BSR_End<W>(BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, u64_t,  \
                                         u64_t);                                                                       \
  template void Pi_Ramanujan_BSR_End<W>(BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, u64_t,   \
                                        u64_t);
INSTANTIATE(kzp::u32_t)
INSTANTIATE(kzp::u64_t)
#undef INSTANTIATE

}  // namespace tarnex
