// The x87 FFT's transform object and multipliers: squares, products and windows
// through the Multiplier interface with tables built from a set, the
// whole-operand forms, and the refusals of shapes that would answer the wrong
// modulus.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/fft/x87/x87_multiplier.h"
#include "multiply/lookup_tables.h"
#include "tests/multiply/fft/x87/x87_test_util.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace x87test;

// The x87 FFT's own table, built as the framework builds a set: the slot holds
// this FFT's table whatever the program's own FFT is.
struct BuiltTables {
  LookupTableEntry entry;
  explicit BuiltTables(u64_t bits) {
    LookupTableSet set;
    FFT_Multiplier32().reserve_table(set, bits);
    LookupTableBuffer::allocate_and_build(entry, set);
  }
};

TEST(X87Multiplier, TransformsAndTables) {
  const FFT_Multiplier64 m;
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  EXPECT_EQ(m.make_transform(nullptr, 32, 1), nullptr);
  // 2048 bits: 128 points of 16 bits would do, but the covering table's first
  // shape of at least 2048 bits is the one chosen.
  auto* t = static_cast<FFT_Transform*>(m.make_transform(storage, 32, 1));
  EXPECT_GE(t->capacity, 2048u);
  EXPECT_EQ(t->length_bits, 2048u);
  EXPECT_EQ(t->table, nullptr);
  EXPECT_EQ(t->buffer_bytes, 8 * u64_t(t->params.points));
  EXPECT_EQ(t->scratch_bytes, 4 * u64_t(t->params.points));
  EXPECT_STREQ(t->get_name(), "FFT");

  const BuiltTables built(4096);
  MulContext ctx;
  ctx.tables = &built.entry.tables;
  t = static_cast<FFT_Transform*>(m.make_transform(ctx, storage, 33));
  EXPECT_EQ(static_cast<const void*>(t->table), built.entry.tables.tables[TABLE_FFT]);

  // Buffers of two transforms combine when size type and bits agree.
  const FFT_Transform a(nullptr, 24, 21), b(nullptr, 24, 20), c(FFT_Parameters(24, 21));
  EXPECT_FALSE(a.same_parameters(b));
  EXPECT_TRUE(a.same_parameters(c));

  // The table only deepens.
  LookupTableSet set;
  m.reserve_table(set, 1 << 20);
  LookupTable* table = set.table(TABLE_FFT);
  ASSERT_NE(table, nullptr);
  const u64_t bytes = table->get_memory();
  m.reserve_table(set, 4096);
  EXPECT_EQ(table->configured, u64_t(1) << 20);
  EXPECT_EQ(table->get_memory(), bytes);
}

// Squares, products and windows through each multiplier, with a lent work area
// of exactly get_memory bytes, against Karatsuba.
template <typename W>
void check_products(const WordMultiplier<W>& m, std::mt19937_64& rng) {
  constexpr upL_t BITS = 8 * sizeof(W);
  const std::vector<upL_t> sizes = SMALL ? std::vector<upL_t>{6401, 40000} : std::vector<upL_t>{6401, 40000, 300000};
  for (upL_t total_bits : sizes) {
    SCOPED_TRACE(testing::Message() << "bits " << total_bits << " word " << BITS);
    const upL_t L = total_bits / BITS;
    const upL_t na = L / 2 + L / 7, nb = L - na;
    const BuiltTables built(L * BITS);
    multest::TestContext t(m.get_memory(L, 1));
    t.tables = built.entry.tables;
    t.ctx.tables = &t.tables;
    const auto a = multest::random_words<W>(rng, na), b = multest::random_words<W>(rng, nb);
    std::vector<W> out(L);
    m.mul(t.ctx, out.data(), a.data(), na, b.data(), nb);
    const auto want = multest::naive_mul(a, b);
    EXPECT_EQ(out, want);
    std::vector<W> window(L / 2);
    m.mul_range(t.ctx, window.data(), L / 3, L / 3 + L / 2, a.data(), na, b.data(), nb);
    EXPECT_EQ(window, std::vector<W>(want.begin() + L / 3, want.begin() + L / 3 + L / 2));
    const auto ones = multest::ones_words<W>(L / 2);
    std::vector<W> square(2 * (L / 2));
    m.sqr(t.ctx, square.data(), ones.data(), L / 2);
    EXPECT_EQ(square, multest::naive_mul(ones, ones));
    EXPECT_TRUE(t.tail_intact());
  }
}

TEST(X87Multiplier, ProductsThroughTheMultipliers) {
  std::mt19937_64 rng(23);
  check_products(FFT_Multiplier32(), rng);
  check_products(FFT_Multiplier64(), rng);
}

// sqr_n and mul_n on an exact shape give the residues modulo 2^(32n) + 1; the
// 64-bit-word forms read their words as twice as many 32-bit words.
TEST(X87Transform, WholeOperandProducts) {
  std::mt19937_64 rng(5);
  for (u64_t n : {u64_t(24), u64_t(100), u64_t(384)}) {
    SCOPED_TRACE(n);
    const OwnedBuffer block = FFT_Parameters(32 * n).make_table();
    const FFT_Transform t = FFT_Transform::exact(32 * n, FFT_table_of(block));
    ASSERT_EQ(t.capacity, 32 * n);
    std::vector<u32_t> scratch(5 * t.params.points);
    const auto a = random_words(rng, n), b = random_words(rng, n);
    u32_t want_top = 0;
    const auto want = fold(karatsuba(a, b), n, want_top);
    std::vector<u32_t> x = a;
    EXPECT_EQ(t.mul_n(x.data(), b.data(), n, scratch.data()), want_top);
    EXPECT_EQ(x, want);
    u32_t sq_top = 0;
    const auto sq = fold(karatsuba(a, a), n, sq_top);
    x = a;
    EXPECT_EQ(t.sqr_n(x.data(), n, scratch.data()), sq_top);
    EXPECT_EQ(x, sq);
    // (2^(32n) - 1)^2 = (-2)^2 = 4.
    std::vector<u64_t> ones(n / 2, ~u64_t(0));
    EXPECT_EQ(t.sqr_n(ones.data(), n / 2, scratch.data()), 0u);
    EXPECT_EQ(ones[0], 4u);
    for (upL_t i = 1; i < n / 2; i++) ASSERT_EQ(ones[i], 0u) << i;
  }
}

TEST(X87TransformDeathTest, RefusesAnotherModulus) {
  // A covering shape of 24 words holds more than 768 bits: its wrap is not
  // 2^768 + 1, and the answer would be a residue of another modulus.
  const OwnedBuffer block = FFT_Parameters(24, 21).make_table();
  const FFT_Transform covering(FFT_table_of(block), 24, 21);
  ASSERT_NE(covering.capacity, 768u);
  const FFT_Transform exact = FFT_Transform::exact(768, FFT_table_of(block));
  const FFT_Transform no_table = FFT_Transform::exact(768);
  std::vector<u32_t> a(64, 1), scratch(5 * 128);
  const struct {
    const FFT_Transform* t;
    upL_t n;
    bool mul;
  } cases[] = {
      {&covering, 24, false}, {&covering, 24, true}, {&exact, 23, false}, {&exact, 25, true}, {&no_table, 24, false}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          kzp_test::prepare_fatal_child();
          if (c.mul) {
            c.t->mul_n(a.data(), a.data(), c.n, scratch.data());
          } else {
            c.t->sqr_n(a.data(), c.n, scratch.data());
          }
        },
        testing::ExitedWithCode(1), "Invalid Function Parameters:   ")
        << c.n << " " << c.mul;
  }
}

}  // namespace
