// Digit text files: the writer's bytes, the reader's view of them, and the
// errors of both.
#include <gtest/gtest.h>
#include <functional>
#include "digits/digit_errors.h"
#include "digits/text_digit_reader.h"
#include "digits/text_writer.h"
#include "platform/exceptions.h"
#include "tests/digits/digit_files_util.h"

using namespace digits_test;

namespace {

s32_t error_code(const std::function<void()>& f, std::string* text = nullptr) {
  try {
    f();
  } catch (const kz_exception& e) {
    if (text) *text = e.what();
    return e.code;
  }
  return -1;
}

TEST(TextDigits, WriterBytesAndReaderView) {
  TempFolder dir;
  for (int radix : {10, 16}) {
    std::vector<u8_t> v = random_values(5000, radix, (u64_t)radix);
    const std::string path = dir / ("t" + std::to_string(radix) + ".txt");
    TextWriter w(path, "3.14", true, radix);
    EXPECT_TRUE(exists(TextWriter::partial_name(path)));
    EXPECT_FALSE(exists(path));  // complete only when finished
    write_in_pieces(w, v, {1, 100, 4999}, radix == 16);
    auto r = w.finish();
    EXPECT_FALSE(exists(TextWriter::partial_name(path)));
    EXPECT_EQ(read_bytes(path), "3." + as_chars(v));  // only the text through the point leads

    EXPECT_EQ(r->get_digits(), 5000u);
    EXPECT_STREQ(r->extension(), "txt");
    // opened by extension, the radix is detected (a letter among the first 64 bytes)
    auto again = open_digit_reader(path, false, 0);
    EXPECT_EQ(again->get_radix(), radix);
    EXPECT_EQ(again->get_first_digits(4), "3." + as_chars(v).substr(0, 2));
    std::string part(100, '?');
    again->read(4900, (u8_t*)&part[0], 100);
    EXPECT_EQ(part, as_chars(v).substr(4900));
    again->set_raw_mode(true);
    std::vector<u8_t> values(5000);
    again->read_next(values.data(), 5000);
    EXPECT_EQ(values, v);
    EXPECT_TRUE(again->check_range(0, 5000));
    EXPECT_FALSE(again->check_range(0, 5001));
  }
}

// Long writes go past the page cache in aligned blocks: the unaligned head
// after the leading text, the blocks, the odd tail and the writes after them
// all land where they belong.
TEST(TextDigits, LongWritesKeepEveryByte) {
  TempFolder dir;
  const size_t n = ((size_t)1 << 24) + 4097;
  const std::vector<u8_t> v = random_values(n + 7, 10, 5);
  for (const std::string lead : {"3.", "314159."}) {
    const std::string path = dir / ("long" + std::to_string(lead.size()) + ".txt");
    TextWriter w(path, lead, true, 10);
    write_in_pieces(w, v, {n, 3, 4});
    w.finish();
    EXPECT_EQ(read_bytes(path), lead + as_chars(v)) << lead;
  }
}

TEST(TextDigits, ReaderEdges) {
  TempFolder dir;
  write_bytes(dir / "a.txt", "3.1415");
  TextDigitReader r(dir / "a.txt", false, 10);
  EXPECT_EQ(r.decimal_place_offset(), 2u);
  EXPECT_EQ(r.get_digits(), 4u);
  char two[2];
  r.read(2, (u8_t*)two, 2);
  EXPECT_EQ(std::string(two, 2), "15");
  EXPECT_TRUE(r.check_range(0, 4));
  EXPECT_FALSE(r.check_range(0, 5));
  EXPECT_EQ(error_code([&] { r.check_range(3, 3); }), DIGIT_BAD_PARAMETER);
  EXPECT_EQ(error_code([&] { r.read(3, (u8_t*)two, 2); }), DIGIT_OUT_OF_RANGE);

  // the point as the 63rd byte is found, as the 64th it is not
  write_bytes(dir / "p63.txt", std::string(62, '1') + ".5");
  EXPECT_EQ(TextDigitReader(dir / "p63.txt", false, 10).get_digits(), 1u);
  write_bytes(dir / "p64.txt", std::string(63, '1') + ".5");
  EXPECT_EQ(error_code([&] { TextDigitReader(dir / "p64.txt", false, 10); }), DIGIT_NO_DECIMAL_POINT);
  write_bytes(dir / "short.txt", "31415");
  std::string text;
  error_code([&] { TextDigitReader(dir / "short.txt", false, 10); }, &text);
  EXPECT_EQ(text, "Unexpected End of File\n" + dir / "short.txt");

  // in value mode a byte that is no digit fails the read that covers it
  write_bytes(dir / "gap.txt", "3.14 59");
  TextDigitReader g(dir / "gap.txt", true, 10);
  u8_t d[5];
  EXPECT_NO_THROW(g.read(0, d, 2));
  error_code([&] { g.read(1, d, 3); }, &text);
  EXPECT_EQ(text, "Invalid Digit: 1 - 4");
  write_bytes(dir / "bad.txt", "3.14X");
  EXPECT_EQ(error_code([&] { TextDigitReader(dir / "bad.txt", false, 0); }), 0);  // radix detection

  EXPECT_EQ(error_code([&] { open_digit_reader(dir / "a", false, 0); }, &text), 0);
  EXPECT_EQ(text, "No Extension found." + dir / "a");
  EXPECT_EQ(error_code([&] { open_digit_reader(dir / "a.TXT", false, 0); }, &text), 0);
  EXPECT_EQ(text, "Unrecognized Extension: .TXT");
}

// One line break that ends the file, as an editor leaves it, is no digit;
// any other byte after the point is one, and the reads check it.
TEST(TextDigits, ALineBreakThatEndsTheFileIsNoDigit) {
  TempFolder dir;
  struct Case {
    const char* bytes;
    u64_t digits;
    bool valid;  // the digits read as values
  } cases[] = {
      {"3.1415\n", 4, true},    {"3.1415\r\n", 4, true}, {"3.\n", 0, true},      {"3.\r\n", 0, true},
      {"3.1415\n\n", 5, false}, {"3.1415\r", 5, false},  {"3.14\n15", 5, false}, {"3.1415\n\r\n", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    write_bytes(dir / "a.txt", c.bytes);
    TextDigitReader r(dir / "a.txt", true, 10);
    EXPECT_EQ(r.get_digits(), c.digits);
    std::vector<u8_t> v(c.digits + 1);
    EXPECT_EQ(error_code([&] { r.read(0, v.data(), c.digits); }) == -1, c.valid);  // -1: no error
    // as the viewer opens it, the radix found from the first 64 bytes
    if (c.valid) {
      EXPECT_EQ(open_digit_reader(dir / "a.txt", false, 0)->get_digits(), c.digits);
    }
  }
}

TEST(TextDigits, WriterErrorsAndAbandon) {
  TempFolder dir;
  std::string text;
  EXPECT_EQ(error_code([&] { TextWriter(dir / "x.txt", "31", true, 10); }, &text), DIGIT_BAD_PARAMETER);
  EXPECT_EQ(text, "No decimal place was found.");
  EXPECT_EQ(error_code([&] { TextWriter(dir / "x.txt", "3.", true, 8); }), DIGIT_BAD_RADIX);
  EXPECT_TRUE(list(dir.path).empty());

  // an empty leading text writes digits only; such a file has no point to find
  {
    TextWriter w(dir / "bare.txt", "", true, 10);
    u8_t d[3] = {1, 2, 3};
    w.write(d, 3);
    error_code([&] { w.finish(); }, &text);
    EXPECT_EQ(text, "Unexpected End of File\n" + dir / "bare.txt");
    EXPECT_EQ(read_bytes(dir / "bare.txt"), "123");
  }

  // destroyed before finish: the digits stay under the temporary name only
  const std::string path = dir / "cut.txt";
  {
    TextWriter w(path, "3.", true, 10);
    u8_t d[3] = {1, 4, 1};
    w.write(d, 3);
    w.push(d, 3);  // waiting in the buffer: not written
  }
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(read_bytes(TextWriter::partial_name(path)), "3.141");
  {
    TextWriter w(path, "3.", true, 10);
    u8_t d[1] = {1};
    w.write(d, 1);
    w.remove_files();
    EXPECT_EQ(error_code([&] { w.write(d, 1); }), DIGIT_MISUSE);
  }
  EXPECT_FALSE(exists(TextWriter::partial_name(path)));
  {
    TextWriter w(path, "3.", true, 10);
    w.finish();
    w.remove_files();
  }
  EXPECT_FALSE(exists(path));
}

}  // namespace
