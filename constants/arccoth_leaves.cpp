// Leaves of the ArcCoth(x) series. Term k = first+1 .. end has the odd factor
// d_k = 2k + 1 and, with x2 = x^2, the numbers P(k) = 1, Q(k) = d_k x2,
// R(k) = d_k; a range is merged from left to right:
//   P' = P Q(k) + R,  Q' = Q Q(k),  R' = R d_k,
// so P / Q = sum 1 / (d_k x2^(k - first)) over the range. P and Q are
// multiplied over one working length (P stays below Q), which grows with
// every carry word of Q.
//
// Members by the size of the per-term factors:
//   small   d_k x2 fits one word: one product per term
//   large   d_k and x2 apart (x2 may take two 32-bit words: any x below 2^32)
//   PQR2    32-bit words, d_k of two words (range ends above 2^31 - 1)
#include "constants/leaf_words.h"
#include "constants/series_leaves.h"

namespace tarnex {

namespace {

enum class Member { Small, Large, PQR2 };

template <typename W>
void arccoth_leaf(Member member, BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, u64_t x2, u64_t first, u64_t end,
                  const char* where) {
  const upL_t terms = (upL_t)(end - first);
  const bool wide_x2 = sizeof(W) == 4 && (x2 >> 32) != 0;
  // Words a term may add to Q: one for a one-word factor, the words of d_k
  // and x2 when they are applied apart.
  upL_t per_term = member == Member::Small ? 1 : member == Member::Large ? 2 : 3;
  if (wide_x2) per_term++;
  const upL_t need_pq = per_term == 1 ? 2 * terms + 1 : per_term * terms + 1;
  const upL_t need_r = (member == Member::PQR2 ? 2 * terms : terms) + 1;
  check_capacity(P, need_pq, where);
  check_capacity(Q, need_pq, where);
  check_capacity(R, need_r, where);

  // The first term: P = 1, R = d, Q = d x2.
  u64_t d = 2 * first + 3;
  SmallNat<3> q0(d);
  q0.mul(x2);
  store_nat(Q, q0);
  store_nat(R, SmallNat<1>(d));
  upL_t len = Q.L;
  P.T[0] = 1;
  for (upL_t i = 1; i < len; i++) P.T[i] = 0;
  upL_t rlen = R.L;

  // P = P f, Q = Q f over the working length; Q's carry words lengthen it and
  // P's carry goes into the same words.
  auto mul_both = [&](u64_t f) {
    const u64_t cq = mul_words_u64(Q.T, len, f);
    const u64_t cp = mul_words_u64(P.T, len, f);
    const upL_t grown = append_carry(Q.T, len, cq);
    for (upL_t i = len; i < grown; i++) P.T[i] = (W)(sizeof(W) == 8 ? cp : cp >> (32 * (i - len)));
    len = grown;
  };
  for (u64_t k = first + 2; k <= end; k++) {
    d = 2 * k + 1;
    if (member == Member::Small) {
      mul_both(d * x2);
    } else {
      mul_both(d);
      mul_both(x2);
    }
    // P += R (the product before this term's factor).
    W carry = 0;
    for (upL_t i = 0; i < rlen; i++) {
      const W s = P.T[i] + carry;
      carry = s < carry;
      P.T[i] = s + R.T[i];
      carry += P.T[i] < s;
    }
    for (upL_t i = rlen; carry && i < len; i++) carry = ++P.T[i] == 0;
    rlen = append_carry(R.T, rlen, mul_words_u64(R.T, rlen, d));
  }
  R.L = rlen;
  R.hash = R.compute_hash();
  Q.L = len;
  Q.hash = Q.compute_hash();
  upL_t pl = len;
  while (pl > 0 && P.T[pl - 1] == 0) pl--;
  P.L = pl;
  P.hash = P.compute_hash();
}

}  // namespace

template <typename W>
void ArcCoth_BSR_End_small(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, u64_t x2, u64_t first, u64_t end) {
  arccoth_leaf(Member::Small, P, Q, R, x2, first, end, "ArcCoth_BSR_End_small()");
}

template <typename W>
void ArcCoth_BSR_End_large(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, u64_t x2, u64_t first, u64_t end) {
  arccoth_leaf(Member::Large, P, Q, R, x2, first, end, "ArcCoth_BSR_End_large()");
}

void ArcCoth_BSR_End_PQR2(BasicInt<u32_t>& P, BasicInt<u32_t>& Q, BasicInt<u32_t>& R, u64_t x2, u64_t first,
                          u64_t end) {
  arccoth_leaf(Member::PQR2, P, Q, R, x2, first, end, "ArcCoth_BSR_End_PQR2()");
}

template <typename W>
void ArcCoth_BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, u64_t x2, u64_t first, u64_t end) {
  // The largest per-term factor is the last: (2 end + 1) x2, formed in 128 bits.
  u64_t hi;
  const u64_t lo = kzp::mul_wide(2 * end + 1, x2, hi);
  if constexpr (sizeof(W) == 8) {
    if (hi != 0)
      ArcCoth_BSR_End_large(P, Q, R, x2, first, end);
    else
      ArcCoth_BSR_End_small(P, Q, R, x2, first, end);
  } else {
    if (end > 0x7FFFFFFFull)
      ArcCoth_BSR_End_PQR2(P, Q, R, x2, first, end);
    else if (hi != 0 || lo > 0xFFFFFFFFull)
      ArcCoth_BSR_End_large(P, Q, R, x2, first, end);
    else
      ArcCoth_BSR_End_small(P, Q, R, x2, first, end);
  }
}

#define INSTANTIATE(W)                                                                                                 \
  template void ArcCoth_BSR_End<W>(BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, u64_t, u64_t, u64_t);                     \
  template void ArcCoth_BSR_End_small<W>(BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, u64_t, u64_t, u64_t);               \
  template void ArcCoth_BSR_End_large<W>(BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, u64_t, u64_t, u64_t);
INSTANTIATE(kzp::u32_t)
INSTANTIATE(kzp::u64_t)
#undef INSTANTIATE

}  // namespace tarnex
