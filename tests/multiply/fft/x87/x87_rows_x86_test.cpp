// corvo on its own x87 unit: every covering and every exact row of at most 2^14
// points against Karatsuba (vesk sweeps all addressable rows against GMP on
// the same source; the emulator keeps this program to the small ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "multiply/fft/x87/x87_transform.h"
#include "tests/multiply/fft/x87/x87_test_util.h"

namespace {

using namespace x87test;

// Rows are kept only if they have at most 2^14 = 16384 points, whichever table they come from.
constexpr u32_t MAX_POINTS = 1 << 14;

// The rows of a table with at most MAX_POINTS points, by size type.
std::vector<int> small_rows(const FFT_SizeRow* table, int count) {
  std::vector<int> rows;
  for (int i = 0; i < count; i++)
    if (FFT_Parameters(table, i).points <= MAX_POINTS) rows.push_back(i);
  // The stable sort groups rows by size type and keeps table order within a group, so each loop
  // below builds the twiddle table for a size type only once.
  std::stable_sort(rows.begin(), rows.end(), [&](int x, int y) { return table[x].size_type < table[y].size_type; });
  return rows;
}

TEST(X87Rows, CoveringRowsAgainstKaratsuba) {
  std::mt19937_64 rng(61);
  std::unique_ptr<Table> table;
  u32_t table_type = 0;
  const std::vector<int> rows = small_rows(FFT_SizeTable.data(), FFT_SIZE_TABLE_ROWS);
  // EXPECT rather than ASSERT, so a changed row count is reported but every row is still checked.
  EXPECT_EQ(rows.size(), 22u);
  for (int row : rows) {
    const FFT_Parameters p(FFT_SizeTable.data(), row);
    SCOPED_TRACE(testing::Message() << "row " << row << " P " << p.points << " b " << p.bits_per_point);
    // The table is rebuilt only when the size type changes, which happens only at group boundaries
    // thanks to the sort.
    if (!table || table_type != p.size_type) {
      table = std::make_unique<Table>(p.size_type);
      table_type = p.size_type;
    }
    FFT_Transform t(p, &table->set());
    // Two transform buffers plus scratch, in bytes, turned into u64 words; the extra word covers
    // up to 7 bytes lost to the division.
    std::vector<u64_t> area((2 * t.buffer_bytes + t.scratch_bytes) / 8 + 1);
    // capacity is in bits, so n 32-bit words make each operand half the capacity and the 2n-word
    // product exactly fills it.
    const upL_t n = upL_t(p.capacity / 64);
    const std::vector<u32_t> ones(n, 0xffffffffu);
    std::vector<u32_t> out(2 * n);
    t.sqr(out.data(), ones.data(), n, area.data());
    ASSERT_EQ(out, karatsuba(ones, ones));
    // The second operand is shorter by row % 3 words (0, 1 or 2), so unequal lengths are covered;
    // row 7, for example, gives n - 1 words.
    const std::vector<u32_t> a = random_words(rng, n), c = random_words(rng, n - row % 3);
    out.assign(a.size() + c.size(), 0);
    t.mul(out.data(), a.data(), a.size(), c.data(), c.size(), area.data());
    ASSERT_EQ(out, karatsuba(a, c));
  }
}

TEST(X87Rows, ExactRowsModulo2NPlus1) {
  std::mt19937_64 rng(67);
  std::unique_ptr<Table> table;
  u32_t table_type = 0;
  const std::vector<int> rows = small_rows(FFT_ExactTable.data(), FFT_EXACT_TABLE_ROWS);
  EXPECT_EQ(rows.size(), 170u);
  for (int row : rows) {
    const FFT_Parameters p(FFT_ExactTable.data(), row);
    SCOPED_TRACE(testing::Message() << "row " << row << " P " << p.points << " b " << p.bits_per_point);
    if (!table || table_type != p.size_type) {
      table = std::make_unique<Table>(p.size_type);
      table_type = p.size_type;
    }
    const FFT_Transform t(p, &table->set());
    std::vector<u32_t> scratch(5 * p.points);
    // Here the whole capacity is one residue of n words modulo 2^(32n) + 1, not half of it.
    const upL_t n = upL_t(p.capacity / 32);
    // (2^(32n) - 1)^2 = (-2)^2 = 4.
    std::vector<u32_t> x(n, 0xffffffffu);
    // sqr_n squares in place and returns the top word; 4 fits in the low word, so the top must be
    // 0.
    ASSERT_EQ(t.sqr_n(x.data(), n, scratch.data()), 0u);
    ASSERT_EQ(x[0], 4u);
    ASSERT_EQ(std::count(x.begin(), x.end(), 0u), long(n - 1));
    const std::vector<u32_t> a = random_words(rng, n), c = random_words(rng, n);
    u32_t want_top = 0;
    const std::vector<u32_t> want = fold(karatsuba(a, c), n, want_top);
    x = a;
    // mul_n overwrites x with the product modulo 2^(32n) + 1 and returns its top word, which fold
    // computed as want_top.
    ASSERT_EQ(t.mul_n(x.data(), c.data(), n, scratch.data()), want_top);
    ASSERT_EQ(x, want);
  }
}

}  // namespace
