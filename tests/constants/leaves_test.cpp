// The series leaves against a slow reference: every term written out from its
// formula in schoolbook arithmetic and folded from left to right by the merge
// rule of its series; the leaf must give the same numbers, hashes included,
// for both word sizes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "constants/series_leaves.h"
#include "naive_nat.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace tarnex;
using consttest::Nat;
using kzp::s64_t;
using kzp::u32_t;
using kzp::u64_t;
using kzp::upL_t;

template <typename W>
class Leaves : public ::testing::Test {};
using WordTypes = ::testing::Types<u32_t, u64_t>;
TYPED_TEST_SUITE(Leaves, WordTypes);

// Records over owned buffers.
template <typename W>
struct Rec {
  std::vector<W> buf;
  BasicInt<W> x;
  explicit Rec(upL_t n = 160) : buf(n + 1, (W)0xA5A5A5A5A5A5A5A5ull), x(buf.data(), n) {}
};
template <typename W>
struct ERec {
  std::vector<W> buf;
  ExactFloat<W> x;
  explicit ERec(upL_t n = 80) : buf(n + 1, (W)0xA5A5A5A5A5A5A5A5ull), x(buf.data(), n) {}
};

struct Term {
  Nat p, q, r;
};
using TermFn = std::function<Term(u64_t)>;

// P, Q, R of the terms first+1 .. end folded left to right: a range of s terms
// followed by term k merges as P = P q(k) +- R p(k) (minus when the series
// alternates and s is odd), Q = Q q(k), R = R r(k).
Term fold(const TermFn& term, bool alternating, u64_t first, u64_t end) {
  Term acc = term(first + 1);
  for (u64_t k = first + 2; k <= end; k++) {
    const Term t = term(k);
    const bool minus = alternating && ((k - 1 - first) & 1);
    acc.p = minus ? acc.p * t.q - acc.r * t.p : acc.p * t.q + acc.r * t.p;
    acc.q = acc.q * t.q;
    acc.r = acc.r * t.r;
  }
  return acc;
}

template <typename W>
void expect_number(const BasicInt<W>& x, const Nat& want, const char* what) {
  EXPECT_EQ(consttest::nat_of(x).hex(), want.hex()) << what;
  EXPECT_EQ(x.hash, want.mod61()) << what;
  if (x.L > 0) {
    EXPECT_NE(x.T[x.L - 1], (W)0) << what;
  }
}

template <typename W, typename Leaf>
void expect_leaf(const Leaf& leaf, const TermFn& term, bool alternating, u64_t first, u64_t end) {
  Rec<W> P, Q, R, S1, S2;
  leaf(P.x, Q.x, R.x, S1.x, S2.x, first, end);
  const Term want = fold(term, alternating, first, end);
  SCOPED_TRACE("range [" + std::to_string(first) + ", " + std::to_string(end) + ")");
  expect_number(P.x, want.p, "P");
  expect_number(Q.x, want.q, "Q");
  expect_number(R.x, want.r, "R");
}

Nat pow(const Nat& a, int e) {
  Nat r = 1;
  for (int i = 0; i < e; i++) r = r * a;
  return r;
}

const std::vector<std::pair<u64_t, u64_t>> ranges = {{0, 1}, {0, 2}, {0, 7}, {3, 14}, {999999, 1000006}};

TYPED_TEST(Leaves, PiSeries) {
  using W = TypeParam;
  const TermFn chud = [](u64_t k) {
    Nat r = Nat(2 * k - 1) * Nat(6 * k - 5) * Nat(6 * k - 1);
    return Term{r * (Nat(13591409) + Nat(545140134) * Nat(k)), Nat(10939058860032000ull) * pow(k, 3), r};
  };
  const TermFn raman = [](u64_t k) {
    Nat r = Nat(2 * k - 1) * Nat(4 * k - 3) * Nat(4 * k - 1);
    return Term{r * (Nat(1103) + Nat(26390) * Nat(k)), Nat(3073907232ull) * pow(k, 3), r};
  };
  auto ch = [](auto&... a) { Pi_Chudnovsky_BSR_End<W>(a...); };
  auto ra = [](auto&... a) { Pi_Ramanujan_BSR_End<W>(a...); };
  for (auto [a, b] : ranges) {
    expect_leaf<W>(ch, chud, true, a, b);
    expect_leaf<W>(ra, raman, false, a, b);
  }
  // Past 2^32 / 545140134 the linear factor takes a second word; past
  // 715827882 the 32-bit form needs its larger records.
  expect_leaf<W>(ch, chud, true, (u64_t)1 << 35, ((u64_t)1 << 35) + 3);
  expect_leaf<W>(ch, chud, true, 715827880, 715827884);
  expect_leaf<W>(ra, raman, false, ((u64_t)1 << 30) - 2, ((u64_t)1 << 30) + 2);
  // The first Chudnovsky term: R = 5, P = 5 (13591409 + 545140134), Q = 72 * 53360^3.
  Rec<W> P, Q, R, S1, S2;
  Pi_Chudnovsky_BSR_End<W>(P.x, Q.x, R.x, S1.x, S2.x, 0, 1);
  expect_number(R.x, 5, "R");
  expect_number(P.x, Nat(5) * Nat(13591409 + 545140134), "P");
  expect_number(Q.x, Nat(10939058860032000ull), "Q");
}

