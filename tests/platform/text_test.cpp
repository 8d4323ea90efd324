/*
 * Tests the text utilities. These cover number formatting with thousands separators and binary
 * units, printf-style doubles, key-value lines, and conversion between UTF-8, UTF-16, UTF-32 and
 * wide strings. Also covered are the digit and suffix parsers, hexadecimal word encoding, the
 * validation moduli and UTF-8 file operations. Most tests are tables of inputs with exact expected
 * strings; two sweep whole ranges, every Unicode scalar value and every byte size from 1000 up in
 * about 1% steps. A local Miller-Rabin check verifies the moduli, and the file tests work in a
 * fresh temporary folder per test.
 */
#include "platform/text.h"
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "tests/platform/console_capture.h"

using namespace kzp;

// Commas go between groups of three digits counted from the right, up to the 20-digit maximum.
TEST(TextNumbers, Commas) {
  struct Case {
    u64_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {10000, "10,000"},
      {100000, "100,000"},
      {999999, "999,999"},
      {1000000, "1,000,000"},
      {12345678, "12,345,678"},
      {UINT64_MAX, "18,446,744,073,709,551,615"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_string_commas(c.value), c.text) << c.value;
}

TEST(TextNumbers, BytesAtTheUnitBoundaries) {
  struct Case {
    u64_t value;
    const char* text;
  };
  // Below 1000 the exact count is shown. From 1000 up, the value is divided by a power of 1024 and
  // shown in four characters: two decimals below 10, one below 100, none below 1000. 1018/1024 =
  // 0.994 shows 0.99, but 1019/1024 = 0.995 rounds to 1.00. 1023999/1024 = 999.999 would round to
  // 1000, so it moves up to 0.98 MiB.
  const Case cases[] = {
      {0, "0 bytes"},           {999, "999 bytes"},       {1000, "0.98 KiB"},       {1013, "0.99 KiB"},
      {1018, "0.99 KiB"},       {1019, "1.00 KiB"},       {1023, "1.00 KiB"},       {1024, "1.00 KiB"},
      {1536, "1.50 KiB"},       {10234, "9.99 KiB"},      {10239, "10.0 KiB"},      {10240, "10.0 KiB"},
      {102399, " 100 KiB"},     {102400, " 100 KiB"},     {1022976, " 999 KiB"},    {1023999, "0.98 MiB"},
      {1024000, "0.98 MiB"},    {1048576, "1.00 MiB"},    {1073741824, "1.00 GiB"}, {1ull << 40, "1.00 TiB"},
      {1ull << 50, "1.00 PiB"}, {1ull << 60, "1.00 EiB"}, {UINT64_MAX, "16.0 EiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_string_bytes(c.value), c.text) << c.value;
}

TEST(TextNumbers, BytesAreFourCharactersAndClose) {
  // Every size from 1000 on: a four-character number that, read back in its
  // unit, lies within 1% of the value.
  const char* units[] = {" KiB", " MiB", " GiB", " TiB", " PiB", " EiB"};
  // Starts at 1000, the first size shown in a unit.
  u64_t n = 1000;
  while (true) {
    std::string s = to_string_bytes(n);
    ASSERT_EQ(s.size(), 8u) << n;
    int unit = -1;
    for (int u = 0; u < 6; u++)
      if (s.substr(4) == units[u]) unit = u;
    ASSERT_GE(unit, 0) << s;
    // Reads the four characters back and multiplies by 1024^(unit+1); atof skips the leading space
    // of values such as 100.
    double shown = std::atof(s.substr(0, 4).c_str()) * std::ldexp(1.0, 10 * (unit + 1));
    EXPECT_NEAR(shown / (double)n, 1.0, 0.01) << n << " -> " << s;
    // Steps of about n/97 grow n by roughly 1% each time, covering the 64-bit range in a few
    // thousand iterations. The check before the addition stops just short of overflow.
    u64_t step = n / 97 + 1;
    if (n > UINT64_MAX - step) break;
    n += step;
  }
}

TEST(TextNumbers, FormatsAndSigns) {
  EXPECT_EQ(to_string_u(1048576, FORMAT_PLAIN), "1048576");
  EXPECT_EQ(to_string_u(1048576, FORMAT_COMMAS), "1,048,576");
  EXPECT_EQ(to_string_u(1048576, FORMAT_BYTES), "1.00 MiB");
  EXPECT_EQ(to_string_u(1048576, FORMAT_COMMAS_UNITS), "1,048,576 (1.00 MiB)");
  // Format values outside the enumeration fall back to plain digits.
  EXPECT_EQ(to_string_u(1048576, static_cast<NumberFormat>(7)), "1048576");
  EXPECT_EQ(to_string_u(1048576, static_cast<NumberFormat>(-1)), "1048576");

  // Signed variants put the minus before the number and again inside the parentheses. INT64_MIN is
  // 2^63 bytes in magnitude, shown as -8.00 EiB.
  EXPECT_EQ(to_string_s(-1536, FORMAT_BYTES), "-1.50 KiB");
  EXPECT_EQ(to_string_s(-1536, FORMAT_COMMAS), "-1,536");
  EXPECT_EQ(to_string_s(-1536, FORMAT_COMMAS_UNITS), "-1,536 (-1.50 KiB)");
  EXPECT_EQ(to_string_s(-1536, FORMAT_PLAIN), "-1536");
  EXPECT_EQ(to_string_s(0, FORMAT_COMMAS_UNITS), "0 (0 bytes)");
  EXPECT_EQ(to_string_s(INT64_MIN, FORMAT_COMMAS), "-9,223,372,036,854,775,808");
  EXPECT_EQ(to_string_s(INT64_MIN, FORMAT_BYTES), "-8.00 EiB");
  EXPECT_EQ(to_string_s(INT64_MAX, FORMAT_PLAIN), "9223372036854775807");
  EXPECT_EQ(to_string_commas_s(-999), "-999");
  EXPECT_EQ(to_string_bytes_s(2048), "2.00 KiB");

  std::string text = "n=";
  // append_commas adds to the existing text rather than replacing it.
  append_commas(text, -1234567);
  EXPECT_EQ(text, "n=-1,234,567");
}

TEST(TextNumbers, Doubles) {
  struct Case {
    std::string got;
    const char* expected;
  };
  // to_string_fixed matches printf %.*f and to_string_double matches %.*g. Halfway cases round to
  // even, so -1.5 gives -2 and -2.5 gives -2. %g drops trailing zeros and switches to exponent
  // form once the exponent reaches the precision: 1234567 becomes 1.23457e+06 while 123456 stays.
  const Case cases[] = {
      {to_string_fixed(3.14159, 2), "3.14"},
      {to_string_fixed(2.0, 3), "2.000"},
      {to_string_fixed(0.125, 2), "0.12"},  // exactly halfway: to even
      {to_string_fixed(-1.5, 0), "-2"},
      {to_string_fixed(1e20, 1), "100000000000000000000.0"},
      {to_string_fixed(-0.0001, 2), "-0.00"},
      {to_string_fixed_line(1.25, 1), "1.2\r\n"},
      {to_string_double(1.0 / 3, 6), "0.333333"},
      {to_string_double(2.0, 6), "2"},
      {to_string_double(1234567.0, 6), "1.23457e+06"},
      {to_string_double(123456.0, 6), "123456"},
      {to_string_double(1e-5, 6), "1e-05"},
      {to_string_double(0.0001, 3), "0.0001"},
      {to_string_double(3.14159, 3), "3.14"},
      {to_string_double(-2.5, 1), "-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(TextLines, KeyValue) {
  std::string text;
  append_key_value(text, "Constant", "Pi");
  // The value prints signed, as -25. Key and value are tab-separated and each line ends in CRLF.
  append_key_value_u(text, "Digits", -25);
  append_key_value_u(text, "Max", INT64_MAX);
  append_crlf(text);
  EXPECT_EQ(text, "Constant\tPi\r\nDigits\t-25\r\nMax\t9223372036854775807\r\n\r\n");
}

TEST(TextEncoding, KnownEncodings) {
  // Code points and their standard UTF-8 and UTF-16 forms.
  struct Case {
    u32_t code_point;
    const char* utf8;
    std::u16string utf16;
  };
  // The cases sit at the edges of the one-, two-, three- and four-byte UTF-8 forms; code points
  // from 0x10000 up need a UTF-16 surrogate pair.
  const Case cases[] = {
      {0x24, "\x24", u"\x24"},
      {0x7F, "\x7F", u"\x7F"},
      {0x80, "\xC2\x80", u"\x80"},
      {0xA2, "\xC2\xA2", u"\xA2"},
      {0x7FF, "\xDF\xBF", u"\x7FF"},
      {0x800, "\xE0\xA0\x80", u"\x800"},
      {0x20AC, "\xE2\x82\xAC", u"\x20AC"},
      {0xFFFF, "\xEF\xBF\xBF", u"\xFFFF"},
      {0x10000, "\xF0\x90\x80\x80", {0xD800, 0xDC00}},
      {0x10348, "\xF0\x90\x8D\x88", {0xD800, 0xDF48}},
      {0x1F600, "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {0x10FFFF, "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
  };
  for (const Case& c : cases) {
    std::string utf8;
    utf8_append(utf8, c.code_point);
    EXPECT_EQ(utf8, c.utf8) << std::hex << c.code_point;
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << std::hex << c.code_point;
    EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << std::hex << c.code_point;
    EXPECT_EQ(utf8_to_utf32(c.utf8), std::u32string(1, (char32_t)c.code_point));
    EXPECT_EQ(utf32_to_utf16(std::u32string(1, (char32_t)c.code_point)), c.utf16);
  }
}

TEST(TextEncoding, RoundTripsEveryCodePoint) {
  std::u32string all;
  // Every Unicode scalar value: all code points up to 0x10FFFF except the surrogate range
  // 0xD800-0xDFFF.
  for (u32_t c = 0; c <= 0x10FFFF; c++)
    if (c < 0xD800 || c > 0xDFFF) all += (char32_t)c;
  std::string utf8 = utf32_to_utf8(all);
  std::u16string utf16 = utf32_to_utf16(all);
  EXPECT_EQ(utf8_to_utf32(utf8), all);
  EXPECT_EQ(utf16_to_utf8(utf16), utf8);
  EXPECT_EQ(utf8_to_utf16(utf8), utf16);
  EXPECT_EQ(wide_to_utf8(utf8_to_wide(utf8)), utf8);
  EXPECT_EQ(wide_to_utf16(utf16_to_wide(utf16)), utf16);
}

TEST(TextEncoding, MalformedUtf8) {
  struct Case {
    std::string bytes;
    std::u32string decoded;
  };
  const Case cases[] = {
      {"\xE2\x41", U"\uFFFDA"},     // the non-continuation byte is kept
      {"\xF8\x80\x80", U"\uFFFD"},  // one replacement for the lead and its tail
      {"\x80", U"\uFFFD"},          // a stray continuation byte
      {"\x80\x80\x80z", U"\uFFFDz"},
      {"a\xE2\x82", U"a\uFFFD"},          // cut short by the end of the text
      {"\xF4\x90\x80\x80!", U"\uFFFD!"},  // above U+10FFFF
      {"\xFF", U"\uFFFD"},
      {"\xC0\x80", std::u32string(1, U'\0')},  // overlong forms are decoded as they are
      {"\xED\xA0\x80", U"\xD800"},             // and so are encoded surrogates
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_utf32(c.bytes), c.decoded);

  // The cursor lands where the next character starts.
  const std::string e2 = "\xE2\x41";
  const char* p = e2.data();
  // A lead byte followed by a non-continuation byte consumes only the lead, so the A is decoded
  // next.
  EXPECT_EQ(utf8_decode(p, e2.data() + e2.size()), REPLACEMENT_CHARACTER);
  EXPECT_EQ(p, e2.data() + 1);
  const std::string f8 = "\xF8\x80\x80";
  p = f8.data();
  // An invalid lead consumes its continuation bytes as well, so all three bytes yield one
  // replacement.
  EXPECT_EQ(utf8_decode(p, f8.data() + f8.size()), REPLACEMENT_CHARACTER);
  EXPECT_EQ(p, f8.data() + 3);

  const std::string tail = "\x80\xBF\xC0";
  p = tail.data();
  // Stops at the first byte that is not a continuation byte; 0xC0 is a lead byte, so two bytes are
  // skipped.
  utf8_skip_continuation(p, tail.data() + tail.size());
  EXPECT_EQ(p, tail.data() + 2);
}

TEST(TextEncoding, MalformedUtf16AndUtf32) {
  // A lone or misordered surrogate becomes one U+FFFD each, and a character after an unpaired high
  // surrogate is kept.
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, (char16_t)0xDC00)), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, (char16_t)0xD800)), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD800, 'a'}),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xDC00, 0xD800}), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // UTF-32 values above 0x10FFFF are replaced as well.
  EXPECT_EQ(utf32_to_utf8(std::u32string(1, (char32_t)0x110000)), "\xEF\xBF\xBD");
  EXPECT_EQ(utf32_to_utf16(std::u32string(1, (char32_t)0xFFFFFFFF)), u"\uFFFD");
}

