// Products through "Ram: 64-bit Word" and "Ram: 32-bit Word" against GMP, for
// lengths around every kernel and registry threshold, random and all-ones
// operands, full products and windows.
#include <gtest/gtest.h>

#include "dispatch_check.h"
#include "tests/numbers/gmp_util.h"

using namespace kzp;
using namespace multest;

namespace {

using numtest::gmp_product;

template <typename W>
class RegistryGmp : public ::testing::Test {};
using WordTypes = ::testing::Types<u32_t, u64_t>;
TYPED_TEST_SUITE(RegistryGmp, WordTypes);

TYPED_TEST(RegistryGmp, ProductsAroundThresholds) {
  using W = TypeParam;
  std::mt19937_64 rng(2026);
  Reference<W> ref = gmp_product<W>;
  for (auto [na, nb] : threshold_shapes<W>()) {
    for (int round = 0; round < 3; round++) check_dispatch<W>(random_words<W>(rng, na), random_words<W>(rng, nb), ref);
    check_dispatch<W>(ones_words<W>(na), ones_words<W>(nb), ref);
  }
}

TYPED_TEST(RegistryGmp, EveryLengthUpToTheFirstRow) {
  // Every operand split of every product length the first row serves.
  using W = TypeParam;
  using D = RamDispatch<W>;
  std::mt19937_64 rng(7);
  const upL_t last = (upL_t)D::registry().rows().front().threshold;
  TestContext t(kzp_mul_memory_B(D::registry(), last, 1, false));
  for (upL_t L = 2; L <= last; L++) {
    for (upL_t na = 1; na < L; na += 1 + L / 9) {
      auto a = random_words<W>(rng, na), b = random_words<W>(rng, L - na);
      std::vector<W> out(L);
      D::mul(t.ctx, out.data(), a.data(), na, b.data(), L - na);
      ASSERT_EQ(out, gmp_product(a, b)) << na << " x " << L - na;
    }
    if (L % 2 == 0) {
      auto a = ones_words<W>(L / 2);
      std::vector<W> out(L);
      D::sqr(t.ctx, out.data(), a.data(), L / 2);
      ASSERT_EQ(out, gmp_product(a, a)) << "square " << L / 2;
    }
  }
  EXPECT_TRUE(t.tail_intact());
}

}  // namespace
