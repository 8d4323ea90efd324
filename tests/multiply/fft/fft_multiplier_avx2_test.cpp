// The FFT multipliers: sizing, transforms, tables, and products through them and
// through the in-memory registries.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/catalogue.h"
#include "multiply/fft/fft_multiplier.h"
#include "multiply/registry.h"
#include "platform/exceptions.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace kzp;

// The registry entries are fetched by name for each word size, then the checks confirm that the
// in-memory registries hand back those same objects.
TEST(FftMultiplier, Catalogue) {
  const Multiplier64* m64 = get_multiplier_ram64("FFT");
  const Multiplier32* m32 = get_multiplier_ram32("FFT");
  ASSERT_NE(m64, nullptr);
  ASSERT_NE(m32, nullptr);
  EXPECT_EQ(m64->limit, 100663296u);
  EXPECT_STREQ(m64->code, "FFT");
  EXPECT_STREQ(m32->long_name, "Floating-Point FFT");
  // Products above the first row of the in-memory registries come here.
  EXPECT_EQ(&ram64_registry().lookup(16384 / 64 + 1), m64);
  EXPECT_EQ(&ram32_registry().lookup(1048576 / 32), m32);
}

// The 64-bit multiplier given n words and the 32-bit one given 2n words must ask for the same
// bytes, so the memory follows the bit length alone. Here 1, 32 and 33 words all share the
// smallest size, 2560 bytes.
TEST(FftMultiplier, MemoryOfAProduct) {
  const FFT_Multiplier64 m64;
  const FFT_Multiplier32 m32;
  const struct {
    upL_t words64;
    upL_t bytes;
  } cases[] = {{1, 2560}, {32, 2560}, {33, 2560}, {16384, 1310720}, {1572864, 167772160}};
  for (const auto& c : cases) {
    EXPECT_EQ(m64.get_memory(c.words64, 1), c.bytes) << c.words64;
    EXPECT_EQ(m32.get_memory(2 * c.words64, 4), c.bytes) << c.words64;
  }
  kzp_test::ScopedCapture capture;
  try {
    // 1572865 words is 100663360 bits, one word beyond 1572864 × 64 = 100663296. That is the limit
    // checked in the catalogue test, so the call must raise code -4.
    m64.get_memory(1572865, 1);
    ADD_FAILURE() << "no exception";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, -4);
  }
}

// 32 words give 2048 bits, the capacity of 128 points of 16. At 33 words (2112 bits) the points
// stay at 128 and the width rises to 20, giving a capacity of 2560. The buffers then hold 128
// doubles (1024 bytes) and 128 words of scratch (512 bytes).
TEST(FftMultiplier, Transforms) {
  const FFT_Multiplier64 m;
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  // Without storage nothing is constructed, and the result is null.
  EXPECT_EQ(m.make_transform(nullptr, 32, 1), nullptr);
  auto* t = static_cast<FFT_Transform*>(m.make_transform(storage, 32, 1));
  EXPECT_EQ(t->params.points, 128u);
  EXPECT_EQ(t->params.b, 16);
  EXPECT_EQ(t->length_bits, 2048u);
  EXPECT_EQ(t->table, nullptr);
  t = static_cast<FFT_Transform*>(m.make_transform(storage, 33, 1));
  EXPECT_EQ(t->params.b, 20);
  EXPECT_EQ(t->length_bits, 2112u);
  EXPECT_EQ(t->capacity, 2560u);
  EXPECT_EQ(t->buffer_bytes, 1024u);
  EXPECT_EQ(t->scratch_bytes, 512u);
  // With a context, the transform reads the context's FFT table.
  LookupTableSet set;
  // The set records a 4096-bit requirement. allocate_and_build turns it into built tables, which
  // the context then points at.
  m.reserve_table(set, 4096);
  LookupTableEntry built;
  LookupTableBuffer::allocate_and_build(built, set);
  MulContext ctx;
  ctx.tables = &built.tables;
  t = static_cast<FFT_Transform*>(m.make_transform(ctx, storage, 33));
  EXPECT_EQ((const void*)t->table, built.tables.tables[TABLE_FFT]);
  // same_parameters: points and width.
  FFT_Transform a(u64_t(114000), nullptr), b(u64_t(120000), nullptr), c(nullptr, 1, 13, 14);
  EXPECT_FALSE(a.same_parameters(b));
  EXPECT_TRUE(a.same_parameters(c));
}

// A later, smaller reservation leaves the depths and the configured size alone. The memory stays
// at 2682368 data bytes plus the 4224-byte header.
TEST(FftMultiplier, ReserveTableOnlyDeepens) {
  const FFT_Multiplier64 m;
  LookupTableSet set;
  m.reserve_table(set, 1048576);
  auto* table = static_cast<FFT_LookupTable*>(set.table(TABLE_FFT));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->configured, 1048576u);
  EXPECT_EQ(table->D[0], 16u);
  m.reserve_table(set, 4096);
  EXPECT_EQ(table->configured, 1048576u);
  EXPECT_EQ(table->get_memory(), 2686592u);
}

// Squares, products and windows through the multiplier with the process's
// tables and a lent work area of exactly get_memory bytes.
template <typename W>
void check_products(const WordMultiplier<W>& m, std::mt19937_64& rng) {
  // Operand lengths are na = L/2 + L/7 and nb = L − na, so the operands are unequal and the
  // product is exactly L words. For example, 2048 bits in 64-bit words gives L = 32, na = 20 and
  // nb = 12.
  constexpr upL_t BITS = 8 * sizeof(W);
  for (upL_t total_bits : {upL_t(2048), upL_t(6000), upL_t(40000), upL_t(300000)}) {
    const upL_t L = total_bits / BITS;
    const upL_t na = L / 2 + L / 7, nb = L - na;
    const auto a = multest::random_words<W>(rng, na), b = multest::random_words<W>(rng, nb);
    // The work area is exactly get_memory(L, 1) bytes. tail_intact at the end then catches any
    // write past it.
    multest::TestContext t(m.get_memory(L, 1));
    t.tables = lookup_tables_for_size(L * BITS)->tables;
    t.ctx.tables = &t.tables;
    std::vector<W> out(L);
    m.mul(t.ctx, out.data(), a.data(), na, b.data(), nb);
    const auto want = multest::naive_mul(a, b);
    EXPECT_EQ(out, want) << "bits " << total_bits;
    std::vector<W> window(L / 2);
    // The window [L/3, L/3 + L/2) starts inside the product and is compared with the same slice of
    // the schoolbook product.
    m.mul_range(t.ctx, window.data(), L / 3, L / 3 + L / 2, a.data(), na, b.data(), nb);
    EXPECT_EQ(window, std::vector<W>(want.begin() + L / 3, want.begin() + L / 3 + L / 2));
    const auto sq = multest::ones_words<W>(L / 2);
    // The square has 2·(L/2) words, so odd L drops a word. For example, 6000 bits in 64-bit words
    // gives L = 93, and the square is 92 words.
    std::vector<W> square(2 * (L / 2));
    m.sqr(t.ctx, square.data(), sq.data(), L / 2);
    EXPECT_EQ(square, multest::naive_mul(sq, sq));
    EXPECT_TRUE(t.tail_intact());
  }
}

TEST(FftMultiplier, ProductsThroughTheMultiplier) {
  std::mt19937_64 rng(19);
  // Both word sizes draw from one generator, so the 32-bit run gets fresh operands.
  check_products(FFT_Multiplier64(), rng);
  check_products(FFT_Multiplier32(), rng);
}

}  // namespace
