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
