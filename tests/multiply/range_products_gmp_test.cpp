// Range products against GMP, for both word sizes.
#include <gtest/gtest.h>
#include "multiply/range_products.h"
#include "tests/numbers/gmp_util.h"
#include "tests/numbers/number_test_util.h"

using namespace kzp;
using namespace numtest;

namespace {

template <typename T>
class RangeProductsGmp : public ::testing::Test {};
TYPED_TEST_SUITE(RangeProductsGmp, WordTypes);

// Range products: words s .. e - 1 of the product, exact when the window
// starts within the shorter operand, otherwise the window of the product of
// the operands without their dropped low words.
TYPED_TEST(RangeProductsGmp, WindowsAgainstMpzMul) {
  using W = TypeParam;
  std::mt19937_64 rng(5);
  auto window = [](const mpz_t z, size_t s, size_t e) {
    auto all = from_mpz<W>(z, e);
    return std::vector<W>(all.begin() + s, all.begin() + e);
  };
  struct Case {
    size_t na, nb, s, e;
  };
  const Case cases[] = {{10, 10, 0, 20},
                        {10, 10, 3, 12},
                        {10, 10, 10, 20},
                        {40, 40, 17, 80},
                        {50, 7, 0, 57},
                        {50, 7, 5, 30},
                        {50, 7, 20, 57},
                        {7, 50, 20, 40},
                        {30, 30, 45, 60},
                        {9, 4, 11, 13},
                        {3, 3, 0, 9},
                        {5, 5, 12, 14},
                        // long enough for the Karatsuba kernels of both word sizes
                        {300, 300, 0, 600},
                        {300, 300, 111, 420},
                        {300, 300, 350, 600},
                        {400, 90, 0, 490},
                        {400, 90, 50, 300},
                        {90, 400, 200, 490},
                        {1000, 333, 500, 1333}};
  for (const Case& k : cases) {
    auto a = random_top<W>(rng, k.na, 0);
    auto b = random_top<W>(rng, k.nb, 3);
    // scratch of exactly the size the formulas give, then guard words
    size_t words = std::max({kzp_mul_range_unbalanced_bytes<W>(k.s, k.e, k.na, k.nb),
                             kzp_mul_range_bytes<W>(k.s, k.e, k.na), kzp_sqr_range_bytes<W>(k.s, k.e, k.na)}) /
                   sizeof(W);
    if (k.na != k.nb) words = kzp_mul_range_unbalanced_bytes<W>(k.s, k.e, k.na, k.nb) / sizeof(W);
    std::vector<W> scratch(words + 4, (W)0x5A5A5A5A);
    std::vector<W> dst(k.e - k.s, 0xEE);

    // the expected window, without the low words that the range product drops
    size_t la = std::max(k.na, k.nb), lb = std::min(k.na, k.nb);
    const W* A = k.na >= k.nb ? a.data() : b.data();
    const W* B = k.na >= k.nb ? b.data() : a.data();
    size_t dA = 0, dB = 0;
    if (lb < k.s) {
      dA = std::min(k.s - lb, la);
      dB = k.s > la ? std::min(k.s - la, lb) : 0;
    }
    Mpz za, zb, zp;
    to_mpz(za, A + dA, la - dA);
    to_mpz(zb, B + dB, lb - dB);
    mpz_mul(zp, za, zb);
    auto expect = window(zp, k.s - dA - dB, k.e - dA - dB);

    kzp_mul_range_unbalanced(dst.data(), k.s, k.e, a.data(), k.na, b.data(), k.nb, scratch.data());
    ASSERT_EQ(expect, dst) << k.na << " " << k.nb << " " << k.s << " " << k.e;

    if (k.s <= lb) {  // no dropping: the exact words
      to_mpz(za, a.data(), k.na);
      to_mpz(zb, b.data(), k.nb);
      mpz_mul(zp, za, zb);
      ASSERT_EQ(window(zp, k.s, k.e), dst);
    }
    if (k.na == k.nb) {
      std::fill(dst.begin(), dst.end(), 0xEE);
      kzp_mul_range(dst.data(), k.s, k.e, a.data(), b.data(), k.na, scratch.data());
      ASSERT_EQ(expect, dst);
      // the square: s - n words dropped from each side when s > n
      size_t n = k.na, d = k.s > n ? std::min(k.s - n, n) : 0;
      to_mpz(za, a.data() + d, n - d);
      mpz_mul(zp, za, za);
      std::fill(dst.begin(), dst.end(), 0xEE);
      kzp_sqr_range(dst.data(), k.s, k.e, a.data(), n, scratch.data());
      ASSERT_EQ(window(zp, k.s - 2 * d, k.e - 2 * d), dst);
    }
    for (size_t g = words; g < words + 4; g++) ASSERT_EQ(scratch[g], (W)0x5A5A5A5A) << "scratch overrun";
  }
}

}  // namespace
