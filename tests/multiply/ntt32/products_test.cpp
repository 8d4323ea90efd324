// N32 products against schoolbook products: the multiplier at several lengths,
// squares and products, the single-block and the split paths.
#include <gtest/gtest.h>
#include "n32_test_util.h"

using namespace kzp;
using namespace n32test;

namespace {

TEST(N32Products, AgainstSchoolbook) {
  std::mt19937_64 rng(32);
  const WordMultiplier<u32_t>& m = n32<u32_t>();
  for (upL_t L : {2, 100, 4096, 8192, 8193, 20000}) {
    SCOPED_TRACE(L);
    for (upL_t tasks : {1, 3}) {
      ProductContext t((u64_t)L * 32, m.get_memory(L, tasks), tasks);
      const upL_t na = L - L / 3, nb = L / 3;
      auto a = random_words<u32_t>(rng, na), b = random_words<u32_t>(rng, nb);
      std::vector<u32_t> out(L);
      if (nb > 0) {
        m.mul(t.ctx, out.data(), a.data(), na, b.data(), nb);
        ASSERT_EQ(out, schoolbook(a, b)) << tasks;
      }
      std::vector<u32_t> sq(2 * (L / 2));
      auto c = random_words<u32_t>(rng, L / 2);
      m.sqr(t.ctx, sq.data(), c.data(), L / 2);
      ASSERT_EQ(sq, schoolbook(c, c)) << tasks;
      EXPECT_TRUE(t.tail_intact());
    }
  }
}

}  // namespace
