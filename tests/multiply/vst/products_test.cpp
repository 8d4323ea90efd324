// VST products against the schoolbook product, in both programs: the task counts
// and both drivers (whole transform in one work area, and the general path).
#include <gtest/gtest.h>
#include "vst_product_util.h"

using namespace kzp;
using namespace vsttest;

namespace {

TEST(VstProducts, SmallProductsMatchTheSchoolbookProduct) {
  const WordMultiplier<u32_t>& m = vst<u32_t>();
  std::mt19937_64 rng(5);
  for (upL_t tasks : {1, 3}) {
    for (upL_t L : {40, 7681, 9000}) {
      SCOPED_TRACE(testing::Message() << L << " words, " << tasks << " tasks");
      ProductContext t((u64_t)L * 32, m.get_memory(L, tasks), tasks);
      const upL_t na = L / 2 + 3, nb = L - na;
      auto a = random_words<u32_t>(rng, na), b = random_words<u32_t>(rng, nb);
      std::vector<u32_t> out(L);
      m.mul(t.ctx, out.data(), a.data(), na, b.data(), nb);
      EXPECT_EQ(out, multest::naive_mul(a, b));
      EXPECT_TRUE(t.tail_intact());
    }
  }
}

}  // namespace