TEST(TextParsers, DigitsAndSuffixes) {
  struct Case {
    const char* text;
    u64_t digits;
    u64_t count;
  };
  // parse_digits reads the leading decimal digits. parse_count_suffix then scales by a decimal
  // suffix in either case: k thousand, m million, b billion, t trillion. Unknown suffixes are
  // ignored, and text not starting with a digit gives 0.
  const Case cases[] = {
      {"25m", 25, 25000000}, {"7x", 7, 7},          {"", 0, 0},
      {"12K", 12, 12000},    {"3b", 3, 3000000000}, {"2T", 2, 2000000000000},
      {"9M", 9, 9000000},    {"x5", 0, 0},          {"18446744073709551615", UINT64_MAX, UINT64_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_digits(c.text), c.digits) << c.text;
    // The std::string overloads must agree with the pointer overloads.
    EXPECT_EQ(parse_digits(std::string(c.text)), c.digits) << c.text;
    EXPECT_EQ(parse_count_suffix(c.text), c.count) << c.text;
    EXPECT_EQ(parse_count_suffix(std::string(c.text)), c.count) << c.text;
  }
}

TEST(TextHex, WordsRoundTrip) {
  // Each word becomes 16 lowercase hex digits with no terminator, so results are compared by
  // explicit length.
  char buffer[16 * 3];
  word_to_hex(buffer, 0x0123456789abcdefull);
  EXPECT_EQ(std::string(buffer, 16), "0123456789abcdef");
  word_to_hex(buffer, 0);
  EXPECT_EQ(std::string(buffer, 16), "0000000000000000");

  // A fixed seed makes the random words repeatable.
  std::srand(12345);
  for (int i = 0; i < 1000; i++) {
    u64_t w = random_word();
    word_to_hex(buffer, w);
    EXPECT_EQ(hex_to_word(buffer), w);
  }
  const u64_t words[3] = {UINT64_MAX, 1, 0xfedcba9876543210ull};
  words_to_hex(buffer, words, 3);
  EXPECT_EQ(std::string(buffer, 48), "ffffffffffffffff0000000000000001fedcba9876543210");
  u64_t back[3];
  // hex_to_words returns the number of characters consumed, 16 per word.
  EXPECT_EQ(hex_to_words(back, buffer, 3), 48u);
  EXPECT_EQ(std::vector<u64_t>(back, back + 3), std::vector<u64_t>(words, words + 3));
}

