// Karatsuba kernels against a naive schoolbook product over 32-bit digits.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/karatsuba.h"
#include "tests/multiply/karatsuba_test_util.h"

namespace {

using namespace multest;

// The reference: 64-bit words are split into 32-bit digits, multiplied digit
// by digit, and put back together; shares nothing with the kernels.
template <typename W>
std::vector<W> naive_product(const std::vector<W>& a, const std::vector<W>& b) {
  constexpr upL_t D = sizeof(W) / 4;
  std::vector<u32_t> x, y;
  for (W w : a) {
    for (upL_t d = 0; d < D; d++) x.push_back((u32_t)((u64_t)w >> (32 * d)));
  }
  for (W w : b) {
    for (upL_t d = 0; d < D; d++) y.push_back((u32_t)((u64_t)w >> (32 * d)));
  }
  std::vector<u32_t> z(x.size() + y.size(), 0);
  for (upL_t i = 0; i < x.size(); i++) {
    u64_t carry = 0;
    for (upL_t j = 0; j < y.size(); j++) {
      u64_t t = (u64_t)x[i] * y[j] + z[i + j] + carry;
      z[i + j] = (u32_t)t;
      carry = t >> 32;
    }
    z[i + y.size()] = (u32_t)carry;
  }
  std::vector<W> out(a.size() + b.size());
  for (upL_t i = 0; i < out.size(); i++) {
    u64_t w = 0;
    for (upL_t d = 0; d < D; d++) w |= (u64_t)z[i * D + d] << (32 * d);
    out[i] = (W)w;
  }
  return out;
}

constexpr bool SMALL = sizeof(void*) == 4;  // under emulation: fewer random shapes

template <typename F>
class Karatsuba : public ::testing::Test {};
TYPED_TEST_SUITE(Karatsuba, Families);

// Every length through several recursion levels, all operand patterns; the
// unbalanced kernel with equal lengths takes the same path as elm.
TYPED_TEST(Karatsuba, SquaresAndEqualProductsOfEveryLength) {
  using F = TypeParam;
  using W = typename F::W;
  std::mt19937_64 rng(7);
  const upL_t top = 200;
  for (upL_t n = 1; n <= top; n++) {
    for (int p = 0; p < PATTERNS; p++) {
      auto a = operand<W>(rng, n, p);
      auto b = operand<W>(rng, n, (p + 1) % PATTERNS);
      ASSERT_EQ(run_kernel<F>(Op::sqr, a, a), naive_product(a, a)) << "square n " << n << " pattern " << p;
      ASSERT_EQ(run_kernel<F>(Op::elm, a, b), naive_product(a, b)) << "product n " << n << " pattern " << p;
      if (p == 0) {
        ASSERT_EQ(run_kernel<F>(Op::mul, b, a), naive_product(b, a)) << "mul n " << n;
      }
    }
  }
}

// The signs of the two half differences decide whether the middle term adds
// or subtracts D: force each combination, on lengths around the thresholds.
TYPED_TEST(Karatsuba, HalfDifferenceSigns) {
  using F = TypeParam;
  using W = typename F::W;
  std::mt19937_64 rng(11);
  std::vector<upL_t> lengths;
  for (upL_t t : {F::t_sqr(), F::t_mul(), 2 * F::t_mul(), 4 * F::t_mul()}) {
    for (upL_t d = 0; d < 3; d++) lengths.push_back(t - 1 + d);
  }
  for (upL_t n : lengths) {
    const upL_t h = (n + 1) / 2;
    for (int sa = 0; sa < 2; sa++) {
      for (int sb = 0; sb < 2; sb++) {
        auto a = operand<W>(rng, n, 0), b = operand<W>(rng, n, 0);
        // the top word of each half decides the comparison
        a[h - 1] = sa ? W(0) : (W) ~(W)0;
        a[n - 1] = sa ? (W) ~(W)0 : W(0);
        b[h - 1] = sb ? W(0) : (W) ~(W)0;
        b[n - 1] = sb ? (W) ~(W)0 : W(0);
        ASSERT_EQ(run_kernel<F>(Op::elm, a, b), naive_product(a, b)) << "n " << n << " signs " << sa << sb;
        ASSERT_EQ(run_kernel<F>(Op::sqr, a, a), naive_product(a, a)) << "n " << n << " sign " << sa;
      }
    }
  }
}

// Unequal lengths: the shorter operand around the threshold, the longer one at
// every boundary of the two-piece and the chunked paths; both operand orders.
TYPED_TEST(Karatsuba, UnequalLengths) {
  using F = TypeParam;
  using W = typename F::W;
  std::mt19937_64 rng(13);
  const upL_t T = F::t_mul();
  std::vector<upL_t> shorter = {1, 2, T - 1, T, T + 1, 2 * T + 3};
  for (upL_t ns : shorter) {
    std::vector<upL_t> longer = {ns + 1,     2 * ns - 1, 2 * ns,     2 * ns + 1, 3 * ns - 1, 3 * ns,
                                 3 * ns + 1, 4 * ns,     4 * ns + 1, 5 * ns - 1, 5 * ns,     7 * ns + 3};
    for (upL_t nl : longer) {
      if (nl <= ns) continue;
      for (int p : {0, 1, 2}) {
        auto s = operand<W>(rng, ns, p), l = operand<W>(rng, nl, p);
        auto expect = naive_product(l, s);
        ASSERT_EQ(run_kernel<F>(Op::mul, l, s), expect) << "nl " << nl << " ns " << ns << " pattern " << p;
        ASSERT_EQ(run_kernel<F>(Op::mul, s, l), expect) << "ns " << ns << " nl " << nl << " pattern " << p;
      }
    }
  }
  // and a spread of random shapes
  for (int k = 0; k < (SMALL ? 40 : 150); k++) {
    upL_t na = 1 + rng() % (SMALL ? 120 : 300), nb = 1 + rng() % (SMALL ? 60 : 150);
    auto a = operand<W>(rng, na, k % 3), b = operand<W>(rng, nb, 0);
    ASSERT_EQ(run_kernel<F>(Op::mul, a, b), naive_product(a, b)) << "na " << na << " nb " << nb;
  }
}

// The 64-bit thresholds are settings read at every call: other values, also
// unequal ones, take the recursion much deeper at small sizes and must keep
// every product right and inside the scratch that the formula gives.
class Thresholds64 : public ::testing::Test {
 protected:
  void TearDown() override {
    kzp_c64i_sqr_threshold = 31;
    kzp_c64i_mul_threshold = 31;
  }
};

TEST_F(Thresholds64, OtherSettingsStayExact) {
  using W = u64_t;
  std::mt19937_64 rng(17);
  const std::pair<u64_t, u64_t> settings[] = {{2, 2}, {3, 5}, {5, 3}, {4, 9}, {16, 7}, {1, 1}};
  for (auto [ts, tm] : settings) {
    kzp_c64i_sqr_threshold = ts;
    kzp_c64i_mul_threshold = tm;
    for (upL_t n = 1; n <= (SMALL ? 48 : 90); n++) {
      for (int p : {0, 1, 3}) {
        auto a = operand<W>(rng, n, p), b = operand<W>(rng, n, 0);
        ASSERT_EQ(run_kernel<Family64>(Op::sqr, a, a), naive_product(a, a)) << ts << "/" << tm << " sqr " << n;
        ASSERT_EQ(run_kernel<Family64>(Op::elm, a, b), naive_product(a, b)) << ts << "/" << tm << " elm " << n;
        upL_t nb = 1 + rng() % (3 * n + 2);
        auto c = operand<W>(rng, nb, p);
        ASSERT_EQ(run_kernel<Family64>(Op::mul, a, c), naive_product(a, c))
            << ts << "/" << tm << " mul " << n << "x" << nb;
      }
    }
  }
}

// The 32-bit schoolbook routines on their own, beyond the lengths where the
// Karatsuba kernels hand over to them.
TEST(Schoolbook32, SquareAndEqualProduct) {
  std::mt19937_64 rng(19);
  for (upL_t n = 1; n <= 48; n++) {
    for (int p = 0; p < 3; p++) {
      auto a = operand<u32_t>(rng, n, p), b = operand<u32_t>(rng, n, 0);
      std::vector<u32_t> out(2 * n + 1, 0xABCDEF01u);
      kzb_MULB_c32i_sqrB(a.data(), n, out.data());
      EXPECT_EQ(std::vector<u32_t>(out.begin(), out.begin() + 2 * n), naive_product(a, a)) << "sqrB " << n;
      EXPECT_EQ(out[2 * n], 0xABCDEF01u);
      kzb_MULB_c32i_elmB(a.data(), b.data(), n, out.data());
      EXPECT_EQ(std::vector<u32_t>(out.begin(), out.begin() + 2 * n), naive_product(a, b)) << "elmB " << n;
      EXPECT_EQ(out[2 * n], 0xABCDEF01u);
    }
  }
}

}  // namespace
