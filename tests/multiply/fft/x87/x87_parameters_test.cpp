// The x87 FFT's shapes, shape tables and their generators, the twiddle table
// and the packing of words into points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "multiply/fft/x87/x87_convert.h"
#include "multiply/fft/x87/x87_multiplier.h"
#include "multiply/fft/x87/x87_parameters.h"
#include "multiply/fft/x87/x87_twiddles.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace kzp;
using namespace kzp::x87;

// The code of the library exception a call raises; 1 when none.
template <typename F>
int raised_code(F f) {
  kzp_test::ScopedCapture capture;  // the exception prints itself before it is thrown
  try {
    f();
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.message, nullptr);
    EXPECT_EQ(e.action, ACTION_PRINT_THROW);
    EXPECT_STREQ(e.title, "Generic Exception");
    return e.code;
  }
  return 1;
}

struct Shape {
  u32_t m, k, b, t;
};
void expect_shape(const FFT_Parameters& p, Shape s) {
  EXPECT_EQ(p.m, s.m);
  EXPECT_EQ(p.k, s.k);
  EXPECT_EQ(p.bits_per_point, s.b);
  EXPECT_EQ(p.size_type, s.t);
  EXPECT_EQ(p.points, s.m << s.k);
  EXPECT_EQ(p.capacity, u64_t(s.m << s.k) * s.b);
}

TEST(X87Parameters, TablesFromTheBitLimits) {
  struct Case {
    const FFT_SizeRow* rows;
    int count;
    std::vector<FFT_SizeRow> first;
    FFT_SizeRow last;
  };
  const Case cases[] = {
      {FFT_SizeTable.data(),
       FFT_SIZE_TABLE_ROWS,
       {{1344, 24, 21}, {2688, 28, 21}, {3840, 30, 20}, {5120, 32, 20}, {6400, 33, 20}, {7680, 34, 20}, {9728, 36, 19}},
       {17179869184ull, 124, 8}},
      {FFT_ExactTable.data(), FFT_EXACT_TABLE_ROWS, {{448, 24, 7}}, {8589934592ull, 120, 8}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.count; i++) {
      const FFT_SizeRow& r = c.rows[i];
      const FFT_Parameters p(c.rows, i);
      EXPECT_EQ(p.capacity, r.capacity) << i;
      if (i > 0) {
        EXPECT_GT(r.capacity, c.rows[i - 1].capacity) << i;
      }
    }
    for (size_t i = 0; i < c.first.size(); i++) {
      EXPECT_EQ(c.rows[i].capacity, c.first[i].capacity) << i;
      EXPECT_EQ(c.rows[i].size_type, c.first[i].size_type) << i;
      EXPECT_EQ(c.rows[i].bits_per_point, c.first[i].bits_per_point) << i;
    }
    EXPECT_EQ(c.rows[c.count - 1].capacity, c.last.capacity);
    EXPECT_EQ(c.rows[c.count - 1].size_type, c.last.size_type);
  }
  // Along the covering table the points grow, so a table deep enough for a
  // length serves every shorter product, and one shape's memory is the most
  // any shorter product needs.
  for (int i = 1; i < FFT_SIZE_TABLE_ROWS; i++)
    EXPECT_GT(FFT_SizeTable[i].size_type, FFT_SizeTable[i - 1].size_type) << i;
  // The bits per point are not monotone: 5*2^12 points of 16 bits, then 3*2^13 of 17.
  int i = 0;
  while (FFT_SizeTable[i].capacity != 327680) i++;
  EXPECT_EQ(FFT_SizeTable[i].size_type, 57u);
  EXPECT_EQ(FFT_SizeTable[i + 1].capacity, 417792u);
  EXPECT_EQ(FFT_SizeTable[i + 1].bits_per_point, 17u);

  // Telling rows of the exact table.
  auto exact_row = [](u64_t capacity) {
    for (const FFT_SizeRow& r : FFT_ExactTable)
      if (r.capacity == capacity) return r;
    return FFT_SizeRow{0, 0, 0};
  };
  const FFT_SizeRow telling[] = {{1344, 24, 21}, {1408, 28, 11}, {2688, 30, 14}, {2240, 33, 7}};
  for (const FFT_SizeRow& want : telling) {
    const FFT_SizeRow got = exact_row(want.capacity);
    EXPECT_EQ(got.size_type, want.size_type) << want.capacity;
    EXPECT_EQ(got.bits_per_point, want.bits_per_point) << want.capacity;
  }
  // The first rows of 128 and 320 points.
  for (const FFT_SizeRow& r : FFT_ExactTable) {
    if (r.capacity < 1408) {
      EXPECT_EQ(r.size_type, 24u) << r.capacity;
    }
    if (r.capacity < 2240) {
      EXPECT_NE(r.size_type, 33u) << r.capacity;
    }
  }
}

