// N64 products at small sizes against the schoolbook product, in both programs:
// through the registry of the program's word, through the transform's own
// operations at its capacity, and the fatal length check.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "multiply/registry.h"
#include "n64_product_util.h"
#include "tests/multiply/all_ones_squares.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace n64test;

namespace {

// The program's own registry hands N64 the products past the row before it,
// VST's in both programs.
TEST(N64Run, RegistryProductsPastThePreviousRow) {
  const auto& rows = ram32_registry().rows();
  ASSERT_STREQ(rows.back().algorithm->code, "N64");
  ASSERT_STREQ(rows[rows.size() - 2].algorithm->code, "VST");
  const u64_t first = rows[rows.size() - 2].threshold + 1;  // 32-bit words
  EXPECT_STREQ(ram32_registry().lookup(first).code, "N64");
}

// The smallest transform at its full capacity C: operands of C/64 words each,
// a window from the middle, the empty operand, on the single-block path (one
// task) and the multi-block one (four tasks).
TEST(N64Run, TransformAtItsCapacity) {
  const u32_t s = n64_row_shift(1);
  const NTT_Parameters p{5, 1, (s32_t)s + 4, n64_capacity(5, 1, s + 4)};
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

// The smallest entries of both tuning vectors at their full capacity, and the
// smallest entry of every radix (corvo's rows of 32, 48, 40 and 56 points take
// the radices 5 and 7 down to a single level of vectors), against Karatsuba: a
// random product and the square of all ones, whose coefficients are the largest.
TEST(N64Run, TuningEntriesAtTheirCapacity) {
  const u64_t bound = (u64_t)1 << 20;
  std::mt19937_64 rng(29);
  int radices = 0;
  for (const NTT_TuningList& v : n64_tuning_vectors)
    for (upL_t i = 0; i < v.count; i++) {
      const NTT_TuningEntry& e = v.entries[i];
      const NTT_Parameters p{e.f, e.m, e.k, n64_capacity(e.f, e.m, e.k)};
      if (p.capacity > bound && (radices & (1 << e.m))) continue;
      if (p.capacity > 8 * bound) break;
      SCOPED_TRACE(testing::Message() << "f " << p.f << " m " << p.m << " k " << p.k);
      radices |= 1 << e.m;
      ProductContext t(p.capacity, 0, 2);
      N64_Transform tr(t.ctx.tables->tables[TABLE_N64], p, t.ctx.framework, 2);
      const upL_t n = (upL_t)(p.capacity / 64);
      const auto a = random_words<u32_t>(rng, n), b = random_words<u32_t>(rng, n);
      const auto ones = multest::ones_words<u32_t>(n);
      std::vector<u64_t> area((2 * tr.buffer_bytes + tr.scratch_bytes) / 8 + 8);
      char* T = (char*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
      std::vector<u32_t> out(2 * n);
      tr.mul(out.data(), a.data(), n, b.data(), n, T);
      ASSERT_EQ(out, multest::karatsuba(a, b));
      tr.sqr(out.data(), ones.data(), n, T);
      ASSERT_EQ(out, multest::karatsuba(ones, ones));
    }
  EXPECT_EQ(radices, 2 | 8 | 32 | 128);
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

// The squares of all ones at full capacity carry the largest coefficients a
// correct product has: the redundancy check passes them, for every radix.
TEST(N64Run, AllOnesSquaresAtFullCapacityPassTheCheck) {
  for (u32_t f : {5u, 9u})
    for (u32_t m = 1; m <= 7; m += 2) {
      const u32_t k = n64_row_shift(m) + 4;
      const NTT_Parameters p{(s32_t)f, (s32_t)m, (s32_t)k, n64_capacity(f, m, k)};
      SCOPED_TRACE(testing::Message() << "f " << f << " m " << m << " k " << k);
      N64_LookupTable table;  // the one entry (f, m) only
      table.limit = 1;
      table.rows[f][m / 2] = {N64_LookupTable::default_depth(m), 1};
      table.table_bytes = table.get_size();
      std::vector<u64_t> memory(table.get_memory() / 8 + 8);
      char* storage = (char*)(((uintptr_t)memory.data() + 63) & ~(uintptr_t)63);
      table.build_at(storage);
      SpawnParallelizer spawn;
      N64_Transform tr(storage, p, &spawn, 2);
      multest::expect_all_ones_squares(tr, p.capacity);
    }
}

}  // namespace
