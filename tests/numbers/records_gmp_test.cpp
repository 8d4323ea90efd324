// Records, hashes modulo 2^61 - 1, BasicInt and BigInt arithmetic against GMP,
// for both word sizes.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "gmp_util.h"
#include "number_test_util.h"
#include "platform/hashes/hash61.h"
#include "numbers/records.h"

using namespace kzp;
using namespace numtest;

namespace {

template <typename T>
class RecordsGmp : public ::testing::Test {};
TYPED_TEST_SUITE(RecordsGmp, WordTypes);

constexpr u64_t P = HASH61_P;

TEST(Hash61Gmp, ResidueArithmetic) {
  std::mt19937_64 rng(10);
  std::vector<u64_t> xs = {0, 1, 2, 7, 8, P - 1, P - 2, (u64_t)1 << 60, ((u64_t)1 << 61) - 2};
  for (int i = 0; i < 200; i++) xs.push_back(rng() % P);
  Mpz zp, za, zb, zr;
  mpz_set_ui(zp, P);
  for (u64_t a : xs) {
    for (size_t j = 0; j < xs.size(); j += 7) {
      u64_t b = xs[j];
      mpz_set_ui(za, a);
      mpz_set_ui(zb, b);
      mpz_mul(zr, za, zb);
      mpz_mod(zr, zr, zp);
      ASSERT_EQ(hash61_mul(a, b), mpz_get_ui(zr)) << a << " " << b;
      mpz_add(zr, za, zb);
      mpz_mod(zr, zr, zp);
      ASSERT_EQ(hash61_add(a, b), mpz_get_ui(zr));
      mpz_sub(zr, za, zb);
      mpz_mod(zr, zr, zp);
      ASSERT_EQ(hash61_sub(a, b), mpz_get_ui(zr));
      u64_t e = b ^ (rng() >> (rng() % 64));
      mpz_powm_ui(zr, za, e, zp);
      u64_t x = a;
      pow_mod_M61(x, e);
      ASSERT_EQ(x, mpz_get_ui(zr)) << a << "^" << e;
    }
    u64_t k = rng() % 1000;
    mpz_set_ui(za, a);
    mpz_mul_2exp(zr, za, k);
    mpz_mod(zr, zr, zp);
    ASSERT_EQ(hash61_shl(a, k), mpz_get_ui(zr));
  }
  // any word, reduced
  for (u64_t w : {~(u64_t)0, P, P + 1, (u64_t)1 << 63, rng()}) {
    mpz_set_ui(za, w);
    ASSERT_EQ(hash61_word(w), mod_m61(za));
  }
}

// The recomputed hash of integers and of floats with any word exponent
// (2^k standing for 2^(k mod 61)).
TYPED_TEST(RecordsGmp, RecomputedHashes) {
  using W = TypeParam;
  std::mt19937_64 rng(11);
  const int BITS = sizeof(W) * 8;
  for (size_t n : {1, 2, 3, 10, 100, 10000}) {
    for (int pat = 0; pat < 4; pat++) {
      auto v = random_top<W>(rng, n, pat);
      Mpz z;
      to_mpz(z, v.data(), n);
      u64_t h = mod_m61(z);
      ASSERT_EQ(hash61_words(v.data(), n, 0), h);
      for (s64_t e : {(s64_t)0, (s64_t)1, (s64_t)-1, (s64_t)-7, (s64_t)1000, (s64_t)-123456789}) {
        ExactFloat<W> x;
        x.T = v.data();
        x.L = n;
        x.exp = e;
        s64_t k = ((s64_t)BITS * e) % 61;
        if (k < 0) k += 61;
        Mpz zp, zr;
        mpz_set_ui(zp, P);
        mpz_set_ui(zr, 2);
        mpz_powm_ui(zr, zr, (unsigned long)k, zp);
        mpz_mul_ui(zr, zr, h);
        mpz_mod(zr, zr, zp);
        ASSERT_EQ(x.compute_hash(), mpz_get_ui(zr)) << n << " exp " << e;
        // low zero words stripped: the same value, the same hash
        std::vector<W> padded(3, 0);
        padded.insert(padded.end(), v.begin(), v.end());
        x.T = padded.data();
        x.L = padded.size();
        x.exp = e - 3;
        x.strip_low_zero_words();
        ASSERT_EQ(x.exp, e - 3 + 3 + (s64_t)(std::find_if(v.begin(), v.end(), [](W w) { return w != 0; }) - v.begin()));
        ASSERT_EQ(x.compute_hash(), mpz_get_ui(zr));
      }
    }
  }
}

// Subtractions in place and into a destination, chained, with the words,
// the trimmed length, the sentinel and the carried hash checked after each.
TYPED_TEST(RecordsGmp, BasicIntSubtractionChains) {
  using W = TypeParam;
  std::mt19937_64 rng(12);
  for (size_t n : {1, 2, 3, 5, 17, 100, 1000, 10000}) {
    for (int pat = 0; pat < 4; pat++) {
      std::vector<W> xb = random_top<W>(rng, n, pat);
      xb.resize(n + 1);
      BasicInt<W> X = basic_over(xb, n);
      Mpz zx, zy, zz;
      to_mpz(zx, X.T, X.L);
      std::vector<W> zbuf(n + 1, 0x77);
      BasicInt<W> Z(zbuf.data(), zbuf.size());
      for (int step = 0; step < 6 && mpz_cmp_ui(zx.z, 1) > 0; step++) {
        // a subtrahend below X: a random value of at most X.L words
        size_t m = 1 + rng() % X.L;
        auto yw = random_top<W>(rng, m, (pat + step) % 4);
        to_mpz(zy, yw.data(), m);
        if (mpz_cmp(zy, zx) >= 0) mpz_tdiv_q_2exp(zy, zx, 1 + rng() % 8);
        if (mpz_sgn(zy.z) == 0) mpz_set_ui(zy, 1);
        auto yv = from_mpz<W>(zy);
        BasicInt<W> Y = basic_over(yv, yv.size());

        // into a destination: Z = X - Y
        Z.set_sub(X, Y);
        mpz_sub(zz, zx, zy);
        ASSERT_EQ(from_mpz<W>(zz), std::vector<W>(Z.T, Z.T + Z.L));
        ASSERT_EQ(Z.hash, mod_m61(zz));
        ASSERT_EQ(Z.T[X.L], (W)1) << "sentinel";

        // in place: X -= Y
        X -= Y;
        mpz_set(zx, zz);
        ASSERT_EQ(from_mpz<W>(zx), std::vector<W>(X.T, X.T + X.L));
        ASSERT_EQ(X.hash, mod_m61(zx));
        ASSERT_EQ(X.hash, X.compute_hash());
      }
      // the copy carries words and hash; the owned copy has L + 2 words
      std::vector<W> cb(X.L);
      BasicInt<W> C(cb.data(), cb.size());
      C.set_BasicInt(X);
      ASSERT_EQ(std::vector<W>(C.T, C.T + C.L), std::vector<W>(X.T, X.T + X.L));
      ASSERT_EQ(C.hash, mod_m61(zx));
      BasicIntO<W> O(X);
      ASSERT_EQ(O.AL, X.L + 2);
      if (n <= 1000) {
        char* s = mpz_get_str(nullptr, 10, zx);
        ASSERT_EQ(O.to_string(), std::string(s));
        free(s);
      }
    }
  }
}

// Signed operands of every sign and length combination, zeros included.
TYPED_TEST(RecordsGmp, BigIntSumsDifferencesAndComparison) {
  using W = TypeParam;
  std::mt19937_64 rng(13);
  const size_t lens[] = {0, 1, 2, 3, 8, 33, 1000, 10000};
  for (size_t na : lens) {
    for (size_t nb : lens) {
      for (int pat = 0; pat < 4; pat++) {
        for (int signs = 0; signs < 4; signs++) {
          auto aw = random_top<W>(rng, na, pat);
          auto bw = random_top<W>(rng, nb, (pat + signs) % 4);
          if (signs == 3 && na == nb) bw = aw;  // equal magnitudes
          BigInt<W> A, B;
          A.T = aw.data();
          A.L = na;
          A.sign = (signs & 1) || na == 0;
          B.T = bw.data();
          B.L = nb;
          B.sign = (signs & 2) || nb == 0;
          Mpz za, zb, zr;
          to_mpz(za, aw.data(), na);
          if (!A.sign) mpz_neg(za, za);
          to_mpz(zb, bw.data(), nb);
          if (!B.sign) mpz_neg(zb, zb);

          int c = A.compare(B), g = mpz_cmp(za, zb);
          ASSERT_EQ(c, (g > 0) - (g < 0));

          std::vector<W> buf(std::max(na, nb) + 1, 0x33);
          BigInt<W> Z(buf.data(), buf.size());
          auto check = [&](const char* what) {
            ASSERT_EQ(from_mpz<W>(zr), std::vector<W>(Z.T, Z.T + Z.L)) << what << " " << na << " " << nb;
            ASSERT_EQ(Z.sign, mpz_sgn(zr.z) >= 0 ? 1 : 0) << what;
            ASSERT_EQ(Z.T, Z.base);
          };
          Z.set_add(A, B);
          mpz_add(zr, za, zb);
          check("add");
          Z.set_sub(A, B);
          mpz_sub(zr, za, zb);
          check("sub");
          if (mpz_cmpabs(za, zb) >= 0 && na > 0) {
            Z.set_usub(A, B);
            mpz_abs(zr, za);
            mpz_abs(zb, zb);
            mpz_sub(zr, zr, zb);
            ASSERT_EQ(from_mpz<W>(zr), std::vector<W>(Z.T, Z.T + Z.L));
            if (Z.L == 0) {
              ASSERT_EQ(Z.sign, 1);
            }
          }
        }
      }
    }
  }
}

// Left shifts of values that stand above their base, by sub-word, whole-word
// and mixed amounts.
TYPED_TEST(RecordsGmp, BigIntLeftShift) {
  using W = TypeParam;
  std::mt19937_64 rng(14);
  const u64_t B = sizeof(W) * 8;
  for (size_t n : {1, 2, 5, 100, 10000}) {
    for (u64_t k : {(u64_t)0, (u64_t)1, B - 1, B, B + 1, 2 * B, 3 * B + 5, (u64_t)(rng() % 500)}) {
      for (int pat = 0; pat < 4; pat++) {
        size_t off = pat;  // T - base
        std::vector<W> buf(off + n + k / B + 1, 0x44);
        auto v = random_top<W>(rng, n, pat);
        std::copy(v.begin(), v.end(), buf.begin() + off);
        BigInt<W> X(buf.data(), buf.size());
        X.T = buf.data() + off;
        X.L = n;
        X.sign = pat & 1;
        Mpz z;
        to_mpz(z, v.data(), n);
        mpz_mul_2exp(z, z, k);
        X <<= k;
        ASSERT_EQ(from_mpz<W>(z), std::vector<W>(X.T, X.T + X.L)) << n << " << " << k;
        ASSERT_EQ(X.T, buf.data() + off);
        ASSERT_EQ(X.sign, pat & 1);
      }
    }
  }
}

// The value of a float: its words scaled by W^exp, as a rational a / 2^s.
template <typename W>
void float_value(mpz_t num, const BigFloat<W>& x, s64_t emin) {
  to_mpz(num, x.T, x.L);
  mpz_mul_2exp(num, num, (x.exp - emin) * sizeof(W) * 8);
  if (!x.sign) mpz_neg(num, num);
}

// Conversions between floats and integers, windows, comparison and the
// double estimate, on floats with both signs and any exponent.
TYPED_TEST(RecordsGmp, FloatConversionsAndComparison) {
  using W = TypeParam;
  const int BITS = sizeof(W) * 8;
  std::mt19937_64 rng(15);
  for (int iter = 0; iter < 400; iter++) {
    size_t n = 1 + rng() % (iter < 300 ? 6 : 200);
    auto v = random_top<W>(rng, n, iter % 4);
    BigFloat<W> x;
    x.T = v.data();
    x.L = n;
    x.exp = (s64_t)(rng() % 13) - 8;
    x.sign = rng() & 1;
    Mpz zx, zi, zr;
    // integer part, truncated toward zero
    to_mpz(zx, v.data(), n);
    if (x.exp >= 0) {
      mpz_mul_2exp(zi, zx, x.exp * BITS);
    } else {
      mpz_tdiv_q_2exp(zi, zx, -x.exp * BITS);
    }
    std::vector<W> ib(n + 16, 0x99);
    BigInt<W> I(ib.data(), ib.size());
    I.set_BigFloat(x);
    ASSERT_EQ(from_mpz<W>(zi), std::vector<W>(I.T, I.T + I.L));
    ASSERT_EQ(I.sign, I.L == 0 ? 1 : x.sign);

    // copies to a precision keep the top p + 2 words
    upL_t p = rng() % 8;
    std::vector<W> fb(n, 0x99);
    BigFloat<W> F(fb.data(), fb.size());
    F.set_BigFloat(x, p);
    upL_t keep = std::min<upL_t>(n, p + 2);
    ASSERT_EQ(F.L, keep);
    ASSERT_EQ(F.exp, x.exp + (s64_t)(n - keep));
    ASSERT_EQ(std::vector<W>(F.T, F.T + F.L), std::vector<W>(v.end() - keep, v.end()));

    // a window of words around the value
    s64_t first = x.exp - 3 + (s64_t)(rng() % (n + 6));
    upL_t count = rng() % (n + 6);
    std::vector<W> win(count, 0x11);
    x.get_words(win.data(), first, count);
    for (upL_t j = 0; j < count; j++) {
      s64_t pos = first + (s64_t)j - x.exp;
      ASSERT_EQ(win[j], pos >= 0 && pos < (s64_t)n ? v[pos] : W(0));
    }

    // comparison with another float, possibly equal but with extra low zeros
    auto w2 = random_top<W>(rng, 1 + rng() % 6, 0);
    BigFloat<W> y;
    y.T = w2.data();
    y.L = w2.size();
    y.exp = (s64_t)(rng() % 13) - 8;
    y.sign = rng() & 1;
    std::vector<W> padded;
    if (iter % 5 == 0) {
      padded.assign(2, 0);
      padded.insert(padded.end(), v.begin(), v.end());
      y.T = padded.data();
      y.L = padded.size();
      y.exp = x.exp - 2;
      y.sign = iter % 2 ? x.sign : 1 - x.sign;
    }
    s64_t emin = std::min(x.exp, y.exp);
    Mpz zy;
    float_value(zx, x, emin);
    float_value(zy, y, emin);
    int g = mpz_cmp(zx, zy);
    ASSERT_EQ(x.compare(y), (g > 0) - (g < 0)) << iter;
    g = mpz_cmpabs(zx, zy);
    ASSERT_EQ(BigFloat<W>::ucmp(x, y), (g > 0) - (g < 0)) << iter;

    // to_double: within a few units of the last place of the exact value
    s64_t e_out;
    double d = x.to_double(e_out);
    ASSERT_EQ(e_out, x.exp + (s64_t)n);
    mpf_t fx, fw;
    mpf_init2(fx, 512);
    mpf_init2(fw, 512);
    to_mpz(zx, v.data(), n);
    mpf_set_z(fx, zx);
    mpf_div_2exp(fx, fx, n * BITS);
    double ref = mpf_get_d(fx);
    ASSERT_NEAR(std::fabs(d), ref, ref * 0x1p-50);
    ASSERT_EQ(d < 0, x.sign == 0);
    mpf_clear(fx);
    mpf_clear(fw);
  }
}

}  // namespace
