// The BKT transform and multiplier: sizes, stored operands, windows, empty
// operands, and products through the registries against a naive product.
#include "multiply/bkt_multiplier.h"

#include <gtest/gtest.h>

#include "dispatch_check.h"
#include "multiply/catalogue.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace multest;

namespace {

// Each case gives a word count and word width with the expected b, length in bits, buffer and
// scratch bytes. The expected scratch follows the chain sums worked out in the comments, which
// depend on the platform's thresholds. In every case length_bits is n times word_bits, as in 61 *
// 32 = 1952.
TEST(BktTransform, SizesFollowTheProductLength) {
  struct Case {
    upL_t n;
    int word_bits;
    u64_t b, length_bits, buffer_bytes, scratch_bytes;
  } cases[] = {
#if defined(TARNEX_X86)
    // corvo's 64-bit thresholds: 20 (square), 7 (product).
    // 30: square chain 30 -> (15): 30; product chain 30, 16, 8: 54;
    // 16*30 + 8*54 = 912 > 8*30.
    {30, 64, 30, 1920, 256, 24 * 30 + 912 + 8},
    // 80: square chain 80, 40, 20: 140; product chain 80, 40, 20, 10: 150;
    // 16*80 + 8*150 = 2480 > 8*140.
    {80, 64, 80, 5120, 704, 24 * 80 + 2480 + 8},
    // 61 32-bit words: b = 31; square chain 32; product chain 32, 16, 8: 56;
    // f_mul = 496 + 448.
    {61, 32, 31, 1952, 256, 24 * 31 + 944 + 8},
#else
    // Below T_mul = 31: no Karatsuba scratch.
    {30, 64, 30, 1920, 256, 728},
    // 80 -> 40 -> (20): chain sum 120; 16*80 + 8*120 = 2240 > 8*120.
    {80, 64, 80, 5120, 704, 24 * 80 + 2240 + 8},
    // 61 32-bit words: b = 31, chain 31 -> (16): 32; f_mul = 496 + 256.
    {61, 32, 31, 1952, 256, 24 * 31 + 752 + 8},
#endif
  };
  for (const Case& c : cases) {
    BKT_Transform t(c.n, c.word_bits);
    EXPECT_EQ(t.b, c.b) << c.n;
    EXPECT_EQ(t.length_bits, c.length_bits);
    EXPECT_EQ(t.buffer_bytes, c.buffer_bytes);
    EXPECT_EQ(t.scratch_bytes, c.scratch_bytes);
    // The footprint is two operand buffers plus one scratch, so for b = 80 it is 2 * 704 plus the
    // scratch bytes.
    EXPECT_EQ(bkt_memory_bytes(c.b), 2 * c.buffer_bytes + c.scratch_bytes);
  }
  const auto* m64 = get_multiplier_ram64("BKT");
  const auto* m32 = get_multiplier_ram32("BKT");
  EXPECT_EQ(m64->get_memory(80, 8), bkt_memory_bytes(80));
  // 61 32-bit words map to the same footprint as b = 31, matching the third size case.
  EXPECT_EQ(m32->get_memory(61, 1), bkt_memory_bytes(31));
  EXPECT_EQ(m64->get_memory_crt(80, 8), m64->get_memory(80, 8));
  // A null storage pointer gives back no transform.
  EXPECT_EQ(m64->make_transform(nullptr, 10, 1), nullptr);

  // make_transform builds its transform inside these caller-owned, 64-byte-aligned blocks, so a
  // and b live only as long as s1 and s2.
  alignas(64) unsigned char s1[TRANSFORM_STORAGE_BYTES], s2[TRANSFORM_STORAGE_BYTES];
  BasicTransform* a = m64->make_transform(s1, 31, 1);
  BasicTransform* b = m32->make_transform(s2, 62, 1);
  EXPECT_STREQ(a->get_name(), "BKT");
  // 31 64-bit words and 62 32-bit words both come to b = 31, so the parameters compare equal even
  // across word widths.
  EXPECT_TRUE(a->same_parameters(*b));  // the same b = 31
  b = m32->make_transform(s2, 63, 1);
  EXPECT_FALSE(a->same_parameters(*b));
}

template <typename W>
class BktTyped : public ::testing::Test {};
using WordTypes = ::testing::Types<u32_t, u64_t>;
TYPED_TEST_SUITE(BktTyped, WordTypes);

TYPED_TEST(BktTyped, StoredOperandsAndEmptyOperands) {
  using W = TypeParam;
  std::mt19937_64 rng(5);
  const upL_t L = 60;
  BKT_Transform t(L, 8 * sizeof(W));
  // The area is laid out as A, then B, then the scratch S, each starting where the previous
  // buffer's bytes end.
  std::vector<u64_t> area(3 * t.buffer_bytes / 8 + t.scratch_bytes / 8 + 8);
  char* A = reinterpret_cast<char*>(area.data());
  char* B = A + t.buffer_bytes;
  char* S = B + t.buffer_bytes;
  auto a = random_words<W>(rng, 35), b = random_words<W>(rng, 25);
  t.forward(A, a.data(), a.size(), S);
  // The first word of a stored operand holds its length, 35 here.
  EXPECT_EQ(reinterpret_cast<W*>(A)[0], W(35));
  t.forward(B, b.data(), b.size(), S);
  const W FILL = W(0x77);
  // 35 + 25 = 60 = L words of product; the two FILL words past L show nothing is written beyond
  // the window.
  std::vector<W> out(L + 2, FILL);
  t.inverse_fmul(A, B, out.data(), 0, L, S);
  EXPECT_EQ(std::vector<W>(out.begin(), out.begin() + L), naive_mul(a, b));
  EXPECT_EQ(out[L], FILL);

  // An empty stored operand: a square writes nothing, a product writes zeros
  // over exactly its window.
  t.forward(B, b.data(), 0, S);
  std::fill(out.begin(), out.end(), FILL);
  // The windows [0, 0) and [0, 4) of the empty square must both leave every word at FILL.
  t.inverse_fsqr(B, out.data(), 0, 0, S);
  t.inverse_fsqr(B, out.data(), 0, 4, S);
  EXPECT_EQ(out, std::vector<W>(L + 2, FILL));
  t.forward(A, a.data(), a.size(), S);
  // The product with an empty operand must still zero its whole 35-word window and stop at
  // out[35].
  t.inverse_fmul(A, B, out.data(), 0, 35, S);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 35, [](W w) { return w == 0; }));
  EXPECT_EQ(out[35], FILL);
  std::fill(out.begin(), out.end(), FILL);
  // The window [10, 14) is written from out[0] onward: output is placed relative to the window's
  // start.
  t.inverse_fmul(A, B, out.data(), 10, 14, S);  // windowed: 4 words, no more
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 4, [](W w) { return w == 0; }));
  EXPECT_TRUE(std::all_of(out.begin() + 4, out.end(), [&](W w) { return w == FILL; }));
  std::fill(out.begin(), out.end(), FILL);
  // Swapping the operands gives the same result; the one-word window [34, 35) lands in out[0].
  t.inverse_fmul(B, A, out.data(), 34, 35, S);
  EXPECT_EQ(out[0], W(0));
  EXPECT_EQ(out[1], FILL);
}

