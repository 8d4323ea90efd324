// The length tables of both programs, the row search and the column levels.
#include "multiply/hnt/hnt_parameters.h"

#include <gtest/gtest.h>

#include "multiply/fft/fft_parameters.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"

using namespace kzp;

namespace {

// Capacity in bits of a table row, from the library's formula of k and c.
u64_t capacity(const HNT_LengthRow& r) { return HNT_row_capacity(r.k, r.c); }

// Checks each build's primary and extension row counts, then, row by row, that c << k is a
// multiple of 256, that the point size n is a multiple of 4 and at least 4, that large points have
// an exact FFT length, and that capacities rise along each table.
TEST(HntParameters, TablesOfBothPrograms) {
  struct Case {
    const HNT_Build* build;
    u64_t primary, extension;
  } cases[] = {{&hnt_build_64(), 308, 189}, {&hnt_build_32(), 359, 206}};
  for (const Case& c : cases) {
    const HNT_Build& b = *c.build;
    ASSERT_EQ(b.primary_rows, c.primary) << b.name;
    ASSERT_EQ(b.extension.size(), c.extension) << b.name;
    for (auto table : {std::vector<HNT_LengthRow>(b.primary, b.primary + b.primary_rows), b.extension}) {
      for (size_t i = 0; i < table.size(); i++) {
        const HNT_LengthRow& r = table[i];
        // Point size in 32-bit words is (c << k) / 128. For 64-bit extension row 0, k 8 and c 2
        // give 512 / 128 = 4.
        const u64_t n = (u64_t(r.c) << r.k) / 128;
        EXPECT_EQ((u64_t(r.c) << r.k) % 256, 0u) << b.name << " row " << i;
        EXPECT_TRUE(n >= 4 && n % 4 == 0) << b.name << " row " << i;
        // From 24 words up, pointwise products run through the FFT, so 32 * n bits must be one of
        // the build's exact FFT lengths. Smaller points skip this check.
        if (n >= 24) {
          EXPECT_TRUE(b.exact_fft(32 * n, nullptr)) << b.name << " row " << i << ": n " << n;
        }
        // Each row must hold more bits than the one before it in the same table. The two tables
        // are checked separately.
        if (i > 0) {
          EXPECT_LT(capacity(table[i - 1]), capacity(r)) << b.name << " row " << i;
        }
      }
    }
  }
  // The named rows.
  const auto& e64 = hnt_build_64().extension;
  // Named rows are checked by k, c and capacity. k * 100 + c packs both into one number, so 1809
  // below is k 18, c 9 and 2205 is k 22, c 5.
  EXPECT_EQ(e64[0].k, 8u);
  EXPECT_EQ(e64[0].c, 2u);
  EXPECT_EQ(capacity(e64[0]), 8192u);
  EXPECT_EQ(e64[1].k, 9u);
  EXPECT_EQ(e64[1].c, 1u);
  EXPECT_EQ(capacity(e64[143]), 77301022720ull);
  EXPECT_EQ(e64[143].k * 100 + e64[143].c, 1809u);
  EXPECT_EQ(capacity(e64[187]), 8246270099456ull);
  EXPECT_EQ(e64[187].k * 100 + e64[187].c, 2115u);
  EXPECT_EQ(capacity(e64[188]), 10994982060032ull);
  EXPECT_EQ(e64[188].k * 100 + e64[188].c, 2205u);
  // The 64-bit extension table has no row with k 23, and its k 22 rows use only c 3 or 5.
  for (const HNT_LengthRow& r : e64) {
    EXPECT_NE(r.k, 23u);
    if (r.k == 22) {
      EXPECT_TRUE(r.c == 3 || r.c == 5);
    }
  }
  const auto& e32 = hnt_build_32().extension;
  EXPECT_EQ(e32[0].k * 100 + e32[0].c, 802u);
  EXPECT_EQ(e32[118].k * 100 + e32[118].c, 1606u);
  EXPECT_EQ(e32[205].k * 100 + e32[205].c, 2301u);
  // The last 32-bit extension row reaches the HNT bit limit exactly.
  EXPECT_EQ(capacity(e32[205]), HNT_LIMIT_BITS);
  EXPECT_EQ(capacity(hnt_build_64().primary[307]), 68711088128ull);
  EXPECT_EQ(capacity(hnt_build_32().primary[358]), 2817523712ull);
}

// The 32-bit program's exact FFT lengths, generated from its bit limits.
TEST(HntParameters, ExactLengthsOfThe32BitFft) {
  // The 32-bit table holds 385 exact lengths, from 448 bits up to 2^33 bits.
  const auto& x = hnt_build_32().fft_exact;
  ASSERT_EQ(x.size(), 385u);
  EXPECT_EQ(x.front().capacity, 448u);
  EXPECT_EQ(x.back().capacity, 8589934592ull);
  struct Case {
    u64_t bits;
    u32_t m, k, b;
  } cases[] = {{448, 1, 6, 7},  {1344, 1, 6, 21}, {1408, 1, 7, 11},         {2688, 3, 6, 14},
               {2240, 5, 6, 7}, {768, 1, 6, 12},  {8589934592ull, 1, 30, 8}};
  // Every case satisfies bits = m * 2^k * b, e.g. 2688 = 3 * 64 * 14 and 1408 = 1 * 128 * 11. The
  // shape found is packed as m * 1000 + k * 100 + b for one comparison.
  for (const Case& c : cases) {
    HNT_FftShape s{};
    ASSERT_TRUE(hnt_build_32().exact_fft(c.bits, &s)) << c.bits;
    EXPECT_EQ(s.m * 1000 + s.k * 100 + s.b, c.m * 1000 + c.k * 100 + c.b) << c.bits;
  }
  // 449 is not an exact length, and 2^33 + 1 lies past the last one.
  EXPECT_FALSE(hnt_build_32().exact_fft(449, nullptr));
  EXPECT_FALSE(hnt_build_32().exact_fft(8589934593ull, nullptr));
  // The 64-bit program's are its FFT's exact table.
  EXPECT_EQ(hnt_build_64().fft_exact.size(), (size_t)FFT_EXACT_TABLE_ROWS);
  // The 64-bit build rejects 1120 bits and accepts 1152.
  EXPECT_FALSE(hnt_build_64().exact_fft(1120, nullptr));
  EXPECT_TRUE(hnt_build_64().exact_fft(1152, nullptr));
}

// In these cases find returns the smallest row covering the bits. 0, 1 and 512 all get k 4, c 32
// (capacity 512), and 513 moves to k 4, c 64. One bit past a build's last primary row lands on an
// extension row: 18/8 to 18/9 in the 64-bit build, 15/21 to 16/6 in the 32-bit one.
TEST(HntParameters, RowSearchEdges) {
  struct Case {
    const HNT_Build* build;
    u64_t bits;
    u32_t k, c;
  } cases[] = {
      {&hnt_build_64(), 0, 4, 32},
      {&hnt_build_64(), 1, 4, 32},
      {&hnt_build_64(), 512, 4, 32},
      {&hnt_build_64(), 513, 4, 64},
      {&hnt_build_64(), 1536, 4, 64},
      {&hnt_build_64(), 68711088128ull, 18, 8},
      {&hnt_build_64(), 68711088129ull, 18, 9},
      {&hnt_build_64(), 10994982060032ull, 22, 5},
      {&hnt_build_32(), 1, 4, 32},
      {&hnt_build_32(), 2817523712ull, 15, 21},
      {&hnt_build_32(), 2817523713ull, 16, 6},
      {&hnt_build_32(), 8795824586752ull, 23, 1},
  };
  for (const Case& c : cases) {
    const HNT_Length r = HNT_Length::find(c.bits, *c.build);
    EXPECT_EQ(r.k, c.k) << c.build->name << " " << c.bits;
    EXPECT_EQ(r.c, c.c) << c.build->name << " " << c.bits;
    EXPECT_GE(r.capacity, c.bits);
  }
  // Without a build argument, one bit gives k 4, c 32, so n is (32 << 4) / 128 = 4, stride 5 is
  // one word more than n, and capacity is 512.
  const HNT_Length r = HNT_Length::find(1);
  EXPECT_EQ(r.n, 4u);
  EXPECT_EQ(r.stride, 5u);
  EXPECT_EQ(r.v, 1u);
  EXPECT_EQ(r.capacity, 512u);
  // Beyond the last row: code -4, printed and thrown.
  for (auto [build, bits] : {std::pair{&hnt_build_64(), 10994982060033ull}, {&hnt_build_32(), 8795824586753ull}}) {
    // The capture keeps the printed report out of the test output. Reaching ADD_FAILURE means find
    // returned instead of throwing.
    kzp_test::ScopedCapture capture;
    try {
      HNT_Length::find(bits, *build);
      ADD_FAILURE() << build->name;
    } catch (const kz_exception& e) {
      EXPECT_EQ(e.code, -4);
      EXPECT_STREQ(e.title, "Generic Exception");
    }
  }
}

// R for a point size n and a value a. The same n 8192 and a 19 give 4 in the 64-bit build and 5 in
// the 32-bit one.
TEST(HntParameters, ColumnLevels) {
  struct Case {
    const HNT_Build* build;
    u64_t n;
    u32_t a, R;
  } cases[] = {
      {&hnt_build_64(), 8192, 4, 2},     {&hnt_build_64(), 8192, 5, 2},  {&hnt_build_64(), 4, 5, 2},
      {&hnt_build_64(), 8192, 19, 4},    {&hnt_build_32(), 8192, 19, 5}, {&hnt_build_64(), 4096, 10, 5},
      {&hnt_build_64(), 1 << 20, 12, 2}, {&hnt_build_64(), 4, 30, 15},   {&hnt_build_64(), 1024, 16, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HNT_block_levels(c.n, c.a, *c.build), c.R) << c.build->name << " n " << c.n << " a " << c.a;
}

// Returns the bits of the largest point, 32 * n, over the rows walked. The one-bit case gives 32 *
// 4 = 128.
TEST(HntParameters, LargestPointOfTheRowsWalked) {
  // One bit walks primary row 0 (n 4) and extension row 0 (8/2: n 4).
  EXPECT_EQ(HNT_max_point_bits(1, hnt_build_64()), 128u);
  // The walk covers every row up to the one chosen, in both tables.
  u64_t largest = 0;
  // Largest point among primary rows 0 to 99. Extension rows walked as well may be larger, so the
  // check is EXPECT_GE rather than equality.
  for (u64_t i = 0; i < 100; i++) {
    const HNT_LengthRow& r = hnt_build_64().primary[i];
    largest = std::max<u64_t>(largest, 32 * ((u64_t(r.c) << r.k) / 128));
  }
  const u64_t bits = HNT_row_capacity(hnt_build_64().primary[99].k, hnt_build_64().primary[99].c);
  EXPECT_GE(HNT_max_point_bits(bits, hnt_build_64()), largest);
}

}  // namespace
