// Reciprocal, division and inverse square root against MPFR, from one word to
// the longest products of the registries (basecase/Karatsuba and FFT lengths,
// with the Newton products wrapping around their transforms).
#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "gmp_util.h"
#include "mpfr_util.h"
#include "newton_util.h"
#include "numbers/newton.h"
#include "numbers/newton_steps.h"
#include "platform/exceptions.h"

using namespace kzp;
using namespace newtontest;

namespace {

template <typename W>
class NewtonMpfr : public ::testing::Test {};
TYPED_TEST_SUITE(NewtonMpfr, WordTypes);

using numtest::Mpfr;
using numtest::to_mpfr;

// log2 of |got - want| / |want|.
double relative_error_log2(mpfr_t got, mpfr_t want, mpfr_prec_t bits) {
  Mpfr d(bits);
  mpfr_sub(d.x, got, want, MPFR_RNDN);
  if (mpfr_zero_p(d.x)) return -1e18;
  mpfr_div(d.x, d.x, want, MPFR_RNDN);
  long e;
  double m = mpfr_get_d_2exp(&e, d.x, MPFR_RNDN);
  return std::log2(std::fabs(m)) + (double)e;
}

std::vector<upL_t> precisions() { return {1, 2, 3, 9, 10, 11, 12, 39, 40, 41, 77, 160, 257, 1000, 4093, 9000, 16000}; }

// The bound: a result to precision p falls short of p words by less than
// half a word, relative error below W^-(p - 1/2).
template <typename W>
double bound(upL_t p) {
  return -(double)(8 * sizeof(W)) * ((double)p - 0.5);
}

TYPED_TEST(NewtonMpfr, ReciprocalAndDivision) {
  using W = TypeParam;
  constexpr int BITS = 8 * sizeof(W);
  std::mt19937_64 rng(3);
  Context<W> c(16384);
  for (upL_t p : precisions()) {
    const mpfr_prec_t prec = (mpfr_prec_t)(BITS * (2 * p + 20));
    for (int pattern : {0, 1, 2}) {
      for (upL_t la : {upL_t(2), p / 2 + 1, p + 7}) {
        SCOPED_TRACE(testing::Message() << "p " << p << " pattern " << pattern << " la " << la);
        const u8_t sign = (u8_t)(rng() & 1);
        OwnedFloat<W> A(random_float_words<W>(rng, la, pattern), (s64_t)(rng() % 9) - 4, sign);
        OwnedFloat<W> B(random_float_words<W>(rng, la + 3, pattern == 2 ? 0 : pattern), -1, 1);
        Mpfr a(prec), b(prec), want(prec), got(prec);
        to_mpfr(a.x, A.f);
        to_mpfr(b.x, B.f);

        OwnedFloat<W> T(p + 3);
        std::vector<W> P(p + 6);
        BigFloatR_rcp_P(c.ctx, T.f, A.f, p, P.data(), P.size(), nullptr);
        ASSERT_GT(T.f.L, 0u);
        EXPECT_EQ(T.f.T[T.f.L - 1] != 0, true);
        mpfr_ui_div(want.x, 1, a.x, MPFR_RNDN);
        to_mpfr(got.x, T.f);
        EXPECT_LE(relative_error_log2(got.x, want.x, prec), bound<W>(p));

        OwnedFloat<W> Q(p + 2);
        std::vector<W> PD(BigFloatR_div_P_psize(p));
        BigFloatR_div_P(c.ctx, Q.f, A.f, B.f, p, PD.data(), PD.size(), nullptr);
        mpfr_div(want.x, a.x, b.x, MPFR_RNDN);
        to_mpfr(got.x, Q.f);
        EXPECT_LE(relative_error_log2(got.x, want.x, prec), bound<W>(p));
      }
    }
  }
}

TYPED_TEST(NewtonMpfr, PowersOfTwoKeepEveryWord) {
  // Precisions that halve to even precisions all the way down: each Newton
  // level must keep its own word of slack, or the errors double from level to
  // level (about 1.7 words lost by 16000 words, convergence failures at 1024).
  using W = TypeParam;
  constexpr int BITS = 8 * sizeof(W);
  std::mt19937_64 rng(29);
  Context<W> c(16384);
  for (upL_t p : {upL_t(512), upL_t(1024), upL_t(4096), upL_t(8192), upL_t(16000)}) {
    const mpfr_prec_t prec = (mpfr_prec_t)(BITS * (2 * p + 20));
    for (int iter = 0; iter < 8; iter++) {
      auto a = random_float_words<W>(rng, 1 + rng() % (p + 4), 0);
      auto b = random_float_words<W>(rng, 1 + rng() % (p + 4), 0);
      if (iter % 2) b.back() = (W) ~(W)0 - (W)(rng() % 1000);
      OwnedFloat<W> A(a, 0, 1), B(b, -2, (u8_t)(iter & 1));
      SCOPED_TRACE(testing::Message() << "p " << p << " la " << a.size() << " lb " << b.size());
      Mpfr ma(prec), mb(prec), want(prec), got(prec);
      to_mpfr(ma.x, A.f);
      to_mpfr(mb.x, B.f);
      OwnedFloat<W> T(p + 3);
      std::vector<W> P(p + 6);
      BigFloatR_rcp_P(c.ctx, T.f, B.f, p, P.data(), P.size(), nullptr);
      mpfr_ui_div(want.x, 1, mb.x, MPFR_RNDN);
      to_mpfr(got.x, T.f);
      EXPECT_LE(relative_error_log2(got.x, want.x, prec), -BITS * ((double)p - 0.5));
      OwnedFloat<W> Q(p + 2);
      std::vector<W> PD(BigFloatR_div_P_psize(p));
      BigFloatR_div_P(c.ctx, Q.f, A.f, B.f, p, PD.data(), PD.size(), nullptr);
      mpfr_div(want.x, ma.x, mb.x, MPFR_RNDN);
      to_mpfr(got.x, Q.f);
      EXPECT_LE(relative_error_log2(got.x, want.x, prec), -BITS * ((double)p - 0.5));
    }
  }
}

TYPED_TEST(NewtonMpfr, InverseSquareRoot) {
  using W = TypeParam;
  constexpr int BITS = 8 * sizeof(W);
  std::mt19937_64 rng(9);
  Context<W> c(16384);
  for (upL_t p : precisions()) {
    const mpfr_prec_t prec = (mpfr_prec_t)(BITS * (2 * p + 20));
    std::vector<u64_t> xs = {1, 2, 3, 5, 10005, 0xfffffffful, ~u64_t(0), rng()};
    for (u64_t x64 : xs) {
      const W x = (W)x64;
      if (x == 0) continue;
      SCOPED_TRACE(testing::Message() << "p " << p << " x " << (u64_t)x);
      OwnedFloat<W> T(p + 4);
      std::vector<W> P(p + 7);
      BigFloatR_invsqrt_uW_P(c.ctx, T.f, x, p, P.data(), P.size(), nullptr);
      Mpfr want(prec), got(prec);
      mpfr_set_ui(want.x, (unsigned long)x, MPFR_RNDN);
      mpfr_rec_sqrt(want.x, want.x, MPFR_RNDN);
      to_mpfr(got.x, T.f);
      EXPECT_LE(relative_error_log2(got.x, want.x, prec), bound<W>(p));
      EXPECT_LE(T.f.L, p + 3);
    }
  }
}

// Operands just above or below a power of W: their reciprocals hold long runs
// of W - 1 or zero words, so the estimates of the Newton steps fall short of
// (or overshoot) the true value by almost exactly a power of W, and the
// under-estimates' residuals are all-ones words with zero words below them.
// Words least significant first.
template <typename W>
std::vector<std::vector<W>> near_power_operands(bool full) {
  const W F = (W) ~(W)0;
  std::mt19937_64 rng(43);
  std::vector<std::vector<W>> out = {
      {F, F, 0, 0, 0, 0, 1},        // W^6 + W^2 - 1
      {F, F, 0, 0, 0, 0, 0, 1},     // W^7 + W^2 - 1
      {0, F, F, 0, 0, 0, 0, 0, 1},  // W^8 + W^3 - W
      {7, 0, 0, F, F, F, F},        // W^7 - W^3 + 7: just below a power
  };
  // A top word, z zero words, and a tail of one or two words of 1, W - 1 or
  // random words.
  const std::vector<int> zeros = full ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 9, 13} : std::vector<int>{1, 5, 13};
  for (int z : zeros) {
    for (int tail = 0; tail < 3; tail++) {
      for (int len : {1, 2}) {
        if (!full && (len == 2) != (tail == 1)) continue;
        std::vector<W> v;
        for (int i = 0; i < len; i++) v.push_back(tail == 0 ? (W)1 : tail == 1 ? F : (W)rng());
        v.insert(v.end(), (size_t)z, (W)0);
        v.push_back(z % 3 == 2 ? (W)(rng() | 1) : (W)1);
        out.push_back(v);
      }
    }
  }
  return out;
}

