// Reciprocal, division and inverse square root checked by their defining
// identities with exact schoolbook products (A * (1/A) = 1, (A/B) * B = A,
// x * (1/sqrt(x))^2 = 1), and their failure reports.
#include <gtest/gtest.h>

#include <cmath>

#include "newton_util.h"
#include "numbers/newton.h"
#include "numbers/newton_steps.h"
#include "numbers/transform_products.h"
#include "platform/exceptions.h"

using namespace kzp;
using namespace newtontest;

namespace {

// Precisions small enough for qemu in corvo, and crossing the switch from the
// plain steps to the transform steps at 10 words in both.
std::vector<upL_t> precisions() {
  if (sizeof(void*) == 4) return {0, 1, 2, 3, 5, 9, 10, 11, 17, 30};
  return {0, 1, 2, 3, 5, 9, 10, 11, 17, 30, 64, 77, 150};
}

template <typename W>
class NewtonIdentity : public ::testing::Test {};
TYPED_TEST_SUITE(NewtonIdentity, WordTypes);

// How far a result falls short of p words: the top of the identity's error,
// counted from the word p positions below the target's top.
template <typename W>
s64_t shortfall(const BigFloat<W>& X, const BigFloat<W>& Y, const std::vector<W>& target, s64_t texp, upL_t p) {
  std::vector<W> x(X.T, X.T + X.L), y(Y.T, Y.T + Y.L);
  auto prod = schoolbook(x, y);
  return difference_top(prod, X.exp + Y.exp, target, texp) - (texp + (s64_t)target.size() - (s64_t)p);
}

TYPED_TEST(NewtonIdentity, ReciprocalDivisionAndInverseRoot) {
  using W = TypeParam;
  std::mt19937_64 rng(11);
  const upL_t pmax = precisions().back();
  Context<W> c(pmax + 16);
  for (upL_t p : precisions()) {
    for (int pattern : {0, 1, 2}) {
      for (upL_t la : {upL_t(1), upL_t(3), p + 5}) {
        SCOPED_TRACE(testing::Message() << "p " << p << " pattern " << pattern << " la " << la);
        const u8_t sign = (u8_t)(rng() & 1);
        OwnedFloat<W> A(random_float_words<W>(rng, la, pattern), (s64_t)(rng() % 7) - 3, sign);
        OwnedFloat<W> T(p + 3);
        std::vector<W> P(p + 6);
        BigFloatR_rcp_P(c.ctx, T.f, A.f, p, P.data(), P.size(), nullptr);
        EXPECT_EQ(T.f.sign, sign);
        EXPECT_LE(T.f.L, p + 3);
        EXPECT_LE(shortfall(T.f, A.f, {W(1)}, 0, p), p == 0 ? 1 : 0);

        OwnedFloat<W> B(random_float_words<W>(rng, la + 1, pattern), -2, 1);
        OwnedFloat<W> Q(p + 2);
        std::vector<W> PD(BigFloatR_div_P_psize(p));
        if (p > 0) {
          BigFloatR_div_P(c.ctx, Q.f, A.f, B.f, p, PD.data(), PD.size(), nullptr);
          EXPECT_EQ(Q.f.sign, sign);
          EXPECT_LE(shortfall(Q.f, B.f, A.words(), A.f.exp, p), 0);
        }
      }
    }
    for (u64_t x : {u64_t(1), u64_t(2), u64_t(3), u64_t(10), u64_t(0xfffffffful), ~u64_t(0)}) {
      const W xw = (W)x;
      SCOPED_TRACE(testing::Message() << "p " << p << " x " << (u64_t)xw);
      OwnedFloat<W> T(p + 4);
      std::vector<W> P(p + 7);
      BigFloatR_invsqrt_uW_P(c.ctx, T.f, xw, p, P.data(), P.size(), nullptr);
      ASSERT_GT(T.f.L, 0u);
      EXPECT_EQ(T.f.sign, 1);
      EXPECT_LE(T.f.L, p + 3);
      OwnedFloat<W> X(std::vector<W>{xw}, 0, 1);
      std::vector<W> t(T.f.T, T.f.T + T.f.L);
      auto sq = schoolbook(t, t);
      auto xsq = schoolbook(sq, std::vector<W>{xw});
      const s64_t top = difference_top(xsq, 2 * T.f.exp, std::vector<W>{W(1)}, 0);
      EXPECT_LE(top + (s64_t)p - 1, p == 0 ? 1 : 0);
    }
  }
}

// log_W |x - y| for two values given as words and exponents (x != y), to a
// fraction of a word: the top position plus the top two words' weight.
template <typename W>
double log_w_difference(const std::vector<W>& x, s64_t ex, const std::vector<W>& y, s64_t ey) {
  const s64_t lo = std::min(ex, ey);
  const s64_t hi = std::max(ex + (s64_t)x.size(), ey + (s64_t)y.size()) + 1;
  std::vector<W> a(hi - lo, 0), b(hi - lo, 0), d(hi - lo);
  std::copy(x.begin(), x.end(), a.begin() + (ex - lo));
  std::copy(y.begin(), y.end(), b.begin() + (ey - lo));
  if (kzp_sub(d.data(), a.data(), b.data(), a.size(), 0)) kzp_sub(d.data(), b.data(), a.data(), a.size(), 0);
  size_t i = d.size();
  while (i > 0 && d[i - 1] == 0) i--;
  if (i == 0) return -1e18;
  const double w = std::ldexp(1.0, 8 * sizeof(W));
  const double top = (double)d[i - 1] + (i > 1 ? (double)d[i - 2] / w : 0.0);
  return (double)(lo + (s64_t)i - 1) + std::log2(top) / (8 * sizeof(W));
}

TYPED_TEST(NewtonIdentity, EvenPrecisionsKeepEveryWord) {
  // Along a chain of even precisions (p = 2C at every level) Newton's step has
  // no spare word: estimates of exactly C words used to let the truncation
  // errors double from level to level, costing a word or two by 512 words and
  // a "Convergence Failure" of the reciprocal around 1024 words. Reciprocal and
  // division must stay within half a word of p words.
  using W = TypeParam;
  const upL_t reach = sizeof(void*) == 4 ? 5120 / (8 * sizeof(W)) : 16384;
  std::vector<upL_t> ps;
  for (upL_t p = 16; p + 9 <= reach && p <= 1024; p *= 2) ps.push_back(p);
  std::mt19937_64 rng(17);
  Context<W> c(reach);
  for (upL_t p : ps) {
    for (int iter = 0; iter < 24; iter++) {
      const upL_t la = 1 + rng() % (p + 4);
      auto a = random_float_words<W>(rng, la, 0);
      if (iter % 2) a.back() = (W) ~(W)0 - (W)(rng() % 1000);  // 1/A with a top word 1
      OwnedFloat<W> A(a, -(s64_t)(rng() % 5), 1);
      SCOPED_TRACE(testing::Message() << "p " << p << " la " << la);
      OwnedFloat<W> T(p + 3);
      std::vector<W> P(p + 6);
      BigFloatR_rcp_P(c.ctx, T.f, A.f, p, P.data(), P.size(), nullptr);
      // |A T - 1| is the relative error of T.
      EXPECT_LT(log_w_difference(schoolbook(T.words(), a), T.f.exp + A.f.exp, std::vector<W>{W(1)}, 0),
                0.5 - (double)p);
      // B Q - A, relative to A.
      auto b = random_float_words<W>(rng, 1 + rng() % (p + 4), 0);
      if (iter % 2) b.back() = (W) ~(W)0 - (W)(rng() % 1000);
      OwnedFloat<W> B(b, -1, 1);
      OwnedFloat<W> Q(p + 2);
      std::vector<W> PD(BigFloatR_div_P_psize(p));
      BigFloatR_div_P(c.ctx, Q.f, A.f, B.f, p, PD.data(), PD.size(), nullptr);
      const double top_a = (double)(A.f.exp + (s64_t)la - 1) + std::log2((double)a.back()) / (8 * sizeof(W));
      EXPECT_LT(log_w_difference(schoolbook(Q.words(), b), Q.f.exp + B.f.exp, a, A.f.exp) - top_a, 0.5 - (double)p);
    }
  }
}

TYPED_TEST(NewtonIdentity, NearPowersOfTheRadixKeepEveryWord) {
  // Divisors just above or below a power of W: their reciprocals hold runs of
  // W - 1 words, the under-estimates' residuals are all-ones words with zero
  // words below them, and dropping those zero words cost the step its
  // progress (W^6 + W^2 - 1 kept 8 words at p = 9 and 10, W^7 + W^2 - 1 kept
  // 10 words or stopped with "Convergence Failure" from p = 23 on).
  using W = TypeParam;
  const W F = (W) ~(W)0;
  const std::vector<std::vector<W>> operands = {
      {F, F, 0, 0, 0, 0, 1}, {F, F, 0, 0, 0, 0, 0, 1}, {0, F, F, 0, 0, 0, 0, 0, 1}, {7, 0, 0, F, F, F, F}};
  const upL_t pmax = sizeof(void*) == 4 ? 48 : 100;
  std::mt19937_64 rng(23);
  Context<W> c(2 * pmax + 32);
  for (upL_t p = 1; p <= pmax; p++) {
    for (const auto& a : operands) {
      SCOPED_TRACE(testing::Message() << "p " << p << " words " << a.size());
      OwnedFloat<W> A(a, -2, 1);
      OwnedFloat<W> T(p + 3);
      std::vector<W> P(BigFloatR_div_P_psize(p));
      BigFloatR_rcp_P(c.ctx, T.f, A.f, p, P.data(), P.size(), nullptr);
      EXPECT_LT(log_w_difference(schoolbook(T.words(), a), T.f.exp + A.f.exp, std::vector<W>{W(1)}, 0),
                0.5 - (double)p);
      // N / A against N, relative to N
      auto n = random_float_words<W>(rng, p + 2, 0);
      OwnedFloat<W> N(n, 3, 1);
      BigFloatR_div_P(c.ctx, T.f, N.f, A.f, p, P.data(), P.size(), nullptr);
      const double top_n = (double)(N.f.exp + (s64_t)n.size() - 1) + std::log2((double)n.back()) / (8 * sizeof(W));
      EXPECT_LT(log_w_difference(schoolbook(T.words(), a), T.f.exp + A.f.exp, n, N.f.exp) - top_n, 0.5 - (double)p);
    }
  }
}

TYPED_TEST(NewtonIdentity, ShortDividendsOnEitherSideOfTheProduct) {
  // A dividend whose words end at the remainder's top word: when B X1 lies
  // just below it, the two differ there by one (the dividend's word y, the
  // product's y - 1 over all-ones words) although the remainder is tiny. That
  // is a sound division, not a convergence failure.
  using W = TypeParam;
  std::mt19937_64 rng(37);
  Context<W> c(96);
  for (upL_t p : {upL_t(10), upL_t(11), upL_t(16), upL_t(25), upL_t(40)}) {
    const upL_t C = (p + 1) / 2;
    for (int iter = 0; iter < 8; iter++) {
      auto a = random_float_words<W>(rng, C - 2, 0);
      a[0] |= 1;
      auto b = random_float_words<W>(rng, p, 0);
      OwnedFloat<W> A(a, 1, (u8_t)(iter & 1)), B(b, -4, 1), Q(p + 2);
      std::vector<W> P(BigFloatR_div_P_psize(p));
      SCOPED_TRACE(testing::Message() << "p " << p << " iter " << iter);
      BigFloatR_div_P(c.ctx, Q.f, A.f, B.f, p, P.data(), P.size(), nullptr);
      EXPECT_EQ(Q.f.sign, A.f.sign);
      const double top_a = (double)(A.f.exp + (s64_t)a.size() - 1) + std::log2((double)a.back()) / (8 * sizeof(W));
      EXPECT_LT(log_w_difference(schoolbook(Q.words(), b), Q.f.exp + B.f.exp, a, A.f.exp) - top_a, 0.5 - (double)p);
    }
  }
}

// X plus or minus one unit of 2^(bits/2) at `below` words under X's top word:
// an estimate off by about W^-(below + 1/2), as X's top word is large.
template <typename W>
OwnedFloat<W> off_by(const BigFloat<W>& X, s64_t below, bool up) {
  OwnedFloat<W> D(std::vector<W>{(W)((W)1 << (4 * sizeof(W)))}, X.exp + (s64_t)X.L - 1 - below, 1);
  OwnedFloat<W> out(X.L + 3);
  if (up)
    out.f.set_add(X, D.f, X.L);
  else
    out.f.set_sub(X, D.f, X.L);
  return out;
}

TYPED_TEST(NewtonIdentity, StepsFromPoorEstimatesReportTheFailure) {
  // A step leaves about the square of its estimate's error. An estimate a
  // half word too poor for p words still passes the window test of its
  // residual; it must stop with the step's failure, never return a result
  // short of p words. The good estimate beside it passes.
  using W = TypeParam;
  const upL_t pmax = 24;
  Context<W> c(2 * pmax + 32);
  std::mt19937_64 rng(31);
  auto a = random_float_words<W>(rng, 20, 0);
  a.back() = 1;  // 1/A: top word near W, so the perturbations below are relative
  OwnedFloat<W> A(a, -3, 1), B(random_float_words<W>(rng, 30, 0), 2, 0);
  auto failure = [](auto&& f) {
    try {
      f();
    } catch (const kz_exception& e) {
      return std::pair<s32_t, std::string>(e.code, e.what());
    }
    return std::pair<s32_t, std::string>(99, "no failure");
  };
  std::vector<W> P(BigFloatR_div_P_psize(pmax + 1));
  for (upL_t p : {upL_t(8), pmax}) {
    const upL_t C = (p + 1) / 2;
    const bool plain = p < 10;
    SCOPED_TRACE(testing::Message() << "p " << p);
    OwnedFloat<W> est(C + 4), X0(C + 3), X1(C + 2), X2(C + 5), T(p + 4);
    // The reciprocal and the division.
    for (const BigFloat<W>* D : {&A.f, &B.f}) {
      BigFloatR_rcp_P(c.ctx, est.f, *D, C + 1, P.data(), P.size(), nullptr);
      X0.f.set_BigFloat(est.f, C);
      auto step = [&](const BigFloat<W>& X) {
        if (D == &B.f)
          newton::div_step(c.ctx, T.f, A.f, B.f, X, X1.f, X2.f, p, C, nullptr);
        else if (plain)
          newton::rcp_step_E(c.ctx, T.f, A.f, X, X1.f, p, C);
        else
          newton::rcp_step_P(c.ctx, T.f, A.f, X, X1.f, p, C, nullptr);
      };
      step(X0.f);
      if (D == &A.f) {
        EXPECT_LT(log_w_difference(schoolbook(T.words(), a), T.f.exp + A.f.exp, std::vector<W>{W(1)}, 0),
                  0.5 - (double)p);
      }
      for (bool up : {true, false}) {
        for (s64_t below : {(s64_t)C - 1, (s64_t)C / 2}) {
          SCOPED_TRACE(testing::Message()
                       << (D == &B.f ? "division" : "reciprocal") << " up " << up << " below " << below);
          const OwnedFloat<W> poor = off_by(X0.f, below, up);
          const auto r = failure([&] { step(poor.f); });
          EXPECT_EQ(r.first, 2);
          const std::string name = D == &B.f ? "BigFloatR_div_P()" : plain ? "_E()" : "BigFloatR_rcp_P()";
          EXPECT_NE(r.second.find(name + ": Computation Failed"), std::string::npos) << r.second;
        }
      }
    }
    // The inverse square root: its failures carry their own text, code 0.
    OwnedFloat<W> r0(C + 4);
    BigFloatR_invsqrt_uW_P(c.ctx, r0.f, W(3), C, P.data(), P.size(), nullptr);
    X0.f.set_BigFloat(r0.f, C);
    for (bool up : {true, false}) {
      SCOPED_TRACE(testing::Message() << "inverse square root up " << up);
      const OwnedFloat<W> poor = off_by(X0.f, (s64_t)C - 1, up);
      const auto r = failure([&] {
        if (plain)
          newton::invsqrt_step_E(c.ctx, T.f, W(3), poor.f, X1.f, p, C);
        else
          newton::invsqrt_step_P(c.ctx, T.f, W(3), poor.f, X1.f, p, C, nullptr);
      });
      EXPECT_EQ(r.first, 0);
      EXPECT_NE(r.second.find("Convergence Failure"), std::string::npos) << r.second;
    }
  }
}

TYPED_TEST(NewtonIdentity, TasksAndFrameworksGiveTheSameWords) {
  using W = TypeParam;
  std::mt19937_64 rng(5);
  const upL_t p = sizeof(void*) == 4 ? 40 : 300;
  OwnedFloat<W> A(random_float_words<W>(rng, p + 9, 0), -3, 1);
  OwnedFloat<W> B(random_float_words<W>(rng, p / 2, 0), 4, 0);
  std::vector<W> first;
  for (const char* key : {"none", "pushpool"}) {
    for (upL_t tasks : {1, 2, 8}) {
      Context<W> c(p + 16, tasks, key);
      OwnedFloat<W> Q(p + 2), R(p + 4);
      std::vector<W> P(BigFloatR_div_P_psize(p) + p + 7);
      BigFloatR_div_P(c.ctx, Q.f, A.f, B.f, p, P.data(), P.size(), nullptr);
      BigFloatR_invsqrt_uW_P(c.ctx, R.f, (W)7, p, P.data(), P.size(), nullptr);
      std::vector<W> got = Q.words();
      auto r = R.words();
      got.insert(got.end(), r.begin(), r.end());
      if (first.empty()) first = got;
      EXPECT_EQ(got, first) << key << " " << tasks;
    }
  }
}

TYPED_TEST(NewtonIdentity, ExactPowerNeedsNoCorrection) {
  // A single word 1: the residual is zero at the first step and the result is
  // the estimate copied, W^-k exactly.
  using W = TypeParam;
  Context<W> c(80);
  for (upL_t p : {upL_t(1), upL_t(4), upL_t(12)}) {
    OwnedFloat<W> A(std::vector<W>{W(1)}, 5, 1);
    OwnedFloat<W> T(p + 3);
    std::vector<W> P(p + 6);
    BigFloatR_rcp_P(c.ctx, T.f, A.f, p, P.data(), P.size(), nullptr);
    T.f.strip_low_zero_words();
    EXPECT_EQ(T.words(), std::vector<W>{W(1)}) << p;
    EXPECT_EQ(T.f.exp, -5) << p;
  }
}

TYPED_TEST(NewtonIdentity, InverseRootOfOneAtEveryPrecision) {
  // The estimates of 1/sqrt(1) lie on both sides of 1; at 15, 16, 29 .. 32,
  // 57 .. 64 words (and so on) the residual used to miss the window of the
  // correction and the iteration stopped with "Convergence Failure".
  using W = TypeParam;
  const upL_t pmax = sizeof(void*) == 4 ? 34 : 130;
  Context<W> c(pmax + 16);
  for (upL_t p = 1; p <= pmax; p++) {
    OwnedFloat<W> T(p + 4);
    std::vector<W> P(p + 7);
    BigFloatR_invsqrt_uW_P(c.ctx, T.f, W(1), p, P.data(), P.size(), nullptr);
    ASSERT_GT(T.f.L, 0u) << p;
    EXPECT_LE(T.f.L, p + 3) << p;
    // |T - 1| below one unit of the p-th word under the top
    const s64_t top = difference_top(T.words(), T.f.exp, std::vector<W>{W(1)}, 0);
    EXPECT_LE(top, 1 - (s64_t)p) << p;
  }
}

TYPED_TEST(NewtonIdentity, Failures) {
  using W = TypeParam;
  Context<W> c(80);
  const upL_t p = 12;
  OwnedFloat<W> zero(std::vector<W>{W(1)}, 0, 1);
  zero.f.L = 0;
  OwnedFloat<W> one(std::vector<W>{W(3)}, 0, 1);
  OwnedFloat<W> T(p + 4);
  std::vector<W> P(BigFloatR_div_P_psize(p + 1));
  auto code_of = [](auto&& f) {
    try {
      f();
    } catch (const kz_exception& e) {
      return std::pair<s32_t, std::string>(e.code, e.what());
    }
    return std::pair<s32_t, std::string>(99, "");
  };
  for (upL_t q : {upL_t(0), upL_t(3), p}) {
    auto r = code_of([&] { BigFloatR_rcp_P(c.ctx, T.f, zero.f, q, P.data(), P.size(), nullptr); });
    EXPECT_EQ(r.first, -3);
    EXPECT_EQ(r.second, "BigFloatR_rcp_E(): Divide-by-Zero");
    r = code_of([&] { BigFloatR_div_P(c.ctx, T.f, one.f, zero.f, q + 1, P.data(), P.size(), nullptr); });
    EXPECT_EQ(r.first, -3);
    r = code_of([&] { BigFloatR_invsqrt_uW_P(c.ctx, T.f, W(0), q, P.data(), P.size(), nullptr); });
    EXPECT_EQ(r.first, -3);
    EXPECT_EQ(r.second, "BigFloatR_invsqrt_uW_E(): Divide-by-Zero");
  }
  // A zero dividend is zero whatever the divisor.
  BigFloatR_div_P(c.ctx, T.f, zero.f, zero.f, p, P.data(), P.size(), nullptr);
  EXPECT_EQ(T.f.L, 0u);
  // Destinations one word short, below and above the switch to transforms.
  for (upL_t q : {upL_t(5), p}) {
    OwnedFloat<W> Rshort(q + 2), Sshort(q + 3);
    EXPECT_THROW(BigFloatR_rcp_P(c.ctx, Rshort.f, one.f, q, P.data(), P.size(), nullptr), BufferTooSmallException);
    EXPECT_THROW(BigFloatR_invsqrt_uW_P(c.ctx, Sshort.f, W(2), q, P.data(), P.size(), nullptr),
                 BufferTooSmallException);
  }
  // The division's scratch is checked before anything is laid over it.
  for (upL_t q : {upL_t(4), p}) {
    std::vector<W> shortP(BigFloatR_div_P_psize(q) + 4, (W)7);
    try {
      BigFloatR_div_P(c.ctx, T.f, one.f, one.f, q, shortP.data(), BigFloatR_div_P_psize(q) - 1, nullptr);
      ADD_FAILURE() << "no exception at " << q;
    } catch (const BufferTooSmallException& e) {
      EXPECT_EQ(std::string(e.location), "BigFloatR_div_P()");
      EXPECT_EQ(e.required_size, BigFloatR_div_P_psize(q));
    }
    for (upL_t i = BigFloatR_div_P_psize(q) - 1; i < shortP.size(); i++) EXPECT_EQ(shortP[i], (W)7);
  }
}

TYPED_TEST(NewtonIdentity, FinalRoundingCarriesOutOfTheTop) {
  using W = TypeParam;
  const W ones = (W)~W(0);
  OwnedFloat<W> X(4);
  X.f.T[0] = X.f.T[1] = X.f.T[2] = ones;
  X.f.L = 3;
  X.f.exp = -3;
  newton::round_up(X.f, 2, "BigFloatR_rcp_P()");
  EXPECT_EQ(X.words(), (std::vector<W>{0, 0, 0, 1}));
  EXPECT_EQ(X.f.exp, -3);
  // Not longer than p: untouched.
  OwnedFloat<W> Y(std::vector<W>{5, 6}, 0, 1);
  newton::round_up(Y.f, 2, "BigFloatR_rcp_P()");
  EXPECT_EQ(Y.words(), (std::vector<W>{5, 6}));
  // No room for the carry word: the report names the Newton operation.
  OwnedFloat<W> Z(std::vector<W>{ones, ones, ones}, 0, 1);
  try {
    newton::round_up(Z.f, 2, "BigFloatR_invsqrt_uW_P()");
    ADD_FAILURE();
  } catch (const BufferTooSmallException& e) {
    EXPECT_EQ(std::string(e.location), "BigFloatR_invsqrt_uW_P()");
  }
}

TEST(DivisionScratch, Sizes) {
  EXPECT_EQ(BigFloatR_div_P_psize(9), 27u);
  EXPECT_EQ(BigFloatR_div_P_psize(10), 30u);
  EXPECT_EQ(BigFloatR_div_P_psize(11), 33u);
}

}  // namespace
