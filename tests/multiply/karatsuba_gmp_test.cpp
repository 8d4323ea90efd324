// Karatsuba kernels against GMP, up to a few thousand words.
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/karatsuba.h"
#include "tests/multiply/karatsuba_test_util.h"
#include "tests/numbers/gmp_util.h"

namespace {

using namespace multest;

using numtest::gmp_product;

// One typed test per entry of Families; each family supplies its word type W and its multiply
// threshold t_mul().
template <typename F>
class KaratsubaGmp : public ::testing::Test {};
TYPED_TEST_SUITE(KaratsubaGmp, Families);

TYPED_TEST(KaratsubaGmp, SquaresAndEqualProducts) {
  using F = TypeParam;
  using W = typename F::W;
  std::mt19937_64 rng(23);
  std::vector<upL_t> lengths;
  for (upL_t n = 1; n <= 200; n++) lengths.push_back(n);
  for (upL_t n : {255, 256, 257, 511, 512, 1000, 1023, 1024, 1025, 2047, 3001, 4096, 4999, 5000}) lengths.push_back(n);
  for (upL_t n : lengths) {
    for (int p = 0; p < PATTERNS; p++) {
      // Past 200 words only patterns 0 and 1 run, which keeps the GMP cases at a few thousand
      // words few.
      if (n > 200 && p > 1) continue;
      // b takes the pattern two steps on, wrapping: with p = PATTERNS - 1 it takes pattern 1.
      auto a = operand<W>(rng, n, p), b = operand<W>(rng, n, (p + 2) % PATTERNS);
      ASSERT_EQ(run_kernel<F>(Op::sqr, a, a), gmp_product(a, a)) << "square n " << n << " pattern " << p;
      ASSERT_EQ(run_kernel<F>(Op::elm, a, b), gmp_product(a, b)) << "product n " << n << " pattern " << p;
    }
  }
}

TYPED_TEST(KaratsubaGmp, UnequalLengths) {
  using F = TypeParam;
  using W = typename F::W;
  std::mt19937_64 rng(29);
  const upL_t T = F::t_mul();
  // 4096 against T and T - 1 sits on both sides of the threshold; 259 is paired with 777 = 3·259,
  // 1036 = 4·259 and 1295 = 5·259, and one word on either side of these.
  const std::pair<upL_t, upL_t> shapes[] = {{5000, 1234}, {4096, T},    {4096, T - 1}, {3000, 999}, {2999, 1000},
                                            {2000, 1000}, {2001, 1000}, {5000, 1},     {777, 259},  {778, 259},
                                            {1036, 259},  {1295, 259},  {1294, 259},   {1200, 1199}};
  for (auto [nl, ns] : shapes) {
    for (int p : {0, 1, 2}) {
      auto l = operand<W>(rng, nl, p), s = operand<W>(rng, ns, p);
      auto expect = gmp_product(l, s);
      ASSERT_EQ(run_kernel<F>(Op::mul, l, s), expect) << nl << " x " << ns << " pattern " << p;
      // Swapping the operands must give the same words.
      ASSERT_EQ(run_kernel<F>(Op::mul, s, l), expect) << ns << " x " << nl << " pattern " << p;
    }
  }
  // 300 shapes of 1 to 700 words; a cycles through patterns 0 to 2 by k, while b is always pattern
  // 0.
  for (int k = 0; k < 300; k++) {
    upL_t na = 1 + rng() % 700, nb = 1 + rng() % 700;
    auto a = operand<W>(rng, na, k % 3), b = operand<W>(rng, nb, 0);
    ASSERT_EQ(run_kernel<F>(Op::mul, a, b), gmp_product(a, b)) << na << " x " << nb;
  }
}

}  // namespace