// The leaf that divides out common factors against the plain leaf: the same
// P / Q and R / Q (checked by cross products), hashes that match the words,
// and shorter numbers once a range holds merges that share primes (ranges of
// many terms, high powers of 3 and 5, both word forms of large k).
TYPED_TEST(Leaves, CatalanLeafWithoutCommonFactors) {
  using W = TypeParam;
  struct Case {
    u64_t first, end;
    bool shorter;  // the reduced Q must take fewer words
  };
  const Case cases[] = {
      {0, 1, false},
      {0, 2, false},
      {0, LUPAS_REDUCED_TERMS, true},
      {3, 40, true},
      {999999, 1000063, true},
      {((u64_t)1 << 30) - 30, ((u64_t)1 << 30) + 33, true},
      {1594322, 1594385, true},  // opens with k = 3^13
      {((u64_t)1 << 40) + 7, ((u64_t)1 << 40) + 7 + LUPAS_REDUCED_TERMS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("range [" + std::to_string(c.first) + ", " + std::to_string(c.end) + ")");
    Rec<W> P(2400), Q(2400), R(2400), S1(2400), S2(2400), p(2400), q(2400), r(2400), s1(2400), s2(2400);
    Catalan_Lupas_BSR_End1<W>(P.x, Q.x, R.x, S1.x, S2.x, c.first, c.end);
    Catalan_Lupas_BSR_End<W>(p.x, q.x, r.x, s1.x, s2.x, c.first, c.end);
    const Nat Pn = consttest::nat_of(P.x), Qn = consttest::nat_of(Q.x), Rn = consttest::nat_of(R.x);
    const Nat pn = consttest::nat_of(p.x), qn = consttest::nat_of(q.x), rn = consttest::nat_of(r.x);
    EXPECT_EQ((pn * Qn).hex(), (Pn * qn).hex());
    EXPECT_EQ((rn * Qn).hex(), (Rn * qn).hex());
    for (auto [x, what] : {std::pair<const BasicInt<W>*, const char*>{&p.x, "P"}, {&q.x, "Q"}, {&r.x, "R"}}) {
      EXPECT_EQ(x->hash, x->compute_hash()) << what;
      EXPECT_NE(x->T[x->L - 1], (W)0) << what;
    }
    if (c.shorter)
      EXPECT_LT(q.x.L, Q.x.L);
    else
      EXPECT_EQ(q.x.L, Q.x.L);
  }
}

// Merges above the leaf: leaves of up to LUPAS_REDUCED_TERMS terms merged two
// levels up (midpoints off the leaf size), each merge dividing its halves
// through Catalan_Lupas_reduce_halves, against the plain leaf over the whole
// range: the same P / Q and R / Q, hashes that match the words, shorter numbers
// than merges that divide nothing, and merges whose halves it has not seen
// left as they are.
TYPED_TEST(Leaves, CatalanMergesAboveTheLeafWithoutCommonFactors) {
  using W = TypeParam;
  struct Three {
    Nat p, q, r;
  };
  auto to_rec = [](Rec<W>& x, const Nat& v) {
    const upL_t per = sizeof(W) / 4;
    x.x.L = (v.d.size() + per - 1) / per;
    ASSERT_LE(x.x.L, x.x.AL);
    for (upL_t i = 0; i < x.x.L; i++) {
      u64_t w = v.d[per * i];
      if (per == 2 && per * i + 1 < v.d.size()) w |= (u64_t)v.d[per * i + 1] << 32;
      x.x.T[i] = (W)w;
    }
    x.x.hash = v.mod61();
  };
  auto leaf = [](u64_t first, u64_t end) {
    Rec<W> P(2400), Q(2400), R(2400), S1(2400), S2(2400);
    Catalan_Lupas_BSR_End<W>(P.x, Q.x, R.x, S1.x, S2.x, first, end);
    return Three{consttest::nat_of(P.x), consttest::nat_of(Q.x), consttest::nat_of(R.x)};
  };
  // P = P1 Q2 -+ R1 P2 (minus after an odd left half), Q = Q1 Q2, R = R1 R2.
  auto merge = [&](const Three& x, const Three& y, u64_t a, u64_t m, u64_t b, bool divide) {
    Rec<W> r1(2400), q2(2400);
    to_rec(r1, x.r);
    to_rec(q2, y.q);
    if (divide) Catalan_Lupas_reduce_halves<W>(r1.x, q2.x, a, m, b);
    EXPECT_EQ(r1.x.hash, r1.x.compute_hash());
    EXPECT_EQ(q2.x.hash, q2.x.compute_hash());
    const Nat R1 = consttest::nat_of(r1.x), Q2 = consttest::nat_of(q2.x);
    const Nat p = ((m - a) & 1) ? x.p * Q2 - R1 * y.p : x.p * Q2 + R1 * y.p;
    return Three{p, x.q * Q2, R1 * y.r};
  };
  const u64_t starts[] = {0, 999999, ((u64_t)1 << 30) - 200, 1594300, ((u64_t)1 << 40) + 7};
  for (u64_t a : starts) {
    SCOPED_TRACE("range from " + std::to_string(a));
    const u64_t m1 = a + 100, m = a + 227, m2 = a + 300, b = a + 427;
    for (bool divide : {true, false}) {
      const Three lo = merge(leaf(a, m1), leaf(m1, m), a, m1, m, divide);
      const Three hi = merge(leaf(m, m2), leaf(m2, b), m, m2, b, divide);
      const Three top = merge(lo, hi, a, m, b, divide);
      Rec<W> P(9000), Q(9000), R(9000), S1(9000), S2(9000);
      Catalan_Lupas_BSR_End1<W>(P.x, Q.x, R.x, S1.x, S2.x, a, b);
      const Nat Pn = consttest::nat_of(P.x), Qn = consttest::nat_of(Q.x), Rn = consttest::nat_of(R.x);
      EXPECT_EQ((top.p * Qn).hex(), (Pn * top.q).hex());
      EXPECT_EQ((top.r * Qn).hex(), (Rn * top.q).hex());
      static size_t divided_q = 0;
      if (divide)
        divided_q = top.q.d.size();
      else
        EXPECT_LT(divided_q, top.q.d.size());
    }
    // A merge whose halves were not computed here divides nothing.
    Rec<W> r1(8), q2(8);
    to_rec(r1, Nat(3 * 5 * 7));
    to_rec(q2, Nat(3 * 5 * 7));
    Catalan_Lupas_reduce_halves<W>(r1.x, q2.x, a + 5000, a + 5100, a + 5200);
    EXPECT_EQ(consttest::nat_of(r1.x).hex(), Nat(105).hex());
    EXPECT_EQ(consttest::nat_of(q2.x).hex(), Nat(105).hex());
  }
}

TYPED_TEST(Leaves, Zeta3Series) {
  using W = TypeParam;
  const TermFn az1 = [](u64_t k) {
    Nat r = pow(k, 5);
    return Term{r * (Nat(205) * Nat(k) * Nat(k) + Nat(250) * Nat(k) + Nat(77)), pow(4 * k + 2, 5), r};
  };
  const TermFn az2 = [](u64_t k) {
    Nat r = pow(k, 5) * pow(2 * k - 1, 3);
    Nat a = 126392;
    for (u64_t c : {412708ull, 531578ull, 336367ull, 104000ull, 12463ull}) a = a * Nat(k) + Nat(c);
    return Term{r * a, Nat(24) * Nat(3 * k + 1) * Nat(3 * k + 2) * pow(4 * k + 1, 3) * pow(4 * k + 3, 3), r};
  };
  auto s1 = [](auto&... a) { Zeta3_AZ_BSR_small<W>(false, a...); };
  auto s2 = [](auto&... a) { Zeta3_AZ_BSR_small<W>(true, a...); };
  for (auto [a, b] : ranges) {
    if (b - a < 12) expect_leaf<W>(s1, az1, true, a, b);
    if (b - a < 6) expect_leaf<W>(s2, az2, true, a, b);
  }
  expect_leaf<W>(s1, az1, true, ((u64_t)1 << 30) - 3, ((u64_t)1 << 30) + 3);
  expect_leaf<W>(s2, az2, true, ((u64_t)1 << 30) - 2, ((u64_t)1 << 30) + 2);
  // The first terms: short R = 1, Q = 6^5, P = 532; long P = A(1).
  Rec<W> P, Q, R;
  Zeta3_AZ1_BSR_End1<W>(P.x, Q.x, R.x, 1);
  expect_number(P.x, 532, "P");
  expect_number(Q.x, 7776, "Q");
  expect_number(R.x, 1, "R");
  Zeta3_AZ2_BSR_End_P1<W>(P.x, Q.x, R.x, 1);
  expect_number(P.x, 126392 + 412708 + 531578 + 336367 + 104000 + 12463, "P");
  expect_number(Q.x, Nat(24 * 4 * 5) * Nat(125 * 343), "Q");
}

TYPED_TEST(Leaves, LemniscateAndCatalanSeries) {
  using W = TypeParam;
  for (auto [n4, d4] : std::vector<std::pair<u64_t, u64_t>>{{1, 16}, {16, 81}, {2401, 279841}, {2401, 352275361}}) {
    const TermFn lemn = [n4, d4](u64_t k) {
      Nat p = Nat(n4) * Nat(2 * k - 1) * Nat(4 * k - 3);
      return Term{p, Nat(d4) * Nat(2 * k) * Nat(4 * k + 1), p};
    };
    auto leaf = [n4, d4](auto&... a) { ArcSinlemn_BSR_End1<W>(n4, d4, a...); };
    for (auto [a, b] : ranges) expect_leaf<W>(leaf, lemn, false, a, b);
    expect_leaf<W>(leaf, lemn, false, ((u64_t)1 << 30) - 3, ((u64_t)1 << 30) + 3);
  }
  const TermFn lupas = [](u64_t k) {
    Nat r = Nat(32) * pow(k, 3) * Nat(2 * k - 1);
    return Term{r * (Nat(40) * Nat(k) * Nat(k) + Nat(56) * Nat(k) + Nat(19)), pow(4 * k + 1, 2) * pow(4 * k + 3, 2), r};
  };
  auto lp = [](auto&... a) { Catalan_Lupas_BSR_End1<W>(a...); };
  for (auto [a, b] : ranges) expect_leaf<W>(lp, lupas, true, a, b);
  expect_leaf<W>(lp, lupas, true, ((u64_t)1 << 30) - 3, ((u64_t)1 << 30) + 3);
  // Terms 1 and 2 merged: the left half has one term, so the merge subtracts.
  Rec<W> P, Q, R, S1, S2;
  Catalan_Lupas_BSR_End1<W>(P.x, Q.x, R.x, S1.x, S2.x, 0, 2);
  expect_number(R.x, 32 * 768, "R");
  expect_number(Q.x, Nat(35 * 35) * Nat(99 * 99), "Q");
  expect_number(P.x, Nat(32 * 115) * Nat(99 * 99) - Nat(32 * 768) * Nat(291), "P");
}

TYPED_TEST(Leaves, HuventTerms) {
  using W = TypeParam;
  for (u64_t a : std::vector<u64_t>{1, 2, 5, 1000, 123456789}) {
    const u64_t f[9] = {2 * a + 1,  4 * a + 1,  4 * a + 3,  6 * a + 1,  6 * a + 5,
                        12 * a + 1, 12 * a + 5, 12 * a + 7, 12 * a + 11};
    const int c[9] = {8, 64, 8, 144, 9, -576, 144, 72, -18};
    // Q = prod f^2; P 2^(6a) = Q T(a) = sum c_i prod_(j != i) f_j^2.
    Nat q = 1, plus = 0, minus = 0;
    for (u64_t x : f) q = q * Nat(x) * Nat(x);
    for (int i = 0; i < 9; i++) {
      Nat t = (u64_t)(c[i] < 0 ? -c[i] : c[i]);
      for (int j = 0; j < 9; j++)
        if (j != i) t = t * Nat(f[j]) * Nat(f[j]);
      (c[i] < 0 ? minus : plus) = (c[i] < 0 ? minus : plus) + t;
    }
    ERec<W> P, Q;
    Catalan_Huvent_BSR_End<W>(P.x, Q.x, a);
    EXPECT_EQ(Q.x.exp, 0);
    EXPECT_EQ(consttest::nat_of(Q.x).hex(), q.hex()) << a;
    EXPECT_EQ(Q.x.hash, q.mod61());
    // P = words * 2^(word bits * exp) = (Q T(a)) 2^(-6a): the words are Q T(a)
    // shifted left by the bits that the exponent's whole words overshoot.
    const s64_t overshoot = -(P.x.exp * 8 * (s64_t)sizeof(W)) - (s64_t)(6 * a);
    ASSERT_GE(overshoot, 0);
    ASSERT_LT(overshoot, 8 * (s64_t)sizeof(W));
    EXPECT_EQ(consttest::nat_of(P.x.T, P.x.L).hex(), (plus - minus).shl((u64_t)overshoot).hex()) << a;
    EXPECT_EQ(P.x.check_hash(), 0u) << a;
  }
}

TYPED_TEST(Leaves, EulerMascheroniSeries) {
  using W = TypeParam;
  for (u32_t b : {4u, 10u, 61u, 62u}) {
    const TermFn c = [b](u64_t k) {
      Nat p = pow(2 * k - 1, 3);
      return Term{p, Nat(k).shl(2 * b + 5), p};
    };
    auto leaf = [b](auto&... a) { EulerGamma_BMR_seriesC_BSR_End1<W>(b, a...); };
    // The series runs to k = 2n at most, where its terms stop decreasing.
    for (auto [a, e] : ranges)
      if (e <= ((u64_t)2 << b)) expect_leaf<W>(leaf, c, false, a, e);
    if (b > 30) expect_leaf<W>(leaf, c, false, ((u64_t)1 << 31) - 2, ((u64_t)1 << 31) + 2);
  }
  // A/B: a one-term pair merged by the A/B rule equals the two-term leaf.
  for (u32_t e : {1u, 20u, 32u, 62u}) {
    for (u64_t k : std::vector<u64_t>{2, 3, 7, 100}) {
      ERec<W> D1, Q1, B1, A1, D2, Q2, B2, A2, D, Q, B, A;
      EulerGamma_BM_AB_leaf_init<W>(e, D1.x, Q1.x, B1.x, A1.x, k - 1);
      EulerGamma_BM_AB_leaf_init<W>(e, D2.x, Q2.x, B2.x, A2.x, k);
      EulerGamma_BM_AB_leaf_terms<W>(e, D.x, Q.x, B.x, A.x, k);
      using consttest::nat_of;
      const Nat q1 = nat_of(Q1.x), q2 = nat_of(Q2.x), d1 = nat_of(D1.x), d2 = nat_of(D2.x);
      SCOPED_TRACE("e = " + std::to_string(e) + ", k = " + std::to_string(k));
      EXPECT_EQ(nat_of(Q.x).hex(), (q1 * q2).hex());
      EXPECT_EQ(nat_of(D.x).hex(), (d1 * q2 + q1 * d2).hex());
      EXPECT_EQ(nat_of(B.x).hex(), (nat_of(B1.x) * q2 * q2 + nat_of(B2.x)).hex());
      EXPECT_EQ(nat_of(A.x).hex(), (nat_of(A1.x) * q2 * q2 * q2 + d1 * q2 * nat_of(B2.x) + q1 * nat_of(A2.x)).hex());
      for (ExactFloat<W>* x : {&D.x, &Q.x, &B.x, &A.x, &B2.x, &A2.x}) EXPECT_EQ(x->check_hash(), 0u);
    }
  }
  // Past k = 2^32 the two-term Q = k (k - 1) takes two 64-bit words.
  {
    const u64_t k = ((u64_t)1 << 32) + 5;
    ERec<W> D, Q, B, A;
    EulerGamma_BM_AB_leaf_terms<W>(62, D.x, Q.x, B.x, A.x, k);
    EXPECT_EQ(consttest::nat_of(Q.x).hex(), (Nat(k) * Nat(k - 1)).hex());
    EXPECT_EQ(consttest::nat_of(D.x).hex(), Nat(2 * k - 1).hex());
    for (ExactFloat<W>* x : {&D.x, &Q.x, &B.x, &A.x}) EXPECT_EQ(x->check_hash(), 0u);
  }
  // n = 2^20, k = 7: B = 2^280, one word 2^24 at word 4 (64-bit words).
  ERec<W> D, Q, B, A;
  EulerGamma_BM_AB_leaf_init<W>(20, D.x, Q.x, B.x, A.x, 7);
  ASSERT_EQ(B.x.L, 1u);
  if (sizeof(W) == 8) {
    EXPECT_EQ(B.x.T[0], (W)1 << 24);
    EXPECT_EQ(B.x.exp, 4);
  }
  EXPECT_EQ(B.x.hash, (u64_t)1 << 36);
  // n = 2, k = 2: D = 3, Q = 2, B = 32, A = 80.
  EulerGamma_BM_AB_leaf_terms<W>(1, D.x, Q.x, B.x, A.x, 2);
  EXPECT_EQ(consttest::nat_of(D.x).hex(), Nat(3).hex());
  EXPECT_EQ(consttest::nat_of(Q.x).hex(), Nat(2).hex());
  EXPECT_EQ(consttest::nat_of(B.x).hex(), Nat(32).hex());
  EXPECT_EQ(consttest::nat_of(A.x).hex(), Nat(80).hex());
}

template <typename W>
void expect_e_leaf(bool alternating, u64_t a, u64_t n) {
  // P_j = P_(j-1) j + s_j from P = 1, Q = a + 1.
  Nat p = 1, q = a + 1;
  for (u64_t j = a + 2; j <= n; j++) {
    const bool plus = !alternating || ((j - a - 1) % 2 == 0);
    p = plus ? p * Nat(j) + Nat(1) : p * Nat(j) - Nat(1);
    q = q * Nat(j);
  }
  Rec<W> P(40), Q(40);
  if (alternating)
    E_TaylorA_BSR<W>(P.x, Q.x, a, n);
  else
    E_TaylorN_BSR<W>(P.x, Q.x, a, n);
  SCOPED_TRACE((alternating ? "exp(-1) (" : "exp(1) (") + std::to_string(a) + ", " + std::to_string(n) + "]");
  expect_number(P.x, p, "P");
  expect_number(Q.x, q, "Q");
}

TYPED_TEST(Leaves, ESeries) {
  using W = TypeParam;
  for (bool alt : {false, true}) {
    for (auto [a, n] : std::vector<std::pair<u64_t, u64_t>>{
             {0, 2}, {0, 4}, {0, 10}, {2, 10}, {5, 20}, {1000, 1015}, {4294967290ull, 4294967297ull}})
      expect_e_leaf<W>(alt, a, n);
  }
  // 1 + 1/2 + 1/6 + 1/24 = 41/24 and 1 - 1/2 + 1/6 - 1/24 = 15/24.
  Rec<W> P, Q;
  E_TaylorN_BSR_End_PQ1<W>(P.x, Q.x, 0, 4);
  expect_number(P.x, 41, "P");
  expect_number(Q.x, 24, "Q");
  E_TaylorA_BSR_End_PQ1<W>(P.x, Q.x, 0, 4);
  expect_number(P.x, 15, "P");
}

template <typename W>
void expect_arccoth(u64_t x, u64_t first, u64_t end) {
  const u64_t x2 = x * x;
  Nat p = 1, q = Nat(2 * first + 3) * Nat(x2), r = 2 * first + 3;
  for (u64_t k = first + 2; k <= end; k++) {
    p = p * Nat(2 * k + 1) * Nat(x2) + r;
    q = q * Nat(2 * k + 1) * Nat(x2);
    r = r * Nat(2 * k + 1);
  }
  Rec<W> P, Q, R;
  ArcCoth_BSR_End<W>(P.x, Q.x, R.x, x2, first, end);
  SCOPED_TRACE("x = " + std::to_string(x) + " [" + std::to_string(first) + ", " + std::to_string(end) + ")");
  expect_number(P.x, p, "P");
  expect_number(Q.x, q, "Q");
  expect_number(R.x, r, "R");
}

TYPED_TEST(Leaves, ArcCothEveryArgumentAFormulaCanHold) {
  using W = TypeParam;
  // Small and large arguments, the base-set and reduction arguments of the
  // Log(n) formulas beyond 2^16, and ranges on both sides of 2^31.
  for (u64_t x : std::vector<u64_t>{2, 3, 26, 4801, 65535, 65537, 246401, 11819521, 4294967295ull}) {
    for (auto [a, b] : std::vector<std::pair<u64_t, u64_t>>{{0, 2},
                                                            {0, 15},
                                                            {100, 115},
                                                            {((u64_t)1 << 31) - 8, ((u64_t)1 << 31) + 7},
                                                            {(u64_t)1 << 33, ((u64_t)1 << 33) + 4}})
      expect_arccoth<W>(x, a, b);
  }
  // x = 2, terms 1 and 2: 23 / 240 = 1/12 + 1/80, R = 15.
  Rec<W> P, Q, R;
  ArcCoth_BSR_End<W>(P.x, Q.x, R.x, 4, 0, 2);
  expect_number(P.x, 23, "P");
  expect_number(Q.x, 240, "Q");
  expect_number(R.x, 15, "R");
}

TYPED_TEST(Leaves, ArcCothCapacitiesAreExact) {
  using W = TypeParam;
  // 64-bit: 2 (end - first) + 1 words for P and Q, (end - first) + 1 for R.
  const u64_t first = 10, end = 20, t = end - first;
  for (u64_t x : std::vector<u64_t>{3, 4294967295ull}) {
    const u64_t wide = sizeof(W) == 4 && x * x >= ((u64_t)1 << 32) ? 1 : 0;
    const upL_t pq = (upL_t)((wide ? 3 : 2) * t + 1), r = (upL_t)(t + 1);
    const char* where = x == 3 ? "ArcCoth_BSR_End_small()" : "ArcCoth_BSR_End_large()";
    Rec<W> P(pq), Q(pq), R(r);
    ArcCoth_BSR_End<W>(P.x, Q.x, R.x, x * x, first, end);
    for (int which = 0; which < 3; which++) {
      Rec<W> P2(pq - (which == 0)), Q2(pq - (which == 1)), R2(r - (which == 2));
      kzp_test::ScopedCapture capture;
      try {
        ArcCoth_BSR_End<W>(P2.x, Q2.x, R2.x, x * x, first, end);
        ADD_FAILURE() << "no error for record " << which << " x = " << x;
      } catch (const kzp::BufferTooSmallException& e) {
        EXPECT_STREQ(e.location, where);
        EXPECT_EQ(e.required_size, which == 2 ? r : pq);
      }
    }
  }
}

TYPED_TEST(Leaves, TooSmallRecordsAreRefusedByName) {
  using W = TypeParam;
  kzp_test::ScopedCapture capture;
  Rec<W> big, small(2), S1, S2;
  Rec<W> Q, R;
  struct Case {
    std::function<void()> call;
    const char* where;
  };
  const std::vector<Case> cases = {
      {[&] { Pi_Chudnovsky_BSR_End<W>(big.x, Q.x, small.x, S1.x, S2.x, 0, 1); }, "Pi_Chudnovsky_BSR_End_PR1()"},
      {[&] { Pi_Ramanujan_BSR_End<W>(big.x, small.x, R.x, S1.x, S2.x, 0, 1); }, "Pi_Ramanujan_BSR_End_Q1()"},
      {[&] { Zeta3_AZ1_BSR_End1<W>(small.x, Q.x, R.x, 1); }, "Zeta3_AZ1_BSR_End1()"},
      {[&] { Zeta3_AZ2_BSR_End_P1<W>(small.x, Q.x, R.x, 1); }, "Zeta3_AZ2_BSR_End_P1()"},
      {[&] { ArcSinlemn_BSR_End1<W>(1, 16, big.x, Q.x, R.x, S1.x, S2.x, 0, 1); }, nullptr},
      {[&] { Catalan_Lupas_BSR_End1<W>(small.x, Q.x, R.x, S1.x, S2.x, 0, 1); }, "Catalan_Lupas_BSR_End1()"},
      {[&] { EulerGamma_BMR_seriesC_BSR_End1<W>(10, big.x, small.x, R.x, S1.x, S2.x, 0, 1); },
       "EulerGamma_BMR_seriesC_BSR_End1()"},
      {[&] { E_TaylorN_BSR_End_PQ1<W>(small.x, Q.x, 0, 5); }, "E_TaylorN_BSR_End_PQ1()"},
  };
  for (const Case& c : cases) {
    if (!c.where) {
      c.call();  // enough room: no error
      continue;
    }
    try {
      c.call();
      ADD_FAILURE() << "no error for " << c.where;
    } catch (const kzp::BufferTooSmallException& e) {
      EXPECT_STREQ(e.location, c.where);
    }
  }
}

}  // namespace
