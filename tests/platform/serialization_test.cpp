// The text cursor that reads serialized settings and checkpoint entries back.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "platform/kv_double.h"
#include "platform/serialization_int.h"
#include "platform/text.h"
#include "tests/platform/console_capture.h"

using namespace kzp;

TEST(TextCursor, ValuesReadBackInOrder) {
  std::string text;
  append_key_value_u(text, "a:", -12);
  append_key_value(text, "name:", "ab*cd");
  append_key_value_u(text, "max:", INT64_MIN);
  append_kv_double(text, "zero:", -0.0);
  append_key_value(text, "path:", "x\ry");
  append_crlf(text);
  append_key_value_u(text, "u:", -1);  // an all-ones word
  const char* c = text.c_str();
  EXPECT_EQ(Serialization::read_int(c), -12);
  EXPECT_EQ(Serialization::read_string(c), "ab");  // '*' ends the value ...
  EXPECT_EQ(*c, 'c');                              // ... and is consumed
  Serialization::skip_line(c);
  EXPECT_EQ(Serialization::read_int(c), INT64_MIN);
  double z = parse_double(c);
  EXPECT_EQ(z, 0.0);
  EXPECT_TRUE(std::signbit(z));
  EXPECT_EQ(Serialization::read_string(c), "xy");  // carriage returns are dropped
  Serialization::skip_line(c);                     // the empty line
  EXPECT_EQ((u64_t)Serialization::read_int(c), ~u64_t(0));
  EXPECT_EQ(*c, '\0');

  std::string minus_zero;
  append_kv_double(minus_zero, "k", -0.0);
  EXPECT_EQ(minus_zero, "k\t-9223372036854775808\r\n");
}

TEST(TextCursorDeathTest, MalformedOrTruncatedValuesAreFatal) {
  const std::string report = "\n\nException Encountered: Unexpected end of string.\nError Code: 1\n\n\n";
  struct Case {
    const char* text;
    int which;  // 0 read_int, 1 read_string, 2 skip_line
  } cases[] = {
      {"k\t1 2\r\n", 0},   // a space between digits
      {"k\t12", 0},        // no line end
      {"k\tab", 1},        // runs to the end of the text
      {"no line end", 2},  //
      {"k\n\t5\r\n", 0},   // the tab is on the next line
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.text);
    EXPECT_EXIT(
        {
          kzp_test::prepare_fatal_child();
          const char* c = t.text;
          if (t.which == 0) Serialization::read_int(c);
          if (t.which == 1) Serialization::read_string(c);
          if (t.which == 2) Serialization::skip_line(c);
        },
        testing::ExitedWithCode(1), kzp_test::starts_with_text(report));
  }
}
