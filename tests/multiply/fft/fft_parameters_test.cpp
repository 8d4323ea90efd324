// FFT shapes, shape tables and the twiddle table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "multiply/fft/fft_parameters.h"
#include "multiply/fft/fft_twiddles.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"

namespace {

using kzp::FFT_LookupTable;
using kzp::FFT_Parameters;
using kzp::u32_t;
using kzp::u64_t;

// The code of the library exception a call raises; 1 when none.
template <typename F>
int raised_code(F f) {
  kzp_test::ScopedCapture capture;  // the exception prints itself before it is thrown
  try {
    f();
  } catch (const kzp::kz_exception& e) {
    // Each library exception here must carry no message and the print-then-throw action. A return
    // of 1 means f came back normally, which is distinct from the negative codes the tests expect.
    EXPECT_EQ(e.message, nullptr);
    EXPECT_EQ(e.action, kzp::ACTION_PRINT_THROW);
    return e.code;
  }
  return 1;
}

struct Shape {
  int m, k, b;
};
// The points must equal m << k and the capacity points × b. For example, {5, 13, 16} gives 40960
// points and 655360 bits.
void expect_shape(const FFT_Parameters& p, Shape s) {
  EXPECT_EQ(p.m, s.m);
  EXPECT_EQ(p.k, s.k);
  EXPECT_EQ(p.b, s.b);
  EXPECT_EQ(p.points, u64_t(s.m) << s.k);
  EXPECT_EQ(p.capacity, (u64_t(s.m) << s.k) * u64_t(s.b));
}

// Each row must hold its own product, keep a zero field at 0, and ascend strictly in capacity. The
// first size row is 128 × 16 = 2048 bits, and the exact table ends at 2^22 × 12 = 50331648.
TEST(FftParameters, TablesAscendAndHoldTheirCapacities) {
  auto check = [](const kzp::FFT_TableRow* rows, int count) {
    for (int i = 0; i < count; i++) {
      EXPECT_EQ(u64_t(rows[i].capacity), (u64_t(rows[i].m) << rows[i].k) * u64_t(rows[i].b)) << i;
      EXPECT_EQ(rows[i].zero, 0);
      if (i > 0) {
        EXPECT_GT(rows[i].capacity, rows[i - 1].capacity) << i;
      }
    }
  };
  check(kzp::FFT_SizeTable, kzp::FFT_SIZE_TABLE_ROWS);
  check(kzp::FFT_ExactTable.data(), kzp::FFT_EXACT_TABLE_ROWS);
  EXPECT_EQ(kzp::FFT_SizeTable[0].capacity, 2048u);
  EXPECT_EQ(kzp::FFT_SizeTable[kzp::FFT_SIZE_TABLE_ROWS - 1].capacity, kzp::FFT_MAX_BITS);
  EXPECT_EQ(kzp::FFT_ExactTable[0].capacity, 1152u);
  EXPECT_EQ(kzp::FFT_ExactTable[kzp::FFT_EXACT_TABLE_ROWS - 1].capacity, 50331648u);
}

// The widest point the exact table allows for n points.
u64_t widest(u64_t n) {
  // Widths shrink as the point count grows. For example, 384 points allow 19, and anything beyond
  // 1572864 points allows 12.
  const struct {
    u64_t up_to, bits;
  } limits[] = {{128, 20}, {1024, 19}, {2048, 18}, {12288, 17}, {32768, 16}, {131072, 15}, {524288, 14}, {1572864, 13}};
  for (const auto& l : limits) {
    if (n <= l.up_to) return l.bits;
  }
  return 12;
}

// Every capacity of the exact table, against a search of all shorter shapes.
TEST(FftParameters, ExactTableKeepsTheShortestTransformOfEachCapacity) {
  for (const auto& row : kzp::FFT_ExactTable) {
    const u64_t cap = row.capacity;
    for (int k = 7; k <= 22; k++) {
      for (int m : {1, 3, 5}) {
        const u64_t n = u64_t(m) << k;
        // Only lengths shorter than the row's own transform that divide its capacity are
        // candidates. For example, 6144 bits would need a width of 48 on 128 points and 24 on 256
        // points, above 20 and 19, so the shape is 384 points of 16.
        if (n >= (u64_t(row.m) << row.k) || cap % n != 0) continue;
        // A shorter transform of this capacity would need a width above its limit.
        EXPECT_GT(cap / n, widest(n)) << "capacity " << cap << " with " << n << " points";
      }
    }
    // The row's own width must also be within its limit.
    EXPECT_LE(u64_t(row.b), widest(u64_t(row.m) << row.k));
  }
  // Every candidate capacity is in the table.
  u64_t candidates = 0;
  for (int k = 7; k <= 22; k++) {
    for (int m : {1, 3, 5}) {
      const u64_t n = u64_t(m) << k;
      // Lengths above 2^22 points have no exact rows to find.
      if (n > (u64_t(1) << 22)) continue;
      // Widths run from 9 up to the limit. The capacity n × b only has to appear in some row,
      // which may hold a shorter shape.
      for (u64_t b = 9; b <= widest(n); b++) {
        bool found = false;
        for (const auto& row : kzp::FFT_ExactTable) found = found || row.capacity == n * b;
        EXPECT_TRUE(found) << n << " points of " << b;
        candidates++;
      }
    }
  }
  EXPECT_GT(candidates, 261u);
  // 2304 bits is 128 points of 18; 6144 bits is 384 points of 16.
  expect_shape(FFT_Parameters(u64_t(2304)), {1, 7, 18});
  expect_shape(FFT_Parameters(u64_t(6144)), {3, 7, 16});
}

TEST(FftParameters, ForSize) {
  const struct {
    u64_t bits;
    Shape shape;
  } cases[] = {
      {0, {1, 7, 16}},          {1, {1, 7, 16}},        {2048, {1, 7, 16}},
      {2049, {1, 7, 20}},       {655360, {5, 13, 16}},  {24320, {5, 8, 19}},
      {100663296, {1, 23, 12}}, {1048576, {1, 16, 16}}, {1048577, {5, 14, 14}},
  };
  // Sizes round up to the next row. 0 and 1 take row 0. 2049 takes 128 points of 20 rather than a
  // longer transform. 1048577 takes 81920 points of 14, which is 1146880 bits.
  for (const auto& c : cases) expect_shape(FFT_Parameters::for_size(c.bits), c.shape);
  // 100663297 bits is one past the last row, 2^23 × 12.
  EXPECT_EQ(raised_code([] { FFT_Parameters::for_size(100663297); }), -4);
}

TEST(FftParameters, ExactLengths) {
  const struct {
    u64_t bits;
    Shape shape;
  } cases[] = {
      {1152, {1, 7, 9}},
      {1280, {1, 7, 10}},
      {655360, {1, 16, 10}},
      {50331648, {1, 22, 12}},
  };
  for (const auto& c : cases) expect_shape(FFT_Parameters(c.bits), c.shape);
  // The constructor from a bit count accepts only exact capacities. 24320 fits no exact row: 1280
  // points would need 19 against a limit of 18, and 2560 points would need 9.5.
  for (u64_t bits : {u64_t(0), u64_t(1151), u64_t(1153), u64_t(24320)}) {
    EXPECT_EQ(raised_code([&] { FFT_Parameters p(bits); }), -3) << bits;
  }
  // This is one bit past the largest exact capacity, so the code is -4 rather than -3.
  EXPECT_EQ(raised_code([] { FFT_Parameters p(u64_t(50331649)); }), -4);
  // Every capacity of the table answers its own row.
  for (int i = 0; i < kzp::FFT_EXACT_TABLE_ROWS; i++) {
    const auto& row = kzp::FFT_ExactTable[i];
    expect_shape(FFT_Parameters(u64_t(row.capacity)), {row.m, row.k, row.b});
  }
}

TEST(FftParameters, LengthClass) {
  EXPECT_EQ(FFT_Parameters::length_class(1, 7), 28);
  EXPECT_EQ(FFT_Parameters::length_class(3, 7), 34);
  EXPECT_EQ(FFT_Parameters::length_class(5, 7), 37);
  EXPECT_EQ(FFT_Parameters::length_class(7, 7), 39);
  // An odd factor of 9 gives class 0, while 1, 3, 5 and 7 each have a nonzero class.
  EXPECT_EQ(FFT_Parameters::length_class(9, 7), 0);
}

TEST(FftLookupTable, DepthsAndSizes) {
  const struct {
    u64_t bits;
    u32_t D[4], E[4];
    u64_t data_bytes;
  } cases[] = {
      {1, {7, 4, 4, 4}, {4, 4, 4, 4}, 10112},
      {0, {7, 4, 4, 4}, {4, 4, 4, 4}, 10112},
      {1048576, {16, 14, 13, 4}, {12, 10, 9, 4}, 2682368},
      {100663296, {23, 21, 20, 4}, {19, 17, 16, 4}, 342887936},
  };
  for (const auto& c : cases) {
    FFT_LookupTable t(c.bits);
    // A request of 0 bits is configured as 1 and gets the same depths and sizes as 1 bit.
    EXPECT_EQ(t.configured, c.bits == 0 ? 1 : c.bits);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(t.D[i], c.D[i]) << c.bits << " radix index " << i;
      EXPECT_EQ(t.E[i], c.E[i]) << c.bits << " radix index " << i;
    }
    EXPECT_EQ(t.data_bytes, c.data_bytes) << c.bits;
    // The memory is the data plus a 4224-byte header.
    EXPECT_EQ(t.get_memory(), c.data_bytes + 4224) << c.bits;
  }
  FFT_LookupTable fresh;
  // A default-constructed table holds nothing.
  EXPECT_EQ(fresh.get_memory(), 0u);
  EXPECT_EQ(raised_code([] { FFT_LookupTable t(100663297); }), -4);
  // Configuring again starts from the minimum depths.
  FFT_LookupTable t(100663296);
  // configure sets the depths afresh, so it can shrink them, unlike reserve_table.
  t.configure(1);
  EXPECT_EQ(t.D[0], 7u);
  EXPECT_EQ(t.D[1], 4u);
}