TEST(X87Parameters, CoveringAndExactLookups) {
  struct Case {
    u64_t n;
    bool exact;
    Shape want;  // m = 0: the lookup raises code
    int code;
  };
  const Case cases[] = {
      {0, false, {1, 6, 21, 24}, 0},
      {1, false, {1, 6, 21, 24}, 0},
      {1344, false, {1, 6, 21, 24}, 0},
      {1345, false, {1, 7, 21, 28}, 0},
      {2689, false, {3, 6, 20, 30}, 0},
      {14680064, false, {1, 20, 14, 80}, 0},
      {17179869184ull, false, {1, 31, 8, 124}, 0},
      {17179869185ull, false, {0, 0, 0, 0}, -4},
      {~u64_t(0), false, {0, 0, 0, 0}, -4},
      {448, true, {1, 6, 7, 24}, 0},
      {449, true, {0, 0, 0, 0}, -3},
      {447, true, {0, 0, 0, 0}, -3},
      {0, true, {0, 0, 0, 0}, -3},
      {2688, true, {3, 6, 14, 30}, 0},
      {8589934592ull, true, {1, 30, 8, 120}, 0},
      // Past the exact table the code is -3 as well: no length there is exact.
      {8589934593ull, true, {0, 0, 0, 0}, -3},
      {17179869184ull, true, {0, 0, 0, 0}, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << (c.exact ? " exact" : " covering"));
    FFT_Parameters p;
    auto lookup = [&] { p = c.exact ? FFT_Parameters(c.n) : FFT_Parameters::for_size(c.n); };
    if (c.want.m == 0) {
      EXPECT_EQ(raised_code(lookup), c.code);
    } else {
      EXPECT_EQ(raised_code(lookup), 1);
      expect_shape(p, c.want);
    }
  }
  EXPECT_EQ(FFT_max_exact_size_type(0), 24u);
  EXPECT_EQ(FFT_max_exact_size_type(100), 24u);
  EXPECT_EQ(FFT_max_exact_size_type(2240), 33u);
  EXPECT_EQ(FFT_max_exact_size_type(~u64_t(0)), 120u);
}

TEST(X87Parameters, SizeTypesAndByteCounts) {
  // Decoding: P = (4 + t mod 4) * 2^(t/4 - 2); radix 7 decodes as well.
  expect_shape(FFT_Parameters(24, 21), {1, 6, 21, 24});
  expect_shape(FFT_Parameters(30, 20), {3, 6, 20, 30});
  expect_shape(FFT_Parameters(33, 20), {5, 6, 20, 33});
  expect_shape(FFT_Parameters(35, 9), {7, 6, 9, 35});
  EXPECT_EQ(FFT_bit_limit(24), 21u);
  EXPECT_EQ(FFT_bit_limit(33), 20u);
  EXPECT_EQ(FFT_max_capacity(33), 6400u);
  // The largest shapes count their bytes in 64 bits: 2^31 points are 16 GiB
  // of buffer, not 0, and a memory figure that passes the address space
  // saturates rather than wrapping to something small.
  EXPECT_EQ(FFT_transform_bytes(124), u64_t(1) << 34);
  EXPECT_EQ(FFT_transform_bytes(4 * 29 + 6), 24 * (u64_t(1) << 29));
  const FFT_Multiplier32 m32;
  const FFT_Multiplier64 m64;
  EXPECT_EQ(m32.get_memory(42, 1), 1280u);
  EXPECT_EQ(m32.get_memory(43, 1), 2560u);
  EXPECT_EQ(m64.get_memory(42, 1), 2560u);
  EXPECT_EQ(m64.get_memory(43, 1), 3840u);
  const upL_t largest = upL_t(FFT_MAX_BITS / 64);
  if (sizeof(upL_t) == 4) {
    EXPECT_EQ(m64.get_memory(largest, 1), ~upL_t(0));
  } else {
    EXPECT_EQ(u64_t(m64.get_memory(largest, 1)), 20 * (u64_t(1) << 31));
  }
  EXPECT_EQ(raised_code([&] { m64.get_memory(largest + 1, 1); }), -4);
}