// Words whose inverse square roots sit next to powers of two: 4^k +- 1, and
// W - 1, W - 2.
template <typename W>
std::vector<W> near_power_roots() {
  constexpr int BITS = 8 * sizeof(W);
  const W h = (W)1 << (BITS - 2);
  return {2, 3, 5, 17, 10005, (W)(h - 1), (W)(h + 1), (W)(2 * h + 1), (W) ~(W)0, (W) ~(W)1};
}

// How many words a result falls short of p: log_W of its relative error plus
// p, from the exponents and top bits (want may be far more precise than got).
template <typename W>
double words_short(const BigFloat<W>& got, mpfr_t want, upL_t p) {
  const mpfr_prec_t prec = mpfr_get_prec(want) + (mpfr_prec_t)(8 * sizeof(W) * (got.L + 4));
  Mpfr g(prec);
  to_mpfr(g.x, got);
  mpfr_sub(g.x, g.x, want, MPFR_RNDN);
  if (mpfr_zero_p(g.x)) return -1e18;
  long ed, ew;
  const double md = mpfr_get_d_2exp(&ed, g.x, MPFR_RNDN);
  const double mw = mpfr_get_d_2exp(&ew, want, MPFR_RNDN);
  return (std::log2(std::fabs(md / mw)) + (double)(ed - ew)) / (8 * sizeof(W)) + (double)p;
}

