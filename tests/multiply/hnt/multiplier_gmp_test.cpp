// HNT products against GMP: products that fill rows of both length tables to
// their capacity (every few rows up to 2^24 bits), squares, windows, 64-bit
// words, one task and eight.
#include <gtest/gtest.h>

#include "hnt_product_util.h"
#include "tests/numbers/gmp_util.h"

using namespace kzp;
using namespace hnttest;
using numtest::gmp_product;

namespace {

TEST(HntGmp, RowsFilledToTheirCapacity) {
  std::vector<HNT_Length> rows;
  const HNT_Build& b = hnt_build();
  auto take = [&](const HNT_LengthRow& r) {
    HNT_Length l;
    l.k = r.k;
    l.c = r.c;
    l.derive();
    if (l.capacity <= (u64_t(1) << 24)) rows.push_back(l);
  };
  for (u64_t i = 0; i < b.primary_rows; i += 7) take(b.primary[i]);
  for (u64_t i = 0; i < b.extension.size(); i += 5) take(b.extension[i]);
  std::mt19937_64 rng(2026);
  const auto& m = hnt<u64_t>();
  for (const HNT_Length& row : rows) {
    const upL_t L = upL_t(row.capacity / 64);
    if (L < 2) continue;
    const upL_t na = L / 2 + L % 2, nb = L / 2;
    for (upL_t tasks : {1, 8}) {
      SCOPED_TRACE(testing::Message() << "k " << row.k << " c " << row.c << " (" << L << " words), tasks " << tasks);
      HntContext t(row.capacity, m.get_memory(L, tasks), tasks);
      for (int kind = 0; kind < 2; kind++) {
        const auto a = kind ? std::vector<u64_t>(na, ~0ull) : multest::random_words<u64_t>(rng, na);
        const auto c = kind ? std::vector<u64_t>(nb, ~0ull) : multest::random_words<u64_t>(rng, nb);
        const auto want = gmp_product(a, c);
        std::vector<u64_t> out(L);
        m.mul(t.ctx, out.data(), a.data(), na, c.data(), nb);
        ASSERT_EQ(out, want) << "kind " << kind;
        if (na == nb) {
          std::vector<u64_t> sq(L);
          m.sqr(t.ctx, sq.data(), a.data(), na);
          ASSERT_EQ(sq, gmp_product(a, a)) << "square, kind " << kind;
        }
        // The top half as a window: the words below it carry at most a little.
        std::vector<u64_t> top(L - L / 2);
        m.mul_range(t.ctx, top.data(), L / 2, L, a.data(), na, c.data(), nb);
        for (upL_t i = 1; i < top.size(); i++) ASSERT_EQ(top[i], want[L / 2 + i]) << "window word " << i;
        EXPECT_LT(want[L / 2] - top[0], 8u);
      }
      EXPECT_TRUE(t.tail_intact());
    }
  }
}

}  // namespace