// The rows a generator prints, read back from its source text.
std::vector<FFT_SizeRow> printed_rows(void (*generate)()) {
  kzp_test::ScopedCapture capture;
  generate();
  std::istringstream text(capture.sink.text);
  std::string line;
  std::vector<FFT_SizeRow> rows;
  bool inside = false;
  while (std::getline(text, line)) {
    if (line == "{") {
      inside = true;
    } else if (line == "};") {
      inside = false;
    } else if (inside) {
      char* rest = nullptr;
      const unsigned long long capacity = std::strtoull(line.c_str(), &rest, 10);
      if (std::string(rest).rfind("ull", 0) == 0) rest += 3;
      unsigned t = 0, b = 0;
      EXPECT_EQ(std::sscanf(rest, ", %u, %u,", &t, &b), 2) << line;
      rows.push_back({capacity, t, b});
      // 20 columns, or 17 and "ull" past 32 bits; then ", " after each field.
      EXPECT_EQ(line.size(), 20u + 2 + 7 + 2 + 7 + 2) << line;
      EXPECT_EQ(line.substr(17, 3) == "ull", capacity >= (1ull << 32)) << line;
    }
  }
  EXPECT_NE(capture.sink.text.find("Table Size"), std::string::npos);
  return rows;
}

TEST(X87Parameters, GeneratorsReproduceTheTables) {
  const std::vector<FFT_SizeRow> size = printed_rows(FFT_build_size_table);
  const std::vector<FFT_SizeRow> exact = printed_rows([] { FFT_build_exact_table(7); });
  ASSERT_EQ(size.size(), size_t(FFT_SIZE_TABLE_ROWS));
  ASSERT_EQ(exact.size(), size_t(FFT_EXACT_TABLE_ROWS));
  for (int i = 0; i < FFT_SIZE_TABLE_ROWS; i++) {
    EXPECT_EQ(size[i].capacity, FFT_SizeTable[i].capacity) << i;
    EXPECT_EQ(size[i].size_type, FFT_SizeTable[i].size_type) << i;
    EXPECT_EQ(size[i].bits_per_point, FFT_SizeTable[i].bits_per_point) << i;
  }
  for (int i = 0; i < FFT_EXACT_TABLE_ROWS; i++) {
    EXPECT_EQ(exact[i].capacity, FFT_ExactTable[i].capacity) << i;
    EXPECT_EQ(exact[i].size_type, FFT_ExactTable[i].size_type) << i;
    EXPECT_EQ(exact[i].bits_per_point, FFT_ExactTable[i].bits_per_point) << i;
  }
  // A wider floor leaves out the narrow rows.
  const std::vector<FFT_SizeRow> wide = printed_rows([] { FFT_build_exact_table(12); });
  EXPECT_LT(wide.size(), exact.size());
  for (const FFT_SizeRow& r : wide) EXPECT_GE(r.bits_per_point, 12u);
}

//  Twiddle table

