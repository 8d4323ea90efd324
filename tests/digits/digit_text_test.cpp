// The text routines of the digit files.
#include <gtest/gtest.h>
#include <string>
#include "digits/digit_text.h"
#include "tests/platform/console_capture.h"

using namespace kzp;

namespace {

TEST(DigitText, TwentyCharacterNumbers) {
  EXPECT_EQ(u64_to_text20(0), std::string(20, '0'));
  EXPECT_EQ(u64_to_text20(2500000), "00000000000002500000");
  EXPECT_EQ(u64_to_text20(~(u64_t)0), "18446744073709551615");
  u64_t v = 0;
  EXPECT_TRUE(parse_decimal_checked("18446744073709551615", v));
  EXPECT_EQ(v, ~(u64_t)0);
  EXPECT_FALSE(parse_decimal_checked("18446744073709551616", v));
  EXPECT_EQ(parse_decimal("2500"), 2500u);
  std::string out;
  const char* rest = copy_until(out, "ab\rc\td", '\t');
  EXPECT_EQ(out, "abc");
  EXPECT_STREQ(rest, "d");
}

// Lines of 50 digits in groups of 10, each line ending in " :  " and the
// position of its last digit; a range that starts inside a line is indented.
TEST(DigitText, DigitRangeLayout) {
  kzp_test::ScopedCapture capture;
  kzp::colours_enabled = false;
  std::string digits(60, '7');
  print_digit_range(120, digits.c_str(), 60);
  const std::string blank10(10, ' '), seven10(10, '7');
  std::string want = blank10 + " " + blank10 + " " + seven10 + " " + seven10 + " " + seven10 + " " + " :  150\n" +
                     seven10 + " " + seven10 + " " + seven10 + " \n";
  EXPECT_EQ(capture.sink.text, want);
}

TEST(DigitText, ShortRangeEndsWithTwoLineEnds) {
  kzp_test::ScopedCapture capture;
  kzp::colours_enabled = false;
  print_digit_range(0, "31415", 100);  // stops at the text's end
  EXPECT_EQ(capture.sink.text, "31415\n\n");
}

}  // namespace
