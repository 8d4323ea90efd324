// VST products against the schoolbook product, in both programs: the task counts
// and both drivers (whole transform in one work area, and the general path);
// the capacity tests also on corvo's scaled set, natively in vesk.
#include <gtest/gtest.h>
#include "multiply/vst/vst_transform.h"
#include "tests/multiply/all_ones_squares.h"
#include "vst_product_util.h"
#include "vst_test_util.h"

using namespace kzp;
using namespace vsttest;

namespace {

TEST(VstProducts, SmallProductsMatchTheSchoolbookProduct) {
  const WordMultiplier<u32_t>& m = vsttest::vst<u32_t>();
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

// A product runs its second operand's last forward pass, the pointwise step and
// the first inverse pass as one pass, on one task and block by block on several:
// the words must be those of the forward and inverse operations one after the
// other, for every shape of that pass (the table pass of 4 and 8 rows, the split
// table passes, the block levels around them) and for squares, products and
// windows.
TEST(VstProducts, FusedProductsGiveTheComposedOperationsWords) {
  struct Case {
    u32_t f, m, depth, L;  // L row levels, g of them in tiles; the fused pass takes the other a = L - g
  } cases[] = {
    {4, 1, 5, 5},  // a = 2: 4 rows in table
    {4, 3, 5, 6},  // a = 3: 8 rows in table
    {5, 5, 6, 7},  // a = 4: passes of 4 rows
    {4, 1, 5, 8},  // a = 5: passes of 8 rows
    {4, 1, 6, 9},  // a = 5 below the depth: the first operand's rows kept in work rows, passes of 8 rows
#if !defined(TARNEX_X86)
    {4, 1, 7, 12},  // a = 7: passes split again (minutes under qemu-i386)
#endif
    {4, 1, 5, 9},  // a = 6 past the depth: block levels around 4-row table passes
  };
  std::mt19937_64 rng(11);
  SpawnParallelizer spawn;
  for (const Case& c : cases)
    for (upL_t tasks : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "f " << c.f << ", m " << c.m << ", depth " << c.depth << ", L " << c.L << ", "
                                      << tasks << " tasks");
      Storage storage({{c.f, c.m}}, nullptr, c.depth);
      const s32_t k = (s32_t)(c.L + vst_row_shift(c.m));
      const NTT_Parameters p{(s32_t)c.f, (s32_t)c.m, k, vst_capacity(c.f, c.m, k)};
      VST_Transform t(storage.base(), p, tasks > 1 ? &spawn : nullptr, tasks);
      ASSERT_FALSE(t.serial());
      ASSERT_EQ(t.tasks, tasks);
      const upL_t n = p.capacity / 64, nb = n - 5;
      const auto a = random_words<u32_t>(rng, n), b = random_words<u32_t>(rng, nb);
      const u64_t bytes = 2 * t.buffer_bytes + t.scratch_bytes;
      Area fused(bytes), composed(bytes);
      char* T = composed.at();
      std::vector<u32_t> got(n + nb), want(n + nb);
      t.mul(got.data(), a.data(), n, b.data(), nb, fused.at());
      t.forward_pair(T, a.data(), n, T + t.buffer_bytes, b.data(), nb, T + 2 * t.buffer_bytes);
      t.inverse_fmul(T, T + t.buffer_bytes, want.data(), 0, n + nb, T + 2 * t.buffer_bytes);
      EXPECT_EQ(got, want) << "product";
      want.resize(2 * n), got.resize(2 * n);
      t.sqr(got.data(), a.data(), n, fused.at());
      t.forward(T, a.data(), n, T + t.buffer_bytes);
      t.inverse_fsqr(T, want.data(), 0, 2 * n, T + t.buffer_bytes);
      EXPECT_EQ(got, want) << "square";
      const upL_t lo = n / 3, hi = n + n / 2;
      std::vector<u32_t> window(hi - lo);
      t.mul_range(window.data(), lo, hi, a.data(), n, b.data(), nb, fused.at());
      t.forward_pair(T, a.data(), n, T + t.buffer_bytes, b.data(), nb, T + 2 * t.buffer_bytes);
      t.inverse_fmul(T, T + t.buffer_bytes, want.data(), lo, hi, T + 2 * t.buffer_bytes);
      EXPECT_TRUE(std::equal(window.begin(), window.end(), want.begin())) << "window";
    }
}

// Windows above word 0 hold the whole product's words, also where a carry or a
// borrow runs through the words below the window into it.
TEST(VstProducts, WindowsHoldTheWholeProductsWords) {
  const WordMultiplier<u32_t>& m = vsttest::vst<u32_t>();
  const upL_t n = 7000;
  std::vector<u32_t> a(n, ~0u), b(n, 0);
  b[0] = 1, b[n / 2] = 1u << 9;  // long runs of ones and of zeros across the blocks
  ProductContext t((u64_t)2 * n * 32, m.get_memory(2 * n, 4), 4);
  std::vector<u32_t> full(2 * n);
  m.mul(t.ctx, full.data(), a.data(), n, b.data(), n);
  ASSERT_EQ(full, multest::naive_mul(a, b));
  for (upL_t lo : {1u, 1000u, 3500u, 6999u, 9000u}) {
    const upL_t hi = lo + 2000;
    std::vector<u32_t> out(hi - lo + 1, 0x5a5a);
    m.mul_range(t.ctx, out.data(), lo, hi, a.data(), n, b.data(), n);
    EXPECT_TRUE(std::equal(full.begin() + lo, full.begin() + hi, out.begin())) << lo;
    EXPECT_EQ(out[hi - lo], 0x5a5au);
  }
  EXPECT_TRUE(t.tail_intact());
}

// The smallest entries of both tuning vectors at their full capacity, the rows
// of every radix among them (corvo's rows of 32, 48, 40 and 56 points take each
// radix down to a single level of vectors), against Karatsuba: a random product
// and the square of all ones, whose coefficients are the largest.
TEST(VstProducts, TuningEntriesAtTheirCapacity) {
  const u64_t bound = sizeof(void*) == 4 ? (u64_t)1 << 19 : (u64_t)1 << 21;
  SpawnParallelizer spawn;
  std::mt19937_64 rng(23);
  for (const VST_Kernels* K : product_kernel_sets()) {
    int radices = 0;
    for (const NTT_TuningList* v : {&VST_tuning_primary, &VST_tuning_secondary})
      for (upL_t i = 0; i < v->count; i++) {
        const NTT_TuningEntry& e = v->entries[i];
        const NTT_Parameters p{e.f, e.m, e.k, vst_capacity(e.f, e.m, e.k)};
        if (p.capacity > bound) break;
        SCOPED_TRACE(testing::Message() << K->name << " f " << p.f << " m " << p.m << " k " << p.k);
        radices |= 1 << e.m;
        Storage st({{e.f, e.m}}, K);
        VST_Transform t(st.base(), p, &spawn, 2);
        const upL_t n = (upL_t)(p.capacity / 64);
        const auto a = random_words<u32_t>(rng, n), b = random_words<u32_t>(rng, n);
        const auto ones = multest::ones_words<u32_t>(n);
        Area T(2 * t.buffer_bytes + t.scratch_bytes);
        std::vector<u32_t> out(2 * n);
        t.mul(out.data(), a.data(), n, b.data(), n, T.at());
        ASSERT_EQ(out, multest::karatsuba(a, b));
        t.sqr(out.data(), ones.data(), n, T.at());
        ASSERT_EQ(out, multest::karatsuba(ones, ones));
      }
    EXPECT_EQ(radices, 2 | 8 | 32 | 128);
  }
}

// The squares of all ones at full capacity carry the largest coefficients a
// correct product has (for m = 1 a top limb of exactly 2^k): the redundancy
// check passes them, for every radix.
TEST(VstProducts, AllOnesSquaresAtFullCapacityPassTheCheck) {
  SpawnParallelizer spawn;
  for (const VST_Kernels* K : product_kernel_sets())
    for (u32_t f : {4u, 9u})
      for (u32_t m = 1; m <= 7; m += 2) {
        const u32_t k = vst_row_shift(m) + 4;
        const NTT_Parameters p{(s32_t)f, (s32_t)m, (s32_t)k, vst_capacity(f, m, k)};
        SCOPED_TRACE(testing::Message() << K->name << " f " << f << " m " << m << " k " << k);
        Storage st({{f, m}}, K);
        VST_Transform t(st.base(), p, &spawn, 2);
        multest::expect_all_ones_squares(t, p.capacity);
      }
}

}  // namespace