TEST(FftLookupTable, WideningAndCover) {
  FFT_LookupTable t;
  // Widening radix index 2 to depth 9 also raises E[2] and E[0] to 5, while the configured size
  // stays 1.
  t.widen(5, 9);
  EXPECT_EQ(t.configured, 1u);
  EXPECT_EQ(t.D[2], 9u);
  EXPECT_EQ(t.E[2], 5u);
  EXPECT_EQ(t.E[0], 5u);
  // covers is true only up to the depth recorded for that radix. Radix 3 was never widened, so (3,
  // 9) fails.
  EXPECT_TRUE(t.covers(5, 9));
  EXPECT_FALSE(t.covers(5, 10));
  EXPECT_FALSE(t.covers(3, 9));
  EXPECT_FALSE(t.covers(2, 7));
  EXPECT_TRUE(t.covers(1, 4));

  FFT_LookupTable exact;
  // The largest exact row, 2^22 points, sets D[0] to 22 without touching the configured size.
  exact.widen_exact(50331648);
  EXPECT_EQ(exact.configured, 1u);
  EXPECT_EQ(exact.D[0], 22u);
  EXPECT_EQ(exact.D[1], 20u);
  EXPECT_EQ(exact.D[2], 19u);
  EXPECT_EQ(raised_code([] {
              FFT_LookupTable x;
              x.widen_exact(50331649);
            }),
            -4);
}

