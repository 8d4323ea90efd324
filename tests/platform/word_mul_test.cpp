#include "platform/word_mul.h"
#include <gtest/gtest.h>
#include <random>

using namespace kzp;

namespace {

TEST(WordMul, FullProductsOfKnownValues) {
  struct Case {
    u64_t a, b, hi, lo;
  };
  const u64_t MAX = ~(u64_t)0;
  const Case cases[] = {
      {0, MAX, 0, 0},
      {1, MAX, 0, MAX},
      {MAX, MAX, MAX - 1, 1},
      {(u64_t)1 << 32, (u64_t)1 << 32, 1, 0},
      {0x123456789abcdef0, 0x0fedcba987654321, 0x0121fa00ad77d742, 0x2236d88fe5618cf0},
      // Every partial product at its largest: the middle column carries.
      {0xffffffff00000001, 0xffffffff00000001, 0xfffffffe00000002, 0xfffffffe00000001},
      {0xdeadbeefcafebabe, 3, 2, 0x9c093ccf60fc303a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << " * " << c.b);
    u64_t hi = 0;
    EXPECT_EQ(mul_wide_portable(c.a, c.b, hi), c.lo);
    EXPECT_EQ(hi, c.hi);
    hi = 0;
    EXPECT_EQ(mul_wide(c.a, c.b, hi), c.lo);
    EXPECT_EQ(hi, c.hi);
  }
  u32_t hi32 = 0;
  EXPECT_EQ(mul_wide((u32_t)0xffffffff, (u32_t)0xfffffffe, hi32), 2u);
  EXPECT_EQ(hi32, 0xfffffffdu);
}

TEST(WordMul, PortableFormAgreesWithTheWideProduct) {
  // Where the compiler has a 128-bit integer (the 64-bit program), mul_wide is
  // that product and checks the portable form's high words; everywhere the
  // low word must be the plain wrapped product.
  std::mt19937_64 random(61);
  for (int i = 0; i < 10000; i++) {
    u64_t a = random(), b = random();
    if (i % 4 == 1) a |= 0xffffffff00000000;
    if (i % 4 == 2) b = ~(u64_t)0 - (b & 0xffff);
    u64_t hi = 0, hi2 = 0;
    u64_t lo = mul_wide_portable(a, b, hi);
    EXPECT_EQ(lo, a * b);
    EXPECT_EQ(mul_wide(a, b, hi2), lo);
    EXPECT_EQ(hi2, hi);
  }
}

}  // namespace
