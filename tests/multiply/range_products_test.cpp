// Range products and the Karatsuba scratch formulas without GMP (both
// programs): windows against the basecase product, scratch sized exactly by
// the formulas and never overrun.
#include <gtest/gtest.h>
#include "multiply/range_products.h"
#include "tests/numbers/number_test_util.h"

using namespace kzp;
using namespace numtest;

namespace {

template <typename T>
class RangeProducts : public ::testing::Test {};
TYPED_TEST_SUITE(RangeProducts, WordTypes);

// Range products run on the Karatsuba kernels: every window agrees with the
// basecase product (of the operands without their dropped low words, when the
// window starts above the shorter operand), and neither the scratch, sized
// exactly by its formula, nor the output is overrun.
TYPED_TEST(RangeProducts, RangeProductsAgainstFullProductsWithinTheirScratch) {
  using W = TypeParam;
  std::mt19937_64 rng(25);
  struct Case {
    size_t na, nb, s, e;
  };
  const Case cases[] = {
      {100, 100, 0, 200}, {100, 100, 37, 150}, {100, 100, 99, 101}, {100, 100, 130, 200}, {97, 97, 0, 120},
      {64, 64, 30, 64},   {31, 31, 0, 62},     {30, 30, 0, 60},     {14, 14, 0, 28},      {22, 22, 5, 44},
      {150, 40, 0, 190},  {150, 40, 20, 100},  {150, 40, 60, 190},  {40, 150, 10, 120},   {200, 45, 0, 245},
      {62, 31, 0, 93},    {93, 31, 31, 124},   {124, 31, 0, 155},   {28, 14, 0, 42},      {45, 15, 17, 60},
  };
  const W GUARD = (W)0xC3C3C3C3C3C3C3C3ull;
  for (const Case& k : cases) {
    for (int pat : {0, 1}) {
      auto a = random_top<W>(rng, k.na, pat);
      auto b = random_top<W>(rng, k.nb, pat == 1 ? 1 : 3);
      // the expected window: the full basecase product of what is not dropped
      size_t la = std::max(k.na, k.nb), lb = std::min(k.na, k.nb);
      const W* A = k.na >= k.nb ? a.data() : b.data();
      const W* B = k.na >= k.nb ? b.data() : a.data();
      size_t dA = 0, dB = 0;
      if (lb < k.s) {
        dA = std::min(k.s - lb, la);
        dB = k.s > la ? std::min(k.s - la, lb) : 0;
      }
      auto window_of = [&](const W* x, size_t nx, const W* y, size_t ny, size_t moved) {
        std::vector<W> full(nx + ny);
        kzp_mulB(full.data(), x, nx, y, ny);
        std::vector<W> w;
        for (size_t i = k.s - moved; i < k.e - moved; i++) w.push_back(i < full.size() ? full[i] : W(0));
        return w;
      };
      auto run = [&](const char* what, size_t bytes, const std::vector<W>& expect, auto&& product) {
        ASSERT_EQ(bytes % sizeof(W), 0u);
        const size_t words = bytes / sizeof(W);
        std::vector<W> scratch(words + 4, GUARD), dst(k.e - k.s + 2, GUARD);
        product(dst.data(), scratch.data());
        ASSERT_EQ(std::vector<W>(dst.begin(), dst.end() - 2), expect)
            << what << " " << k.na << "x" << k.nb << " [" << k.s << ", " << k.e << ")";
        for (size_t g = 0; g < 2; g++) ASSERT_EQ(dst[k.e - k.s + g], GUARD) << what << " output overrun";
        for (size_t g = words; g < words + 4; g++) ASSERT_EQ(scratch[g], GUARD) << what << " scratch overrun";
      };
      run("unbalanced", kzp_mul_range_unbalanced_bytes<W>(k.s, k.e, k.na, k.nb),
          window_of(A + dA, la - dA, B + dB, lb - dB, dA + dB), [&](W* dst, W* scratch) {
            kzp_mul_range_unbalanced(dst, k.s, k.e, a.data(), k.na, b.data(), k.nb, scratch);
          });
      if (k.na != k.nb) continue;
      run("equal", kzp_mul_range_bytes<W>(k.s, k.e, k.na), window_of(A + dA, la - dA, B + dB, lb - dB, dA + dB),
          [&](W* dst, W* scratch) { kzp_mul_range(dst, k.s, k.e, a.data(), b.data(), k.na, scratch); });
      run("square", kzp_sqr_range_bytes<W>(k.s, k.e, k.na),
          window_of(a.data() + dA, k.na - dA, a.data() + dA, k.na - dA, 2 * dA),
          [&](W* dst, W* scratch) { kzp_sqr_range(dst, k.s, k.e, a.data(), k.na, scratch); });
    }
  }
}

// Range squares with s <= n give exactly the words of the full square.
TYPED_TEST(RangeProducts, SquareRangeIsExactWithinTheOperand) {
  using W = TypeParam;
  std::mt19937_64 rng(22);
  const size_t n = 12;
  auto a = random_top<W>(rng, n, 0);
  std::vector<W> full(2 * n), scratch(8 * n), dst(2 * n);
  kzp_sqrB(full.data(), a.data(), n);
  for (size_t s = 0; s <= n; s += 3) {
    for (size_t e = s + 1; e <= 2 * n; e += 5) {
      kzp_sqr_range(dst.data(), s, e, a.data(), n, scratch.data());
      ASSERT_EQ(std::vector<W>(dst.begin(), dst.begin() + (e - s)), std::vector<W>(full.begin() + s, full.begin() + e));
    }
  }
}

// The helpers of a Karatsuba split: which half is larger, and their difference.
TYPED_TEST(RangeProducts, KaratsubaHalves) {
  using W = TypeParam;
  W x[3] = {5, 0, 3}, dst[2] = {9, 9};
  EXPECT_EQ(kzp_karatsuba_cmp_halves(x, 2, x + 2, 1), 1);
  kzp_karatsuba_sub_halves(x, 1, 2, 1, dst);
  EXPECT_EQ(dst[0], W(2));
  EXPECT_EQ(dst[1], W(0));
  W y[4] = {1, 0, 4, 0};  // lo = {1, 0} < hi = {4}
  EXPECT_EQ(kzp_karatsuba_cmp_halves(y, 2, y + 2, 1), 0);
  kzp_karatsuba_sub_halves(y, 0, 2, 1, dst);
  EXPECT_EQ(dst[0], W(3));
  EXPECT_EQ(dst[1], W(0));
  W z[2] = {7, 7};  // equal halves count as lo >= hi
  EXPECT_EQ(kzp_karatsuba_cmp_halves(z, 1, z + 1, 1), 1);
}

TEST(KernelSizes, KaratsubaScratchFormulas) {
  EXPECT_EQ(kzp_kscratch_sum(100, 14), 176u);
  EXPECT_EQ(kzp_kscratch_sum(100, 31), 150u);
  EXPECT_EQ(kzp_kscratch_sum(13, 14), 0u);
  EXPECT_EQ(kzp_kscratch_mul(100), 176u);
  EXPECT_EQ(kzp_kscratch_mul_unbalanced(100, 13), 0u);
  EXPECT_EQ(kzp_kscratch_mul_unbalanced(100, 20), 60u);
  EXPECT_EQ(kzp_mul_bytes<u32_t>(13), 12u * 13 + 4);
  EXPECT_EQ(kzp_mul_bytes<u32_t>(100), 12u * 100 + 4 + 16 * std::max<upL_t>(176 + 200, 100 + 50 + 26));
  EXPECT_EQ(kzp_mul_bytes<u64_t>(30), 24u * 30 + 8);
  EXPECT_EQ(kzp_mul_bytes<u64_t>(100), 24u * 100 + 8 + std::max<upL_t>(8 * 150, 1600 + 8 * 150));
  // a window of the square of 10 words, no dropping: 2m + K(m, T_sqr) words
  EXPECT_EQ(kzp_sqr_range_bytes<u32_t>(3, 12, 10), 4u * 20);
  EXPECT_EQ(kzp_sqr_range_bytes<u32_t>(0, 100, 50), 4u * (100 + 50 + 26));
  // unbalanced 100 x 20: f + g + 2g + K(g, 14)
  EXPECT_EQ(kzp_mul_range_unbalanced_bytes<u32_t>(0, 120, 100, 20), 4u * (120 + 60));
}

}  // namespace
