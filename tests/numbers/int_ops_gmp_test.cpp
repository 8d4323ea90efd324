// BasicInt and BigInt sums, products, shifts and word products against GMP.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gmp_util.h"
#include "newton_util.h"
#include "number_test_util.h"
#include "numbers/records.h"

namespace {

using namespace kzp;
using numtest::Mpz;
using numtest::random_top;

// Reads the L words of x lowest first as an unsigned integer, then negates it when sign is 0, so
// sign 0 is the negative side and L = 0 gives GMP zero.
template <typename W>
void to_mpz_signed(mpz_t z, const BigInt<W>& x) {
  numtest::to_mpz(z, x.T, x.L);
  if (!x.sign) mpz_neg(z, z);
}

// Checks more than the value: a result with words must have a nonzero top word, and an empty
// result must carry sign 1, so a negative zero fails here.
template <typename W>
void expect_equal(const BigInt<W>& x, const mpz_t want, const char* what) {
  Mpz got;
  to_mpz_signed(got, x);
  EXPECT_EQ(mpz_cmp(got, want), 0) << what << " L=" << x.L;
  if (x.L > 0) {
    EXPECT_NE(x.T[x.L - 1], (W)0) << what;
  } else {
    EXPECT_EQ(x.sign, 1) << what;
  }
}

template <typename W>
class IntOpsGmp : public ::testing::Test {};
TYPED_TEST_SUITE(IntOpsGmp, numtest::WordTypes);

TYPED_TEST(IntOpsGmp, BasicIntSumsAndBasecaseProducts) {
  using W = TypeParam;
  // A fixed seed makes each run draw the same lengths and words.
  std::mt19937_64 rng(21);
  for (int iter = 0; iter < 300; iter++) {
    size_t la = 1 + rng() % 70, lb = 1 + rng() % 70;
    int pattern = (int)(rng() % 4);
    auto a = random_top<W>(rng, la, pattern);
    auto b = random_top<W>(rng, lb, pattern);
    auto A = numtest::basic_over(a, la);
    auto B = numtest::basic_over(b, lb);
    Mpz ma, mb, want, got;
    numtest::to_mpz(ma, a.data(), la);
    numtest::to_mpz(mb, b.data(), lb);
    // One buffer serves both results: the sum needs the longer length plus one, the product at
    // most la + lb words.
    std::vector<W> z(la + lb + 1);
    BasicInt<W> Z(z.data(), z.size());
    Z.set_add(A, B);
    mpz_add(want, ma, mb);
    numtest::to_mpz(got, Z.T, Z.L);
    EXPECT_EQ(mpz_cmp(got, want), 0);
    // The expected hash is the exact value mod 2^61 - 1, as GMP computes it.
    EXPECT_EQ(Z.hash, numtest::mod_m61(want));
    Z.set_mulB(A, B);
    mpz_mul(want, ma, mb);
    numtest::to_mpz(got, Z.T, Z.L);
    EXPECT_EQ(mpz_cmp(got, want), 0) << la << " x " << lb;
    EXPECT_EQ(Z.hash, numtest::mod_m61(want));
    // A square of la words fits in exactly 2 * la words.
    std::vector<W> s(2 * la);
    BasicInt<W> S(s.data(), s.size());
    S.set_sqrB(A);
    mpz_mul(want, ma, ma);
    numtest::to_mpz(got, S.T, S.L);
    EXPECT_EQ(mpz_cmp(got, want), 0) << la << " squared";
    EXPECT_EQ(S.hash, numtest::mod_m61(want));
  }
}

TYPED_TEST(IntOpsGmp, BigIntShiftsAndWordProducts) {
  using W = TypeParam;
  std::mt19937_64 rng(22);
  for (int iter = 0; iter < 300; iter++) {
    size_t n = 1 + rng() % 30;
    auto v = random_top<W>(rng, n, (int)(rng() % 4));
    // Two zero words above the value give room for the carry word of mul_uW.
    v.resize(n + 2);
    BigInt<W> x(v.data(), v.size());
    x.L = n;
    x.sign = (u8_t)(rng() & 1);
    Mpz m, want;
    to_mpz_signed(m, x);
    // k reaches past the value's n words, so some shifts clear every bit and must leave zero with
    // sign 1.
    const u64_t k = rng() % (sizeof(W) * 8 * (n + 2));
    x >>= k;
    // GMP's truncating quotient rounds toward zero, so a negative value shifts its magnitude and
    // keeps its sign.
    mpz_tdiv_q_2exp(want, m, k);
    expect_equal(x, want, "shift right");
    const W w = (W)rng();
    // m is read again so the word product starts from the shifted value.
    to_mpz_signed(m, x);
    x.mul_uW(w);
    Mpz mw;
    numtest::to_mpz(mw, &w, 1);
    mpz_mul(want, m, mw);
    expect_equal(x, want, "mul_uW");
  }
}

TYPED_TEST(IntOpsGmp, BigIntProductsThroughTheRegistry) {
  using W = TypeParam;
  // The largest products the registry covers in both word sizes (FFT: 2^20 bits).
  newtontest::Context<W> c(16000);
  std::mt19937_64 rng(23);
  const size_t sizes[][2] = {{10, 10}, {19, 33}, {500, 700}, {4096, 4096}, {7900, 8000}, {17, 15000}};
  for (const auto& sz : sizes) {
    auto a = random_top<W>(rng, sz[0], 0);
    // b's pattern follows sz[0] % 4, for example 19 gives 3 and 17 gives 1.
    auto b = random_top<W>(rng, sz[1], (int)(sz[0] % 4));
    BigInt<W> A(a.data(), a.size()), B(b.data(), b.size());
    A.L = sz[0];
    B.L = sz[1];
    A.sign = 0;
    Mpz ma, mb, want;
    to_mpz_signed(ma, A);
    to_mpz_signed(mb, B);
    std::vector<W> z(sz[0] + sz[1]);
    BigInt<W> Z(z.data(), z.size());
    Z.set_mul(c.ctx, A, B);
    mpz_mul(want, ma, mb);
    expect_equal(Z, want, "set_mul");
    std::vector<W> s(2 * sz[0]);
    BigInt<W> S(s.data(), s.size());
    S.set_sqr(c.ctx, A);
    mpz_mul(want, ma, ma);
    expect_equal(S, want, "set_sqr");
  }
}

}  // namespace
