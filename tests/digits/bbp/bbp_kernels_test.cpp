// The fixed-point fractions and the BBP kernels of this program against
// values known in closed form and against each other (sums against their
// terms one at a time, vesk's AVX2 table against the portable one).
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include "tests/digits/bbp/bbp_test_util.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace kzp;
using bbp_test::distance;
using bbp_test::from_hex;
using bbp_test::tables;

TEST(FixedPointWords, AddSubWrapModuloOneAndShift) {
  FixedPointWords a = from_hex("ffffffff00000001"), b = from_hex("0000000100000001");
  a.add(b);  // the carry out of word 0 is dropped
  EXPECT_EQ(a.to_hex(), "0000000000000002");
  a.sub(from_hex("0000000000000003"));
  EXPECT_EQ(a.to_hex(), "ffffffffffffffff");

  struct Case {
    const char* in;
    u64_t bits;
    const char* out;
  };
  // Three words hold 96 bits, so a shift of 96 or more, including the largest u64_t, leaves zero.
  // A shift of 95 leaves only the top bit, in the lowest place.
  const Case cases[] = {
      {"80000000000000000000000f", 0, "80000000000000000000000f"},
      {"80000000000000000000000f", 4, "080000000000000000000000"},
      {"80000000000000000000000f", 32, "000000008000000000000000"},
      {"80000000000000000000000f", 36, "000000000800000000000000"},
      {"80000000123456780000000f", 95, "000000000000000000000001"},
      {"80000000000000000000000f", 96, "000000000000000000000000"},
      {"80000000000000000000000f", ~(u64_t)0, "000000000000000000000000"},
  };
  for (const Case& c : cases) {
    FixedPointWords w = from_hex(c.in);
    w.shift_right(c.bits);
    EXPECT_EQ(w.to_hex(), c.out) << c.in << " >> " << c.bits;
  }
}

TEST(FixedPointWords, InvariantsAreGuarded) {
  // A length below 2 is refused.
  EXPECT_THROW(FixedPointWords(1), std::invalid_argument);
  FixedPointWords three(3), four(4);
  try {
    three.add(four);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Lengths do not match.");
  }
  EXPECT_THROW(three.sub(four), std::invalid_argument);
  // For BBPKernel the length error shows up by the time term is called, whether at construction or
  // in term itself.
  try {
    BBPKernel k(1);
    k.term(3, 1);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Length must be at least 2.");
  }
}

TEST(BBPKernel, TermsOfKnownValue) {
  for (const BBP_Kernels* table : tables()) {
    SCOPED_TRACE(table->name);
    // Six words are 192 bits, or 48 hex digits.
    const BBPKernel k(6, *table);
    const std::string zero(48, '0');
    EXPECT_EQ(k.term(1, 0).to_hex(), zero);  // Frac(1)
    EXPECT_EQ(k.term(1, -1).to_hex(), "8" + std::string(47, '0'));
    EXPECT_EQ(k.term(1, 5).to_hex(), zero);  // Frac(32)
    // 1/3 is hex 0.5555..., exact when truncated. 2/3 is 0.aaaa..., whose last digit may be off by
    // one unit.
    EXPECT_EQ(k.term(3, 0).to_hex(), std::string(48, '5'));
    EXPECT_LE(distance(k.term(3, 1), from_hex(std::string(48, 'a'))), 1u);  // 2/3
    EXPECT_EQ(k.term(2, 1).to_hex(), zero);
    EXPECT_EQ(k.term(7, 3), k.term(7, 0));  // 8/7 = 1 + 1/7
    EXPECT_EQ(k.term(7, 0).to_hex(), "249249249249249249249249249249249249249249249249");
    // 2^41 / 2^40 = 2, an integer, so the fraction is zero even for a modulus near the 2^49 limit.
    EXPECT_EQ(k.term(1ull << 40, 41).to_hex(), zero);
    // e <= 0: 1/m shifted right by -e bits; past the last word nothing is left.
    for (s64_t e : {-1, -3, -32, -100, -191}) {
      FixedPointWords expected = k.term(12345, 0);
      expected.shift_right((u64_t)-e);
      EXPECT_LE(distance(k.term(12345, e), expected), 1u) << e;
    }
    // At e = -192 the shift covers all 6 * 32 bits, so nothing is left.
    EXPECT_EQ(k.term(12345, -192).to_hex(), zero);
    EXPECT_EQ(k.term(12345, -100000).to_hex(), zero);
  }
}

