// Reciprocal, division and inverse square root against MPFR, from one word to
// the longest products of the registries (basecase/Karatsuba and FFT lengths,
// with the Newton products wrapping around their transforms).
#include <gmp.h>
#include <mpfr.h>

#include <cmath>

#include "gmp_util.h"
#include "mpfr_util.h"
#include "newton_util.h"
#include "numbers/newton.h"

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

// The bound: a result to precision p keeps p + 2 words and cuts, never
// rounds; the truncations of its steps may cost the guard words and a little
// of the last word: relative error below 2^-(bits * (p - 3)). Almost every
// result lands within a fraction of a word of 2^-(bits * p).
template <typename W>
double bound(upL_t p) {
  return -(double)(8 * sizeof(W)) * ((double)p - 3);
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

}  // namespace
