// N64 products at small sizes against the schoolbook product, in both programs:
// through the registry of the program's word, through the transform's own
// operations at its capacity, and the fatal length check.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "multiply/registry.h"
#include "n64_product_util.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace n64test;

namespace {

// x mod p, p below 2^32.
u64_t residue(const std::vector<u32_t>& x, u64_t p) {
  u64_t r = 0;
  for (upL_t i = x.size(); i-- > 0;) r = ((r << 32) | x[i]) % p;
  return r;
}

// Products that the program's own registry hands to N64: just past the row
// before it, and a little further.
TEST(N64Run, RegistryProductsPastThePreviousRow) {
  const auto& rows = ram32_registry().rows();
  ASSERT_STREQ(rows.back().algorithm->code, "N64");
  const u64_t previous = rows[rows.size() - 2].threshold;  // 32-bit words
  // corvo's hybrid NTT serves everything in memory up to 2^38 bits: no product
  // this test could afford reaches N64 through the registry there.
  if (previous > (u64_t(1) << 22)) GTEST_SKIP() << "N64 starts past " << previous << " words";
  const upL_t first = (upL_t)previous + 1;
  std::mt19937_64 rng(32);
  // The schoolbook reference is quadratic: the longer products only where the
  // previous row ends early, and where it ends late (corvo's FFT serves up to
  // 14,680,064 bits) the product is checked modulo primes and the square of
  // all-ones words against its closed form.
  std::vector<upL_t> lengths = {first, first + 777};
  if (first < 1000) lengths.insert(lengths.end(), {first + 1, 3 * first});
  const bool schoolbook = first < 100000;
  for (upL_t L : lengths) {
    SCOPED_TRACE(L);
    ProductContext t((u64_t)L * 32, (upL_t)kzp_mul_memory_B(ram32_registry(), L, 2, false), 2);
    const upL_t na = L / 2 + 1, nb = L - na;
    auto a = multest::random_words<u32_t>(rng, na), b = multest::random_words<u32_t>(rng, nb);
    std::vector<u32_t> out(L);
    RamMul32_dispatch_mul(t.ctx, out.data(), a.data(), na, b.data(), nb);
    if (schoolbook) {
      EXPECT_EQ(out, multest::naive_mul(a, b));
    } else {
      for (u64_t p : {4294967291ull, 4294967279ull, 1000000007ull}) {
        EXPECT_EQ(residue(out, p), residue(a, p) * residue(b, p) % p) << p;
      }
    }
    auto c = multest::ones_words<u32_t>(L / 2);
    std::vector<u32_t> sq(2 * (L / 2));
    RamMul32_dispatch_sqr(t.ctx, sq.data(), c.data(), L / 2);
    if (schoolbook) {
      EXPECT_EQ(sq, multest::naive_mul(c, c));
    } else {
      // (2^(32m) - 1)^2 = 2^(64m) - 2^(32m+1) + 1.
      const upL_t m = L / 2;
      std::vector<u32_t> want(2 * m, 0xffffffffu);
      want[0] = 1;
      for (upL_t i = 1; i < m; i++) want[i] = 0;
      want[m] = 0xfffffffeu;
      EXPECT_EQ(sq, want);
    }
    EXPECT_TRUE(t.tail_intact());
  }
}

// The smallest transform at its full capacity C: operands of C/64 words each,
// a window from the middle, the empty operand, on the single-block path (one
// task) and the multi-block one (four tasks).
TEST(N64Run, TransformAtItsCapacity) {
  const NTT_Parameters p{5, 1, 11, (u64_t)1 << 18};
  const upL_t n = (upL_t)(p.capacity / 64);  // 32-bit words per operand
  std::mt19937_64 rng(11);
  auto a = multest::random_words<u32_t>(rng, n), b = multest::ones_words<u32_t>(n);
  const auto ref = multest::naive_mul(a, b);
  for (upL_t tasks : {1, 4}) {
    SCOPED_TRACE(tasks);
    ProductContext t(p.capacity, 0, tasks);
    N64_Transform tr(t.ctx.tables->tables[TABLE_N64], p, t.ctx.framework, tasks);
    EXPECT_EQ(tr.single_block(), tasks == 1);
    std::vector<u64_t> area((2 * tr.buffer_bytes + tr.scratch_bytes) / 8 + 8);
    char* T = (char*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
    std::vector<u32_t> out(2 * n);
    tr.mul(out.data(), a.data(), n, b.data(), n, T);
    EXPECT_EQ(out, ref);
    std::vector<u32_t> window(n + 1, 7);
    tr.mul_range(window.data(), n / 2, n / 2 + n, a.data(), n, b.data(), n, T);
    EXPECT_TRUE(std::equal(ref.begin() + n / 2, ref.begin() + n / 2 + n, window.begin()));
    EXPECT_EQ(window[n], 7u);
    tr.sqr(out.data(), a.data(), n, T);
    EXPECT_EQ(out, multest::naive_mul(a, a));
    // The empty operand transforms to zero.
    tr.forward(T, a.data(), 0, T + 2 * tr.buffer_bytes);
    tr.inverse_fsqr(T, out.data(), 0, 2 * n, T + 2 * tr.buffer_bytes);
    EXPECT_EQ(out, std::vector<u32_t>(2 * n, 0));
  }
}

TEST(N64RunDeathTest, OperandPastTheCapacityIsFatal) {
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        N64_Transform t(NTT_Parameters{5, 1, 11, (u64_t)1 << 18}, 1);
        std::vector<u32_t> in((1 << 13) + 1, 1);
        t.forward(nullptr, in.data(), in.size(), nullptr);
      },
      testing::ExitedWithCode(1), "Convolution length is too small.");
}

}  // namespace
