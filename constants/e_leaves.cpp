// Leaves of the e series. For the terms j = a+1 .. n,
//   Q = (a+1)(a+2) ... n,   P = Q * sum s_j / ((a+1) ... j),
// with s_j = 1 for exp(1) and s_j alternating from +1 for exp(-1), so P / Q is
// the range's share of the series scaled by a!. Short ranges run left to
// right with one word product per term; ranges of 8 terms or more split in
// two and merge by basecase products in small stack records.
#include "constants/leaf_words.h"
#include "constants/series_leaves.h"

namespace tarnex {

namespace {

template <typename W>
void end_pq(BasicInt<W>& P, BasicInt<W>& Q, u64_t a, u64_t n, bool alternating, const char* where) {
  // Every factor takes one word (two when it passes 32 bits with 32-bit words).
  const upL_t per = sizeof(W) == 8 || (n >> 32) == 0 ? 1 : 2;
  const upL_t need = (upL_t)(n - a) * per;
  check_capacity(P, need, where);
  check_capacity(Q, need, where);
  if (n - a == 1) {
    store_nat(Q, SmallNat<1>(a + 1));
    store_nat(P, SmallNat<1>(1));
    return;
  }
  // The first two terms: Q = (a+1)(a+2), P = a + 3 (1/(a+1) + 1/((a+1)(a+2)))
  // or a + 1 (1/(a+1) - 1/((a+1)(a+2))).
  SmallNat<2> q(a + 1);
  q.mul(a + 2);
  store_nat(Q, q);
  upL_t len = Q.L;
  store_nat(P, SmallNat<2>(alternating ? a + 1 : a + 3));
  for (upL_t i = P.L; i < len; i++) P.T[i] = 0;
  bool plus = true;  // s_(a+3) = +1, then alternately -1, +1 for exp(-1)
  for (u64_t j = a + 3; j <= n; j++) {
    const u64_t cq = mul_words_u64(Q.T, len, j);
    const u64_t cp = mul_words_u64(P.T, len, j);
    const upL_t grown = append_carry(Q.T, len, cq);
    for (upL_t i = len; i < grown; i++) P.T[i] = (W)(sizeof(W) == 8 ? cp : cp >> (32 * (i - len)));
    len = grown;
    if (!alternating || plus) {
      for (upL_t i = 0; i < len && ++P.T[i] == 0; i++) {
      }
    } else {
      for (upL_t i = 0; i < len && P.T[i]-- == 0; i++) {
      }
    }
    if (alternating) plus = !plus;
  }
  Q.L = len;
  Q.hash = Q.compute_hash();
  upL_t pl = len;
  while (pl > 0 && P.T[pl - 1] == 0) pl--;
  P.L = pl;
  P.hash = P.compute_hash();
}

template <typename W>
void split_pq(BasicInt<W>& P, BasicInt<W>& Q, u64_t a, u64_t n, bool alternating) {
  if (n - a < 8) {
    end_pq(P, Q, a, n, alternating, alternating ? "E_TaylorA_BSR_End_PQ1()" : "E_TaylorN_BSR_End_PQ1()");
    return;
  }
  const u64_t m = a + (n - a) / 2;
  // A half has at most 7 terms and so at most 14 words even with two-word
  // factors; the products of the merge fit the 17 words of the stack records.
  W buf[4][17];
  BasicInt<W> P0(buf[0], 17), Q0(buf[1], 17), P1(buf[2], 17), Q1(buf[3], 17);
  split_pq(P0, Q0, a, m, alternating);
  split_pq(P1, Q1, m, n, alternating);
  Q.set_mulB(Q0, Q1);
  P.set_mulB(P0, Q1);
  if (alternating && ((m - a) & 1))
    P -= P1;
  else
    P += P1;
}

}  // namespace

template <typename W>
void E_TaylorN_BSR(BasicInt<W>& P, BasicInt<W>& Q, u64_t a, u64_t n) {
  split_pq(P, Q, a, n, false);
}
template <typename W>
void E_TaylorA_BSR(BasicInt<W>& P, BasicInt<W>& Q, u64_t a, u64_t n) {
  split_pq(P, Q, a, n, true);
}
template <typename W>
void E_TaylorN_BSR_End_PQ1(BasicInt<W>& P, BasicInt<W>& Q, u64_t a, u64_t n) {
  end_pq(P, Q, a, n, false, "E_TaylorN_BSR_End_PQ1()");
}
template <typename W>
void E_TaylorA_BSR_End_PQ1(BasicInt<W>& P, BasicInt<W>& Q, u64_t a, u64_t n) {
  end_pq(P, Q, a, n, true, "E_TaylorA_BSR_End_PQ1()");
}

#define INSTANTIATE(W)                                                                                                 \
  template void E_TaylorN_BSR<W>(BasicInt<W>&, BasicInt<W>&, u64_t, u64_t);                                            \
  template void E_TaylorA_BSR<W>(BasicInt<W>&, BasicInt<W>&, u64_t, u64_t);                                            \
  template void E_TaylorN_BSR_End_PQ1<W>(BasicInt<W>&, BasicInt<W>&, u64_t, u64_t);                                    \
  template void E_TaylorA_BSR_End_PQ1<W>(BasicInt<W>&, BasicInt<W>&, u64_t, u64_t);
INSTANTIATE(kzp::u32_t)
INSTANTIATE(kzp::u64_t)
#undef INSTANTIATE

}  // namespace tarnex
