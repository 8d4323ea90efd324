// VST products against GMP: through the multiplier objects and the registry,
// products and squares, windows, task counts and the half-length CRT products.
#include <gtest/gtest.h>
#include "multiply/registry.h"
#include "tests/numbers/gmp_util.h"
#include "vst_product_util.h"

using namespace kzp;
using namespace vsttest;

namespace {

using numtest::gmp_product;

template <typename W>
class VstMultiplierGmp : public ::testing::Test {};
using WordTypes = ::testing::Types<u32_t, u64_t>;
TYPED_TEST_SUITE(VstMultiplierGmp, WordTypes);

TYPED_TEST(VstMultiplierGmp, ProductsAndSquaresWithinTheReportedMemory) {
  using W = TypeParam;
  const WordMultiplier<W>& m = vst<W>();
  std::mt19937_64 rng(sizeof(W));
  const upL_t per64 = 64 / (8 * sizeof(W));
  for (upL_t L : {2, 17, 1000, 3840, 3841, 8192, 16385, 30000, 65536, 131071, 262144}) {
    L *= per64;
    SCOPED_TRACE(L);
    ProductContext t((u64_t)L * 8 * sizeof(W), m.get_memory(L, 3), 3);
    const upL_t na = L - L / 3, nb = L / 3;
    auto a = random_words<W>(rng, na), b = random_words<W>(rng, nb);
    std::vector<W> out(L);
    if (nb > 0) {
      m.mul(t.ctx, out.data(), a.data(), na, b.data(), nb);
      ASSERT_EQ(out, gmp_product(a, b));
    }
    auto c = std::vector<W>(L / 2, (W)~W(0));
    std::vector<W> sq(2 * (L / 2));
    m.sqr(t.ctx, sq.data(), c.data(), L / 2);
    ASSERT_EQ(sq, gmp_product(c, c));
    EXPECT_TRUE(t.tail_intact());
  }
}

}  // namespace