// Reciprocals and divisions by every operand, and the roots, at each p of
// the list; results that are short or throw are listed in `bad`. The MPFR
// values are formed once, at the largest p.
template <typename W>
void check_near_powers(const Context<W>& c, const std::vector<upL_t>& ps, bool full, std::vector<std::string>& bad) {
  constexpr int BITS = 8 * sizeof(W);
  const upL_t pmax = *std::max_element(ps.begin(), ps.end());
  const mpfr_prec_t prec = (mpfr_prec_t)(BITS * (pmax + 8));
  const auto operands = near_power_operands<W>(full);
  const auto roots = near_power_roots<W>();
  std::mt19937_64 rng(41);
  OwnedFloat<W> N(random_float_words<W>(rng, pmax + 2, 0), 1, 1);
  Mpfr n(BITS * (pmax + 3));
  to_mpfr(n.x, N.f);
  std::vector<std::unique_ptr<Mpfr>> rcp, quo, rsqrt;
  for (const auto& a : operands) {
    const size_t k = rcp.size();
    OwnedFloat<W> A(a, -(s64_t)(k % 3), (u8_t)(k & 1));
    Mpfr ma(BITS * (a.size() + 1));
    to_mpfr(ma.x, A.f);
    rcp.push_back(std::make_unique<Mpfr>(prec));
    mpfr_ui_div(rcp.back()->x, 1, ma.x, MPFR_RNDN);
    quo.push_back(std::make_unique<Mpfr>(prec));
    mpfr_div(quo.back()->x, n.x, ma.x, MPFR_RNDN);
  }
  for (W x : roots) {
    rsqrt.push_back(std::make_unique<Mpfr>(prec));
    mpfr_set_ui(rsqrt.back()->x, (unsigned long)x, MPFR_RNDN);
    mpfr_rec_sqrt(rsqrt.back()->x, rsqrt.back()->x, MPFR_RNDN);
  }
  auto judge = [&](const char* op, upL_t p, size_t k, auto&& run, const BigFloat<W>& got, mpfr_t want) {
    std::string what;
    try {
      run();
      const double s = words_short(got, want, p);
      if (s < 0.5) return;
      what = "short by " + std::to_string(s) + " words";
    } catch (const kz_exception& e) {
      what = std::string("threw \"") + e.what() + "\"";
    }
    bad.push_back(std::string(op) + " p " + std::to_string(p) + " case " + std::to_string(k) + " tasks " +
                  std::to_string(c.ctx.tasks) + ": " + what);
  };
  for (upL_t p : ps) {
    OwnedFloat<W> T(p + 4);
    std::vector<W> P(BigFloatR_div_P_psize(p) + 8);
    for (size_t k = 0; k < operands.size(); k++) {
      OwnedFloat<W> A(operands[k], -(s64_t)(k % 3), (u8_t)(k & 1));
      judge(
          "reciprocal", p, k, [&] { BigFloatR_rcp_P(c.ctx, T.f, A.f, p, P.data(), P.size(), nullptr); }, T.f,
          rcp[k]->x);
      judge(
          "division", p, k, [&] { BigFloatR_div_P(c.ctx, T.f, N.f, A.f, p, P.data(), P.size(), nullptr); }, T.f,
          quo[k]->x);
    }
    for (size_t k = 0; k < roots.size(); k++)
      judge(
          "inverse square root", p, k,
          [&] { BigFloatR_invsqrt_uW_P(c.ctx, T.f, roots[k], p, P.data(), P.size(), nullptr); }, T.f, rsqrt[k]->x);
  }
}

