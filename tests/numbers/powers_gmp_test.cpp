// Powers of a word against exact GMP powers and MPFR reciprocals, from one word
// to transform lengths, for small and very large exponents.
#include <gmp.h>
#include <mpfr.h>

#include <cmath>

#include "gmp_util.h"
#include "mpfr_util.h"
#include "newton_util.h"
#include "numbers/powers.h"

using namespace kzp;
using namespace newtontest;

namespace {

template <typename W>
class PowersGmp : public ::testing::Test {};
TYPED_TEST_SUITE(PowersGmp, WordTypes);

using numtest::Mpfr;
using numtest::to_mpfr;

// log2 of |got - want| / |want|.
double relative_error_log2(mpfr_t got, mpfr_t want, mpfr_prec_t bits) {
  Mpfr d(bits);
  mpfr_sub(d.x, got, want, MPFR_RNDN);
  if (mpfr_zero_p(d.x)) return -1e18;
  mpfr_div(d.x, d.x, want, MPFR_RNDN);
  long e;
  const double m = mpfr_get_d_2exp(&e, d.x, MPFR_RNDN);
  return std::log2(std::fabs(m)) + (double)e;
}

// Each squaring and multiplication cuts below p + 2 words; for these
// exponents the errors stay far below the last of the p words.
template <typename W>
double bound(upL_t p) {
  return -(double)(8 * sizeof(W)) * ((double)p - 1);
}

TYPED_TEST(PowersGmp, UnsignedAgainstExactPowers) {
  using W = TypeParam;
  constexpr int BITS = 8 * sizeof(W);
  Context<W> c(4096);
  const W big = (W)~W(0);
  for (upL_t p : {upL_t(1), upL_t(3), upL_t(10), upL_t(40), upL_t(200), upL_t(1500)}) {
    for (W x : {W(3), W(10), W(1000003), big, W(big - 2)}) {
      for (u64_t e : {u64_t(0), u64_t(1), u64_t(2), u64_t(5), u64_t(64), u64_t(1001), u64_t(123457)}) {
        SCOPED_TRACE(testing::Message() << "p " << p << " x " << (u64_t)x << " e " << e);
        OwnedFloat<W> T(p + 3);
        BigFloatR_pow_uW_uL_P(c.ctx, T.f, x, e, p, nullptr);
        ASSERT_GT(T.f.L, 0u);
        EXPECT_LE(T.f.L, p + 3);
        EXPECT_EQ(T.f.sign, 1);
        numtest::Mpz want;
        numtest::Mpz base;
        numtest::to_mpz(base.z, &x, 1);
        mpz_pow_ui(want, base, (unsigned long)e);
        const size_t words = (mpz_sizeinbase(want, 2) + BITS - 1) / BITS;
        if (words <= p) {
          // Short enough to be held exactly.
          T.f.strip_low_zero_words();
          ASSERT_GE(T.f.exp, 0);
          std::vector<W> got((size_t)T.f.exp, W(0));
          got.insert(got.end(), T.f.T, T.f.T + T.f.L);
          EXPECT_EQ(got, numtest::from_mpz<W>(want));
          continue;
        }
        const mpfr_prec_t prec = (mpfr_prec_t)(BITS * (p + 10));
        Mpfr g(prec), w(prec);
        to_mpfr(g.x, T.f);
        mpfr_set_z(w.x, want, MPFR_RNDN);
        EXPECT_LE(relative_error_log2(g.x, w.x, prec), bound<W>(p));
        // Truncation only: never above the exact power.
        EXPECT_LE(mpfr_cmp(g.x, w.x), 0);
      }
    }
  }
}

TYPED_TEST(PowersGmp, HugeAndNegativeExponentsAgainstMpfr) {
  using W = TypeParam;
  constexpr int BITS = 8 * sizeof(W);
  Context<W> c(4096);
  for (upL_t p : {upL_t(2), upL_t(12), upL_t(100), upL_t(1000)}) {
    const mpfr_prec_t prec = (mpfr_prec_t)(BITS * (p + 10));
    for (W x : {W(3), W(7), (W)~W(0)}) {
      for (s64_t e : {s64_t(-1), s64_t(-2), s64_t(-999), s64_t(1) << 40, -(s64_t(1) << 35) - 3}) {
        SCOPED_TRACE(testing::Message() << "p " << p << " x " << (u64_t)x << " e " << e);
        OwnedFloat<W> T(p + 4);
        std::vector<W> P(2 * p + 10);
        EXPECT_EQ(BigFloatR_pow_uW_sL_P(c.ctx, T.f, x, e, p, P.data(), P.size(), nullptr), 0);
        ASSERT_GT(T.f.L, 0u);
        // x^e = 2^(e log2 x): compare mantissas through MPFR's exp2 at a
        // working precision covering the exponent's bits.
        const mpfr_prec_t wprec = prec + 128;
        Mpfr lx(wprec), le(wprec), want(wprec), got(wprec);
        numtest::Mpz xz;
        numtest::to_mpz(xz.z, &x, 1);
        mpfr_set_z(lx.x, xz, MPFR_RNDN);
        mpfr_log2(lx.x, lx.x, MPFR_RNDN);
        mpfr_set_si(le.x, (long)e, MPFR_RNDN);
        mpfr_mul(le.x, le.x, lx.x, MPFR_RNDN);
        // Split into an integer power of two and a fraction so exp2 stays in range.
        Mpfr ip(wprec), fr(wprec);
        mpfr_floor(ip.x, le.x);
        mpfr_sub(fr.x, le.x, ip.x, MPFR_RNDN);
        mpfr_exp2(want.x, fr.x, MPFR_RNDN);
        // got scaled by 2^-ip: T's words times 2^(exp * BITS - ip).
        numtest::Mpz tz;
        numtest::to_mpz(tz.z, T.f.T, T.f.L);
        mpfr_set_z(got.x, tz, MPFR_RNDN);
        const long ipi = mpfr_get_si(ip.x, MPFR_RNDN);
        mpfr_mul_2si(got.x, got.x, (long)(T.f.exp * (s64_t)BITS - ipi), MPFR_RNDN);
        // A relative error of a squaring doubles in every later one: about
        // log2 |e| bits more than the reciprocal's own bound of p - 3 words.
        const double slack = std::log2(std::fabs((double)e)) + 4;
        EXPECT_LE(relative_error_log2(got.x, want.x, wprec), -(double)BITS * ((double)p - 3) + slack);
      }
    }
  }
}

}  // namespace