// Reads a built table through its header.
struct Built {
  FFT_LookupTable table;
  std::vector<double> memory;
  const kzp::FFT_TableHeader* header;
  // An extra 8 doubles of slack back the check that build_at returns exactly base + get_memory().
  // The double vector also keeps the base 8-byte aligned.
  explicit Built(const FFT_LookupTable& t) : table(t), memory(t.get_memory() / 8 + 8, 0.0) {
    char* base = (char*)memory.data();
    EXPECT_EQ(t.build_at(base), base + t.get_memory());
    header = (const kzp::FFT_TableHeader*)base;
  }
};

void expect_root(const double* entry, double angle, const char* what) {
  EXPECT_NEAR(entry[0], std::cos(angle), 1e-15) << what << " angle " << angle;
  EXPECT_NEAR(entry[1], std::sin(angle), 1e-15) << what << " angle " << angle;
}

TEST(FftLookupTable, BuiltParts) {
  const double pi = 3.14159265358979323846;
  FFT_LookupTable t(1);
  Built built(t);
  const auto* h = built.header;
  // Bit-reversed part of depth 4: the first quadrant of the 32nd roots.
  const double angles[8] = {0, pi / 4, pi / 8, 3 * pi / 8, pi / 16, 5 * pi / 16, 3 * pi / 16, 7 * pi / 16};
  for (int i = 0; i < 8; i++) expect_root(h->bit_reversed + 2 * i, angles[i], "bit-reversed");
  const u64_t sqrt_half = 0x3fe6a09e667f3bcd;
  // The π/4 entry must match the constant bit for bit, not just within 1e-15.
  EXPECT_EQ(std::memcmp(&h->bit_reversed[2], &sqrt_half, 8), 0);
  // Quarter part of radix 3, depth 4: three zero entries, then levels 2 to 5.
  const double* q3 = h->quarter[1];
  for (int i = 0; i < 6; i++) EXPECT_EQ(q3[i], 0.0);
  // Levels 2 to 5 hold 3, 6, 12 and 24 roots, filling entries 3 to 47 after the zeros.
  for (int L = 2, at = 3; L <= 5; L++) {
    for (int j = 0; j < (3 << (L - 2)); j++, at++) expect_root(q3 + 2 * at, 2 * pi * j / (3 << L), "quarter 3");
  }
  // Parts follow each other from the end of the header.
  EXPECT_EQ((const char*)h->bit_reversed, (const char*)h + 4224);
  // Each part starts part_bytes after the one before it.
  EXPECT_EQ((const char*)h->quarter[0], (const char*)h->bit_reversed + t.part_bytes[0]);
  // Quartet of radix 1, depth 7: levels 6 to 8, four cosines then four sines of
  // mu*(j+t)*2*pi/2^L for mu = 1, 9, 5, 13.
  const auto& d = h->quartet[0];
  EXPECT_EQ(d.r, 1u);
  EXPECT_EQ(d.depth, 7u);
  for (int L = 0; L < 64; L++) {
    const bool built_level = L >= 6 && L <= 8;
    EXPECT_EQ(d.levels[L] != nullptr, built_level) << L;
    if (L >= 1 && L <= 8) {
      // Scales are 1/2^(L−1) for levels 1 to 8 and zero elsewhere. For example, scale[8] is 1/128.
      EXPECT_EQ(d.scale[L], 1.0 / double(1 << (L - 1))) << L;
    } else {
      EXPECT_EQ(d.scale[L], 0.0) << L;
    }
  }
  const int mu[4] = {1, 9, 5, 13};
  for (int L = 6; L <= 8; L++) {
    // Level L starts 4 << L bytes into the part. Each group of four roots takes 32 doubles, 8 per
    // multiplier. For example, j = 5, q = 2 reads its cosine at level + 49 and its sine at level +
    // 53.
    EXPECT_EQ((const char*)d.levels[L], (const char*)d.part + (4 << L));
    for (int j = 0; j < (1 << (L - 4)); j++) {
      for (int q = 0; q < 4; q++) {
        const double* group = d.levels[L] + (j / 4) * 32 + q * 8;
        const double angle = 2 * pi * mu[q] * j / (1 << L);
        EXPECT_NEAR(group[j % 4], std::cos(angle), 1e-15);
        EXPECT_NEAR(group[4 + j % 4], std::sin(angle), 1e-15);
      }
    }
  }
  // The radix-7 quartet stays at depth 4: no levels, scales up to 5 only.
  EXPECT_EQ(h->quartet[3].levels[6], nullptr);
  // 112 is 7 × 2^4, the radix-1 scale at level 5 divided by 7.
  EXPECT_EQ(h->quartet[3].scale[5], 1.0 / 112);
  EXPECT_EQ(h->quartet[3].scale[6], 0.0);
  // Two tables of the same length hold the same roots.
  Built again(FFT_LookupTable(1));
  // Only the data after the header is compared, because the header holds pointers into each
  // table's own memory.
  const u64_t header = 4224 / 8;
  EXPECT_EQ(std::memcmp(built.memory.data() + header, again.memory.data() + header, t.data_bytes), 0);
}