// random_word is expected to follow std::srand: reseeding reproduces the first word, and OR-ing 64
// words must set every bit.
TEST(TextHex, RandomWordsFillAll64Bits) {
  std::srand(1);
  u64_t first = random_word();
  u64_t seen = 0;
  for (int i = 0; i < 64; i++) seen |= random_word();
  EXPECT_EQ(seen, UINT64_MAX);
  std::srand(1);
  EXPECT_EQ(random_word(), first);
}

namespace {

// Computes a * b mod m by adding a doubled a for each set bit of b, so no 128-bit product is
// needed.
u64_t mul_mod(u64_t a, u64_t b, u64_t m) {
  // Double and add: operands below 2^63 never overflow.
  u64_t r = 0;
  a %= m;
  for (; b; b >>= 1) {
    if (b & 1) r = (r + a) % m;
    a = (a + a) % m;
  }
  return r;
}

// Miller-Rabin with the first twelve primes as bases, which is known to decide every 64-bit n. It
// expects an odd n larger than those bases, as every modulus here is.
bool is_prime(u64_t n) {
  u64_t d = n - 1;
  int s = 0;
  while (!(d & 1)) d >>= 1, s++;
  for (u64_t a : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
    u64_t x = 1, base = a, e = d;
    for (; e; e >>= 1, base = mul_mod(base, base, n))
      if (e & 1) x = mul_mod(x, base, n);
    // An x of 1 or n - 1 after the odd power means this base finds no witness.
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    // Squares up to s - 1 times looking for n - 1; if it never appears, the base proves n
    // composite.
    for (int i = 1; i < s && composite; i++) {
      x = mul_mod(x, x, n);
      if (x == n - 1) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

}  // namespace

TEST(TextHex, ValidationModuliAreDistinctPrimesBelow2To63) {
  std::set<u64_t> moduli;
  for (upL_t i = 0; i < 16; i++) {
    u64_t m = validation_modulus(i);
    // Each modulus is 2^63 minus its table offset, which keeps it below 2^63 as mul_mod requires.
    EXPECT_EQ(m, (1ull << 63) - VALIDATION_MODULUS_OFFSETS[i]);
    EXPECT_TRUE(is_prime(m)) << i;
    moduli.insert(m);
  }
  EXPECT_EQ(moduli.size(), 16u);
  // 2^63 - 1 is composite, so a false result here shows the check can fail.
  EXPECT_FALSE(is_prime((1ull << 63) - 1));  // the check itself can say no
}

// Each test gets its own folder under /tmp, created in SetUp and removed with rm -rf in TearDown.
class TextFiles : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char pattern[] = "/tmp/tarnex_text_XXXXXX";
    // An ASSERT in SetUp stops the test if the folder cannot be made.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  static void write(const std::string& path, const std::string& data) { std::ofstream(path) << data; }
  static std::string read(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

TEST_F(TextFiles, CreateRenameDelete) {
  // The folder name contains non-ASCII UTF-8 bytes, so the UTF-8 path handling is exercised.
  std::string sub = dir + "/d\xC3\xA9j\xC3\xA0";
  create_directory_utf8(sub);
  create_directory_utf8(sub);  // already there: ignored
  struct stat st;
  ASSERT_EQ(::stat(sub.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  write(sub + "/new", "new data");
  write(sub + "/old", "old data");
  // Renaming onto an existing file replaces it and returns 0, and the source name disappears.
  EXPECT_EQ(rename_file_utf8(sub + "/new", sub + "/old"), 0);  // replaces the target
  EXPECT_EQ(read(sub + "/old"), "new data");
  EXPECT_NE(::access((sub + "/new").c_str(), F_OK), 0);

  delete_file_utf8(sub + "/old");
  EXPECT_NE(::access((sub + "/old").c_str(), F_OK), 0);
  // Deleting a missing file is silently ignored.
  delete_file_utf8(sub + "/missing");  // ignored
}

TEST_F(TextFiles, FailedRenameWithoutTerminalGivesUpAfterAFewAttempts) {
  // The source does not exist, so every rename attempt fails with ENOENT.
  std::string from = dir + "/missing", to = dir + "/target";
  // A delay of 1 keeps the repeated attempts fast; 1000 is set back afterwards.
  set_unattended_retry_delay(1);
  std::string out;
  {
    kzp_test::StdoutCapture capture;
    // stdin is pointed at /dev/null so the rename sees no terminal and retries on its own; the
    // original descriptor is saved with dup and restored.
    int fd = ::open("/dev/null", O_RDONLY);
    int saved = ::dup(0);
    ::dup2(fd, 0);
    EXPECT_EQ(rename_file_utf8(from, to), ENOENT);
    ::dup2(saved, 0);
    ::close(saved);
    ::close(fd);
    // finish ends the capture and returns what was printed.
    out = capture.finish();
  }
  set_unattended_retry_delay(1000);
  // One report per attempt, then the caller gets the error back.
  size_t reports = 0;
  for (size_t at = out.find("Unable to rename file."); at != std::string::npos;
       at = out.find("Unable to rename file.", at + 1))
    reports++;
  // UNATTENDED_RETRIES retries follow the first attempt, each printing a report.
  EXPECT_EQ(reports, UNATTENDED_RETRIES + 1);
  // The report includes the error number (2, which is ENOENT on Linux) and the target path.
  EXPECT_NE(out.find("Error Code: 2\n"), std::string::npos);
  EXPECT_NE(out.find("/target\n"), std::string::npos);
}
