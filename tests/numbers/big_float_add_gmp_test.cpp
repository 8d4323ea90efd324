// BigFloat sums and differences, windowed differences, in-place word addition
// and conversion of doubles against exact GMP/MPFR arithmetic, both word sizes.
#include <gtest/gtest.h>
#include <mpfr.h>
#include <cstring>
#include "gmp_util.h"
#include "number_test_util.h"
#include "numbers/records.h"

using namespace kzp;
using namespace numtest;

namespace {

// Typed fixture, so each test below runs once per word type in WordTypes.
template <typename T>
class BigFloatAddGmp : public ::testing::Test {};
TYPED_TEST_SUITE(BigFloatAddGmp, WordTypes);

// Owns random words and a BigFloat that views them, so when w is reassigned f.T and f.L have to be
// set again, as the sums test does.
template <typename W>
struct RandomFloat {
  std::vector<W> w;
  BigFloat<W> f;
  RandomFloat(std::mt19937_64& rng, size_t n, s64_t exp, u8_t sign) {
    w = random_top<W>(rng, n, (int)(rng() % 4));
    f.T = w.data();
    f.base = w.data();
    f.L = n;
    f.AL = n;
    f.exp = exp;
    f.sign = sign;
  }
};

// floor(|x| / W^bottom) as an integer, modulo W^mod_words when mod_words > 0.
template <typename W>
void truncated(mpz_t z, const BigFloat<W>& x, s64_t bottom, upL_t mod_words = 0) {
  // top is one past the highest word position. For exp = -3, L = 5, bottom = -1: top = 2, lo = -1,
  // and the three words from index 2 are taken with no shift.
  s64_t top = x.exp + (s64_t)x.L;
  if (top <= bottom) {
    mpz_set_ui(z, 0);
    return;
  }
  s64_t lo = bottom > x.exp ? bottom : x.exp;
  to_mpz(z, x.T + (lo - x.exp), (size_t)(top - lo));
  // When x starts above bottom, its words are shifted up by the positions between them.
  mpz_mul_2exp(z, z, (mp_bitcnt_t)(sizeof(W) * 8 * (lo - bottom)));
  if (mod_words) mpz_tdiv_r_2exp(z, z, sizeof(W) * 8 * mod_words);
}

// The value of Z over W^bottom, signed.
template <typename W>
void value_over(mpz_t z, const BigFloat<W>& Z, s64_t bottom) {
  // An empty value is zero whatever its exponent; sign 0 marks a negative value.
  if (Z.L == 0) {
    mpz_set_ui(z, 0);
    return;
  }
  to_mpz(z, Z.T, Z.L);
  mpz_mul_2exp(z, z, (mp_bitcnt_t)(sizeof(W) * 8 * (Z.exp - bottom)));
  if (!Z.sign) mpz_neg(z, z);
}

TYPED_TEST(BigFloatAddGmp, SumsAndDifferencesCutToTheWindow) {
  using W = TypeParam;
  std::mt19937_64 rng(2024);
  Mpz ta, tb, want, got;
  for (int it = 0; it < 3000; it++) {
    // One iteration in ten makes an operand up to 300 words long; the rest stay short.
    size_t na = 1 + rng() % (it % 10 == 0 ? 300 : 12), nb = 1 + rng() % (it % 10 == 1 ? 300 : 12);
    s64_t ea = (s64_t)(rng() % 40) - 20, eb = (s64_t)(rng() % 40) - 20;
    if (it % 7 == 0) eb = ea + (s64_t)na - (s64_t)nb;  // equal magnitudes
    RandomFloat<W> A(rng, na, ea, (u8_t)(rng() & 1)), B(rng, nb, eb, (u8_t)(rng() & 1));
    if (it % 11 == 0) {  // B a copy of A's top, to reach equal and nearly equal values
      B.w.assign(A.w.end() - (s64_t)std::min(na, nb), A.w.end());
      B.f.T = B.w.data();
      B.f.L = B.w.size();
      B.f.exp = ea + (s64_t)(na - B.w.size());
      if (it % 2) B.w[0] ^= 1;
      if (B.w.back() == 0) B.w.back() = 1;
    }
    upL_t p = 1 + rng() % (it % 3 == 0 ? 400 : 16);
    bool sub = rng() & 1;
    // Filled with 0x11 and sized p + 3, so the result must fit and cannot rely on a zeroed
    // destination.
    std::vector<W> zb(p + 3, 0x11);
    BigFloat<W> Z(zb.data(), zb.size());
    if (sub)
      Z.set_sub(A.f, B.f, p);
    else
      Z.set_add(A.f, B.f, p);

    s64_t top = std::max(ea + (s64_t)na, B.f.exp + (s64_t)B.f.L);
    // The window keeps p + 1 words below the larger top, but never reaches below the lower
    // operand. For top = 10 and p = 4 it starts at 5 unless both operands start higher.
    s64_t bottom = std::max(std::min(ea, B.f.exp), top - (s64_t)p - 1);
    truncated(ta, A.f, bottom);
    truncated(tb, B.f, bottom);
    if (!A.f.sign) mpz_neg(ta, ta);
    // B is negated when a positive B is subtracted or a negative B is added. The expected sum is
    // then exact on both operands cut at bottom.
    if (B.f.sign == (sub ? 1 : 0)) mpz_neg(tb, tb);
    mpz_add(want, ta, tb);
    value_over(got, Z, bottom);
    ASSERT_EQ(mpz_cmp(got, want), 0) << "it " << it << (sub ? " sub" : " add") << " p " << p;
    // A nonzero result has no zero top word, at most p + 2 words and nothing below the window; a
    // zero result is positive.
    if (Z.L) {
      EXPECT_NE(Z.T[Z.L - 1], W(0));
      EXPECT_LE(Z.L, p + 2);
      EXPECT_GE(Z.exp, bottom);
    } else {
      EXPECT_EQ(Z.sign, 1);
    }
  }
}

TYPED_TEST(BigFloatAddGmp, WindowedDifferenceAndWordAddition) {
  using W = TypeParam;
  constexpr int BITS = sizeof(W) * 8;
  std::mt19937_64 rng(77);
  Mpz ta, tb, want, got;
  for (int it = 0; it < 1000; it++) {
    size_t na = 1 + rng() % 200, nb = 1 + rng() % 200;
    RandomFloat<W> A(rng, na, -(s64_t)(rng() % 200), 1), B(rng, nb, -(s64_t)(rng() % 200), 1);
    upL_t n = rng() % 150;
    s64_t top = (s64_t)(rng() % 20) - 10;
    std::vector<W> zb(n + 1);
    BigFloat<W> Z(zb.data(), zb.size());
    Z.set_rsub(A.f, B.f, top, n, 0);
    // The expected result is A - B cut to the n + 1 words below top, taken modulo W^(n+1) as a
    // non-negative residue.
    s64_t lo = top - (s64_t)(n + 1);
    truncated(ta, A.f, lo, n + 1);
    truncated(tb, B.f, lo, n + 1);
    mpz_sub(want, ta, tb);
    mpz_fdiv_r_2exp(want, want, BITS * (n + 1));
    if (Z.L) {
      to_mpz(got, Z.T, Z.L);
      mpz_mul_2exp(got, got, BITS * (Z.exp - lo));
      // A nonzero windowed difference always comes back with sign 0.
      EXPECT_EQ(Z.sign, 0);
    } else {
      mpz_set_ui(got, 0);
    }
    ASSERT_EQ(mpz_cmp(got, want), 0) << "it " << it;

    // A + w * W^pos in place
    std::vector<W> buf(na + 1);
    std::copy(A.w.begin(), A.w.end(), buf.begin());
    BigFloat<W> X(buf.data(), buf.size());
    X.L = na;
    X.exp = A.f.exp;
    // pos lies in [exp, exp + na], so a carry can reach at most the spare word that buf has beyond
    // na.
    s64_t pos = X.exp + (s64_t)(rng() % (na + 1));
    W w = (W)rng();
    to_mpz(want, A.w.data(), na);
    Mpz add;
    mpz_set_ui(add, 0);
    mpz_import(add, 1, -1, sizeof(W), 0, 0, &w);
    mpz_mul_2exp(add, add, BITS * (pos - X.exp));
    mpz_add(want, want, add);
    X.add_ip(w, pos);
    to_mpz(got, X.T, X.L);
    ASSERT_EQ(mpz_cmp(got, want), 0) << "add_ip it " << it;
    EXPECT_EQ(X.exp, A.f.exp);
  }
}

TYPED_TEST(BigFloatAddGmp, DoublesAreExact) {
  using W = TypeParam;
  constexpr int BITS = sizeof(W) * 8;
  std::mt19937_64 rng(5);
  mpfr_t want, got;
  mpfr_inits2(200, want, got, (mpfr_ptr)0);
  std::vector<W> b(3);
  for (int it = 0; it < 20000; it++) {
    u64_t bits = rng();
    if ((bits >> 52 & 0x7FF) == 0x7FF) continue;  // finite values only
    double x;
    std::memcpy(&x, &bits, 8);
    s64_t e = (s64_t)(rng() % 7) - 3;
    BigFloat<W> Z(b.data(), b.size());
    Z.set_double(x, e);
    mpfr_set_d(want, x, MPFR_RNDN);
    Mpz words;
    to_mpz(words, Z.T, Z.L);
    mpfr_set_z(got, words, MPFR_RNDN);  // exact: at most 128 bits
    // Each word i weighs W^(Z.exp - e + i), so the words are rescaled before comparing with the
    // double.
    mpfr_mul_2si(got, got, BITS * (Z.exp - e), MPFR_RNDN);
    if (!Z.sign) mpfr_neg(got, got, MPFR_RNDN);
    ASSERT_EQ(mpfr_cmp(got, want), 0) << x;
    if (Z.L) {
      EXPECT_NE(Z.T[Z.L - 1], W(0));
    }
  }
  mpfr_clears(want, got, (mpfr_ptr)0);
}

}  // namespace