// Sums against the same terms one at a time, over ranges that take the block
// (256), group (4) and remainder paths and that cross into exponents of 0 and
// below.
TEST(BBPKernel, SumsEqualTheirTermsOneAtATime) {
  struct Case {
    u64_t mul, add;
    s64_t step, base, first, end;
  } cases[] = {
      {8, 1, -4, 4000, 0, 256},    {8, 1, -4, 4000, 0, 255},
      {8, 5, -4, 4000, 100, 104},  {4, 3, -4, 4000, 7, 10},
      {20, 7, -20, 90000, 5, 700}, {8, 1, -4, 1000, 0, 300},
      {2, 1, -4, 999, 200, 300},   {8, 1, -4, 4000, 5, 5},
      {20, 19, -20, 3, 0, 40},     {8, 3, -20, 1 << 20, 1000, 1000 + 256 * 3 + 4 * 5 + 2},
  };
  for (const BBP_Kernels* table : tables()) {
    for (u64_t W : {2u, 6u, 13u}) {
      const BBPKernel k(W, *table);
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(table->name) + " W=" + std::to_string(W) + " first=" + std::to_string(c.first) +
                     " end=" + std::to_string(c.end) + " base=" + std::to_string(c.base));
        FixedPointWords expected(W);
        for (s64_t i = c.first; i < c.end; i++) expected.add(k.term(c.mul * (u64_t)i + c.add, c.step * i + c.base));
        // An empty or reversed range counts as zero terms, so its sum is allowed only the margin
        // of 4.
        const u64_t terms = c.end > c.first ? (u64_t)(c.end - c.first) : 0;
        EXPECT_LE(distance(k.sum(c.mul, c.add, c.step, c.base, c.first, c.end), expected), 2 * terms + 4);
      }
    }
  }
}

#if defined(TARNEX_X64)
TEST(BBPKernel, Avx2TableAgreesWithThePortableOne) {
  const BBPKernel fast(9, bbp_kernels_avx2()), portable(9, bbp_kernels_portable());
  EXPECT_STREQ(bbp_kernels().name, "f64v2_AVX2");
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200; i++) {
    // Shifting right by 15 leaves 49 bits, and setting the low bit makes m odd.
    const u64_t m = (rng() >> 15) | 1;  // below 2^49
    // The exponents run from -1000 up to about 2^48, so most of them take the modular-power path.
    const s64_t e = (s64_t)(rng() >> 16) - 1000;
    EXPECT_LE(distance(fast.term(m, e), portable.term(m, e)), 2u) << m << " " << e;
  }
  for (s64_t first : {0, 3, 1000000}) {
    const s64_t end = first + 1000 + 3;
    // The sum covers 1003 terms, so the two tables may drift apart by about 2 units per term.
    EXPECT_LE(distance(fast.sum(8, 5, -4, 4 * 1000000 + 5000, first, end),
                       portable.sum(8, 5, -4, 4 * 1000000 + 5000, first, end)),
              2000u);
  }
}
#else
TEST(BBPKernel, CorvoRunsThePortableTable) { EXPECT_STREQ(bbp_kernels().name, "f64v0_Default"); }
#endif

TEST(BBPKernel, ModulusPastTheLimitWarnsOncePerCallAndStillAnswers) {
  kzp_test::ScopedCapture capture;
  const BBPKernel k(4);
  // 2^49 + 1 is past the coefficient limit. The call still returns a result of full length instead
  // of failing.
  FixedPointWords t = k.term((1ull << 49) + 1, 60);
  EXPECT_EQ(t.size(), 4u);
  // The moduli i + 2^49 - 300 pass 2^49 for the later indices. Even so, the whole sum must warn
  // only once, which makes exactly two messages with the term call above.
  k.sum(1, (1ull << 49) - 300, -1, 1000, 0, 600);
  const std::string& text = capture.sink.text;
  const std::string message = "Maximum coefficient size of 2^49 has been exceeded.";
  size_t first = text.find(message);
  ASSERT_NE(first, std::string::npos);
  size_t second = text.find(message, first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text.find(message, second + 1), std::string::npos);
  // The warning output starts on a fresh line.
  EXPECT_EQ(text.substr(0, 1), "\n");
}

}  // namespace