TEST(FftLookupTable, StandAloneParts) {
  const auto br = kzp::FFT_BitReversedPart(5);
  FFT_LookupTable t;
  t.widen(1, 9);  // bit-reversed depth 5
  Built built(t);
  // 16 << 4 is 256 bytes, the 16 complex roots of depth 5 that a table widened to depth 9 for
  // radix 1 also holds.
  EXPECT_EQ(std::memcmp(br.get(), built.header->bit_reversed, 16 << 4), 0);
  const auto q5 = kzp::FFT_QuarterPart(5, 3);
  const double* q = (const double*)q5.get();
  expect_root(q + 2 * 5, 0.0, "quarter 5");
  // Entry 39 is compared with 2π·19/80, the angle of root j = 19 in eightieths.
  expect_root(q + 2 * 39, 2 * 3.14159265358979323846 * 19 / 80, "quarter 5");
}

TEST(FftLookupTable, MadeForOneShape) {
  const auto block = FFT_Parameters(5, 9, 16).make_table();
  const auto* h = (const kzp::FFT_TableHeader*)block.get();
  // The radix-5 levels reach k + 1 = 10 and no further.
  EXPECT_NE(h->quartet[2].levels[10], nullptr);
  EXPECT_EQ(h->quartet[2].levels[11], nullptr);
  // The radix-1 level 8 (k + 1 for 128 points) is built as well.
  EXPECT_NE(h->quartet[0].levels[8], nullptr);  // row 0 of the size table
}

}  // namespace