TYPED_TEST(BktTyped, RegistryProductsAroundThresholds) {
  using W = TypeParam;
  std::mt19937_64 rng(11);
  Reference<W> ref = [](const std::vector<W>& x, const std::vector<W>& y) { return naive_mul(x, y); };
  // Each shape is checked with random words and with all-ones words, whose coefficients reach the
  // largest value a product can have.
  for (auto [na, nb] : threshold_shapes<W>()) {
    check_dispatch<W>(random_words<W>(rng, na), random_words<W>(rng, nb), ref);
    check_dispatch<W>(ones_words<W>(na), ones_words<W>(nb), ref);
  }
}

TYPED_TEST(BktTyped, TransformDefaultsThroughBkt) {
  // The composed operations of the transform over its own work area.
  using W = TypeParam;
  std::mt19937_64 rng(3);
  auto a = random_words<W>(rng, 20), b = random_words<W>(rng, 13);
  BKT_Transform t(33, 8 * sizeof(W));
  std::vector<u64_t> area((2 * t.buffer_bytes + t.scratch_bytes) / 8);
  std::vector<W> out(40, 0);
  // 20 + 13 = 33 words, the transform's full length; the area holds two buffers and the scratch.
  t.mul(out.data(), a.data(), 20, b.data(), 13, area.data());
  EXPECT_EQ(std::vector<W>(out.begin(), out.begin() + 33), naive_mul(a, b));
  // mul_range stores product words 5 through 11 in out[0..6].
  t.mul_range(out.data(), 5, 12, a.data(), 20, b.data(), 13, area.data());
  auto p = naive_mul(a, b);
  EXPECT_EQ(std::vector<W>(out.begin(), out.begin() + 7), std::vector<W>(p.begin() + 5, p.begin() + 12));
  // The square of 20 words needs 40, so a second transform of that length is built; out's 40 words
  // are then compared whole.
  BKT_Transform ts(40, 8 * sizeof(W));
  std::vector<u64_t> area2((2 * ts.buffer_bytes + ts.scratch_bytes) / 8);
  ts.sqr(out.data(), a.data(), 20, area2.data());
  EXPECT_EQ(out, naive_mul(a, a));
}

// Eleven words fed to a transform of ten must end the process with exit code 1 and this message.
TEST(BktTransformDeathTest, OperandLongerThanTheTransformIsFatal) {
  // The stored operand would run past its buffer.
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        BKT_Transform t(10, 64);
        std::vector<u64_t> buf(t.buffer_bytes / 8 + 64);
        std::vector<u64_t> in(11, 1);
        t.forward(buf.data(), in.data(), 11, nullptr);
      },
      testing::ExitedWithCode(1), "Convolution length is too small.");
}

}  // namespace