TEST(X87Twiddles, DepthsAndSizes) {
  FFT_LookupTable t;
  EXPECT_EQ(t.get_memory(), 0u);
  EXPECT_EQ(t.d1 + t.d3 + t.d5 + t.d7, 16u);
  if (sizeof(void*) == 4) {
    EXPECT_EQ(FFT_LookupTable::HEADER_BYTES, 576u);
  }
  EXPECT_GE(FFT_LookupTable::HEADER_BYTES, 4 * sizeof(FFT_TwiddlePart));
  // An unconfigured table builds nothing.
  char memory[8];
  EXPECT_EQ(t.build_at(memory), memory);

  t.configure(1);
  EXPECT_EQ(t.d1, 7u);
  EXPECT_EQ(t.d3, 5u);
  EXPECT_EQ(t.d5, 4u);
  EXPECT_EQ(t.d7, 4u);
  EXPECT_EQ(t.size1, 1024u);
  EXPECT_EQ(t.size3, 768u);
  EXPECT_EQ(t.size5, 640u);
  EXPECT_EQ(t.size7, 896u);
  EXPECT_EQ(t.data_bytes, 2432u);
  EXPECT_EQ(t.get_memory(), 2432u + FFT_LookupTable::HEADER_BYTES);

  t.configure(14680064);
  EXPECT_EQ(t.d1, 21u);
  EXPECT_EQ(t.d3, 19u);
  EXPECT_EQ(t.d5, 18u);
  EXPECT_EQ(t.d7, 18u);
  EXPECT_EQ(t.data_bytes, (u64_t(8) << 21) + (u64_t(24) << 19) + (u64_t(40) << 18));
  // A smaller size keeps the depths.
  t.configure(1);
  EXPECT_EQ(t.configured, 1u);
  EXPECT_EQ(t.d1, 21u);
  EXPECT_EQ(raised_code([&] { t.configure(FFT_MAX_BITS + 1); }), -4);
  EXPECT_EQ(t.configured, 1u);

  // The deepest parts count their bytes in 64 bits.
  FFT_LookupTable deep;
  deep.reserve_radix(5, 32);
  EXPECT_EQ(deep.configured, 1u);
  EXPECT_EQ(deep.d1, 32u);
  EXPECT_EQ(deep.size5, u64_t(40) << 32);
  EXPECT_EQ(deep.data_bytes, (u64_t(8) << 32) + (u64_t(24) << 4) + (u64_t(40) << 32));
  deep.raise_depth(3, 6);
  EXPECT_EQ(deep.d3, 6u);
  EXPECT_EQ(deep.size3, u64_t(24) << 4);  // not resized yet
}

TEST(X87Twiddles, BuiltLevelsAndConstants) {
  FFT_LookupTable t;
  t.configure(1);
  t.reserve_radix(5, 6);
  std::vector<u64_t> memory(t.get_memory() / 8 + 1, 0x5555555555555555ull);
  char* at = reinterpret_cast<char*>(memory.data());
  EXPECT_EQ(t.build_at(at), at + t.get_memory());
  const FFT_TwiddleSet& set = *reinterpret_cast<const FFT_TwiddleSet*>(at);
  const u32_t radix[] = {1, 3, 5};
  const u32_t depth[] = {7, 5, 6};
  for (int i = 0; i < 3; i++) {
    const FFT_TwiddlePart& part = set.parts[i];
    const u32_t r = radix[i];
    ASSERT_EQ(part.depth, depth[i]);
    EXPECT_EQ(&set.part(r), &part);
    EXPECT_EQ(part.levels[0], nullptr);
    EXPECT_EQ(part.levels[1], nullptr);
    for (u32_t L = 2; L <= part.depth; L++) {
      // Level L lies at byte 16r*2^(L-2) of the part, directly below L + 1.
      ASSERT_EQ(part.levels[L], part.base + 2 * (u64_t(r) << (L - 2))) << r << " " << L;
      for (u32_t j = 0; j < (r << (L - 2)); j++) {
        const double theta = 2 * M_PI * j / double(r << L);
        EXPECT_NEAR(part.levels[L][2 * j], std::cos(theta), 1e-15);
        EXPECT_NEAR(part.levels[L][2 * j + 1], std::sin(theta), 1e-15);
        // Lower levels copy every other entry of the level above, bit for bit.
        if (L < part.depth) {
          EXPECT_EQ(part.levels[L][2 * j], part.levels[L + 1][4 * j]);
          EXPECT_EQ(part.levels[L][2 * j + 1], part.levels[L + 1][4 * j + 1]);
        }
      }
    }
    EXPECT_EQ(part.base[0], 0.0);
  }
  EXPECT_EQ(reinterpret_cast<const char*>(set.parts[0].base), at + FFT_LookupTable::HEADER_BYTES);
  EXPECT_EQ(reinterpret_cast<const char*>(set.parts[1].base), at + FFT_LookupTable::HEADER_BYTES + t.size1);
  // The butterfly constants are the computed level-2 values: sin 30 of the
  // rounded angle is 0.49999999999999994, not 1/2.
  EXPECT_EQ(set.parts[1].base[1], 0.49999999999999994);
  EXPECT_EQ(set.parts[1].base[2], set.parts[1].levels[2][2]);
  EXPECT_NEAR(set.parts[1].base[2], std::sqrt(3.0) / 2, 3e-16);
  const double* c5 = set.parts[2].base;
  EXPECT_NEAR(c5[1], std::cos(2 * M_PI / 5), 3e-16);
  EXPECT_NEAR(c5[2], std::sin(2 * M_PI / 5), 3e-16);
  EXPECT_NEAR(c5[3], std::cos(4 * M_PI / 5), 3e-16);
  EXPECT_NEAR(c5[4], std::sin(4 * M_PI / 5), 3e-16);
  EXPECT_EQ(c5[5], 0.0);
  EXPECT_EQ(set.parts[0].base[1], 0.0);

  // A part of depth 2 (and one asked for less) has only level 2.
  std::vector<double> tiny(8, 7.0);
  FFT_TwiddlePart record;
  FFT_LookupTable::build_twiddles(record, tiny.data(), 1, 0);
  EXPECT_EQ(record.depth, 2u);
  EXPECT_EQ(record.levels[2], tiny.data() + 2);
  EXPECT_EQ(tiny[2], 1.0);
  EXPECT_EQ(tiny[3], 0.0);
  EXPECT_EQ(tiny[4], 7.0);
  // A null set builds nothing.
  t.build(nullptr, memory.data());
}

