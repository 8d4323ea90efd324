// corvo's hybrid NTT multiplies its points of 24 words and more through the x87
// FFT on the points' exact lengths: products whose rows have such points,
// against Karatsuba, and the refusal of tables not widened for them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/hnt/hnt_transform.h"
#include "platform/exceptions.h"
#include "tests/multiply/fft/x87/x87_test_util.h"
#include "tests/multiply/hnt/hnt_product_util.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace x87test;
using hnttest::HntContext;

TEST(X87HntPoints, ProductsWithFftPointsMatchKaratsuba) {
  std::mt19937_64 rng(71);
  const auto& m = hnttest::hnt<u32_t>();
  // Operand words: rows whose points are 24 words and more.
  for (upL_t n : {upL_t(1500), upL_t(4000)}) {
    SCOPED_TRACE(n);
    const upL_t L = 2 * n - 9;
    // Tables and memory for the square of n words, the longer product.
    HntContext t(u64_t(2 * n) * 32, m.get_memory(2 * n, 2), 2);
    alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
    const auto* tr = static_cast<const HNT_Transform*>(m.make_transform(t.ctx, storage, L));
    ASSERT_EQ(tr->ctx.pointwise.mode, 1u);
    EXPECT_GE(tr->ctx.pointwise.n, 24u);
    tr->~HNT_Transform();

    const auto a = random_words(rng, n), b = random_words(rng, n - 9);
    std::vector<u32_t> out(L);
    m.mul(t.ctx, out.data(), a.data(), n, b.data(), n - 9);
    EXPECT_EQ(out, karatsuba(a, b));
    // All ones: the largest coefficients the points' products meet.
    const std::vector<u32_t> ones(n, 0xffffffffu);
    std::vector<u32_t> sq(2 * n);
    m.sqr(t.ctx, sq.data(), ones.data(), n);
    EXPECT_EQ(sq, karatsuba(ones, ones));
    EXPECT_TRUE(t.tail_intact());
  }
}

TEST(X87HntPoints, TablesNotWidenedForThePointsAreTooSmall) {
  const auto& m = hnttest::hnt<u32_t>();
  const upL_t L = 8000;
  HntContext t(u64_t(L) * 32, m.get_memory(L, 1), 1, false);
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  kzp_test::ScopedCapture quiet;
  try {
    m.make_transform(t.ctx, storage, L);
    ADD_FAILURE() << "no exception";
  } catch (const kz_exception& e) {
    EXPECT_STREQ(e.message, "Lookup table is too small.");
  }
}

}  // namespace
