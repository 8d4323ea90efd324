// Digit-count conversions and the decomposition of doubles: known values and
// the fatal limits (both programs).
#include <gtest/gtest.h>
#include <unistd.h>
#include <limits>
#include "numbers/digit_counts.h"

using namespace kzp;

namespace {

// WordToDec<u64_t>(n) is floor(n * 64 * log10 2) + 1. For one word, 19.27 floors to 19, giving 20;
// zero words still give 1.
TEST(DigitCounts, KnownValues) {
  struct U {
    u64_t in, out;
  };
  for (U c : {U{0, 1}, U{1, 20}, U{2, 39}, U{10, 193}, U{180, 3468}, U{1000, 19266}})
    EXPECT_EQ(WordToDec<u64_t>(c.in), c.out) << c.in;
  // A 32-bit word holds 32 * log10 2 = 9.63 digits, so one word gives 10.
  for (U c : {U{1, 10}, U{180, 1734}}) EXPECT_EQ(WordToDec<u32_t>(c.in), c.out) << c.in;
  // DecToHex is floor(n * log16 10) + 1. For 100 digits, 83.05 floors to 83, giving 84.
  for (U c : {U{1, 1}, U{100, 84}, U{1000, 831}, U{1000000, 830483}, U{1000000000000000ull, 830482023721841ull}})
    EXPECT_EQ(DecToHex(c.in), c.out) << c.in;
  // HexToDec is floor(n * log10 16) with no added one. For 84, 101.15 gives 101.
  for (U c : {U{1, 1}, U{84, 101}, U{100, 120}, U{830483, 1000001}}) EXPECT_EQ(HexToDec(c.in), c.out) << c.in;
  struct S {
    s64_t in, out;
  };
  // BitToDec rounds to nearest and keeps the sign: 10 bits give 3.01, so 3; -64 gives -19.
  for (S c : {S{1, 0}, S{10, 3}, S{64, 19}, S{100, 30}, S{1000, 301}, S{-64, -19}, S{0, 0}})
    EXPECT_EQ(BitToDec(c.in), c.out) << c.in;
  // the largest counts below the limits are accepted
  EXPECT_GT(DecToHex(((u64_t)1 << 52) - 1), (u64_t)1 << 51);
  // The limits are exclusive: 2^48 - 1 is accepted, while 2^48 is fatal (see LimitsEndTheProgram).
  EXPECT_GT(WordToDec<u64_t>(((u64_t)1 << 48) - 1), (u64_t)1 << 52);
  EXPECT_GT(BitToDec(((s64_t)1 << 48) - 1), (s64_t)1 << 46);
}

TEST(DigitCounts, FullRangeTruncation) {
  // Inputs at and above 2^63, past the signed range, still convert: 2^63 and the largest double
  // below 2^64. Fractions truncate, so 2.75 becomes 2.
  EXPECT_EQ(double_to_u64_trunc(9223372036854775808.0), (u64_t)1 << 63);
  EXPECT_EQ(double_to_u64_trunc(18446744073709549568.0), 18446744073709549568ull);
  EXPECT_EQ(double_to_u64_trunc(2.75), 2u);
}

TEST(DigitCounts, DecomposeDouble) {
  struct C {
    double x;
    u64_t mantissa;
    s32_t exponent;
    u8_t sign;
  };
  // Each case reads as x = mantissa * 2^exponent, with sign 1 for positive and 0 for negative.
  // -0.0 gives mantissa 0 at exponent -1074.
  const C cases[] = {
      {1.0, (u64_t)1 << 52, -52, 1},
      {-0.0, 0, -1074, 0},
      {std::numeric_limits<double>::denorm_min(), 1, -1074, 1},
      {-3.0, (u64_t)3 << 51, -51, 0},
  };
  for (const C& c : cases) {
    u64_t m;
    s32_t e;
    u8_t s;
    EXPECT_EQ(decompose_double(c.x, m, e, s), c.exponent);
    EXPECT_EQ(m, c.mantissa) << c.x;
    EXPECT_EQ(e, c.exponent) << c.x;
    EXPECT_EQ(s, c.sign) << c.x;
  }
}

// The body runs in a death-test child. dup2 sends stdout to stderr so the matcher sees the report,
// and the child must exit with code 1.
template <typename F>
void expect_limit(F f, const char* message) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        f();
      },
      ::testing::ExitedWithCode(1), message);
}

// Each conversion at exactly its first rejected count ends the program.
TEST(DigitCountsFatal, LimitsEndTheProgram) {
  expect_limit([] { DecToHex((u64_t)1 << 52); }, "DecToHex\\(\\): Float-Indexing Limit Exceeded");
  expect_limit([] { HexToDec((u64_t)1 << 52); }, "HexToDec\\(\\): Float-Indexing Limit Exceeded");
  expect_limit([] { BitToDec((s64_t)1 << 48); }, "BitToDec\\(\\): Float-Indexing Limit Exceeded");
  expect_limit([] { WordToDec<u64_t>((u64_t)1 << 48); }, "WordToDec\\(\\): Float-Indexing Limit Exceeded");
  expect_limit([] { WordToDec<u32_t>((u64_t)1 << 48); }, "WordToDec\\(\\): Float-Indexing Limit Exceeded");
}

}  // namespace