// Precisions that start many chains of halvings: 2^k - 2 .. 2^k + 2.
std::vector<upL_t> around_powers_of_two(upL_t from, upL_t to) {
  std::vector<upL_t> out;
  for (upL_t q = from; q <= to; q *= 2)
    for (upL_t p = q - 2; p <= q + 2; p++) out.push_back(p);
  return out;
}

// The suite runs a slice; TARNEX_FULL_SWEEP=1 in the environment runs the
// whole sweep (some minutes): every p from 1 to 2000 with every operand shape,
// and 2^k - 2 .. 2^k + 2 and 10^5 +- 2 on one task and on four.
TYPED_TEST(NewtonMpfr, NearPowersOfTheRadix) {
  using W = TypeParam;
  const char* env = std::getenv("TARNEX_FULL_SWEEP");
  const bool full = env != nullptr && std::string(env) == "1";
  std::vector<upL_t> every, large;
  for (upL_t p = 1; p <= (full ? 2000u : 160u); p++) every.push_back(p);
  large = around_powers_of_two(256, full ? 65536 : 8192);
  if (full)
    for (upL_t p = 99998; p <= 100002; p++) large.push_back(p);
  std::vector<std::string> bad;
  {
    Context<W> c(2 * every.back() + 64);
    check_near_powers(c, every, full, bad);
  }
  for (upL_t tasks : {1, 4}) {
    Context<W> c(2 * large.back() + 64, tasks, tasks == 1 ? "none" : "pushpool");
    check_near_powers(c, large, full, bad);
  }
  for (size_t i = 0; i < bad.size() && i < 20; i++) ADD_FAILURE() << bad[i];
  EXPECT_EQ(bad.size(), 0u);
}

}  // namespace