TEST(X87Twiddles, TableOfOneTransform) {
  for (u32_t t : {24u, 30u, 33u, 4u * 12 + 9}) {
    const FFT_Parameters p(t, 10);
    OwnedBuffer block = p.make_table();
    const FFT_TwiddleSet& set = *FFT_table_of(block);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % 64, 0u);
    EXPECT_GE(set.parts[0].depth, p.k + 1) << t;
    EXPECT_GE(set.part(p.m).depth, p.k + 1) << t;
  }
}

//  Packing

// The plain bit-stream split: field j is bits j*b .. j*b + b - 1.
std::vector<u32_t> split(const std::vector<u32_t>& words, upL_t count, u32_t b) {
  std::vector<u32_t> points(count, 0);
  for (upL_t bit = 0; bit < 32 * words.size(); bit++)
    if ((words[bit / 32] >> (bit % 32)) & 1) points[bit / b] |= u32_t(1) << (bit % b);
  return points;
}

TEST(X87Packing, FieldsOfTheBitStream) {
  const std::vector<u32_t> bytes = {0x04030201, 0x08070605};
  std::vector<u32_t> points(8, 99);
  f64v0_unpack(bytes.data(), points.data(), 8, 2, 8);
  EXPECT_EQ(points, (std::vector<u32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  f64v0_unpack(bytes.data(), points.data(), 8, 2, 16);
  EXPECT_EQ(points, (std::vector<u32_t>{0x0201, 0x0403, 0x0605, 0x0807, 0, 0, 0, 0}));
  f64v0_unpack(bytes.data(), points.data(), 8, 0, 11);
  EXPECT_EQ(points, std::vector<u32_t>(8, 0));

  std::mt19937_64 rng(5);
  for (u32_t b = 7; b <= 21; b++) {
    for (upL_t n : {1u, 6u, 7u, 13u, 42u}) {
      std::vector<u32_t> words(n);
      for (u32_t& w : words) w = u32_t(rng());
      if (n == 7) words[6] = 0xffffffffu;  // a full top field
      const upL_t fields = (32 * n + b - 1) / b;
      const upL_t count = fields + 5;
      std::vector<u32_t> points(count + 1, 0xdeadbeefu);
      f64v0_unpack(words.data(), points.data(), count, n, b);
      EXPECT_EQ(std::vector<u32_t>(points.begin(), points.begin() + count), split(words, count, b))
          << "b " << b << " n " << n;
      EXPECT_EQ(points[count], 0xdeadbeefu);
      std::vector<u32_t> back(n + 1, 0xdeadbeefu);
      f64v0_pack(back.data(), points.data(), n, b);
      back.pop_back();
      EXPECT_EQ(back, words) << "b " << b << " n " << n;
    }
  }
  // 42 words of 21-bit fields fill 64 points exactly; 7 words of 10-bit
  // fields end with the top 4 bits of word 6 in point 22.
  std::vector<u32_t> ones(42, 0xffffffffu), full(64);
  f64v0_unpack(ones.data(), full.data(), 64, 42, 21);
  for (u32_t p : full) EXPECT_EQ(p, (1u << 21) - 1);
  f64v0_unpack(ones.data(), full.data(), 23, 7, 10);
  EXPECT_EQ(full[21], 1023u);
  EXPECT_EQ(full[22], 15u);
}

}  // namespace
