/*
 * Unit tests of the command-line layer: splitting a word into key and value at its first colon,
 * building Arguments from narrow, wide and vector word lists, the lenient number readers, the
 * strict readers that leave their output untouched when they refuse, and dispatch through an
 * OptionTable whose handlers take their own values. Each table-driven loop streams the input text
 * into the failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "app/command_line.h"

using namespace kzp::CommandLine;

TEST(CommandLine, SplitsAtTheFirstColonOnly) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  };
  // A word without a colon gets an empty value, and a drive-letter path splits at its drive colon,
  // keeping the rest whole.
  const Case cases[] = {
      {"pause:1", "pause", "1"},
      {"-swap:raid0", "-swap", "raid0"},
      {"C:\\digits:x", "C", "\\digits:x"},
      {"key:", "key", ""},
      {"key", "key", ""},
      {":v", "", "v"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    auto kv = split_key_value(c.text);
    EXPECT_EQ(kv.first, c.key) << c.text;
    EXPECT_EQ(kv.second, c.value) << c.text;
  }
}

TEST(CommandLine, ArgumentsKeepRawWordsAndPairsWithCursorAfterProgram) {
  // argv[0] is kept at index 0 of arguments and pairs; the cursor starts past it at 1.
  const char* argv[] = {"/bin/prog", "bench:xyz", "-TD:8"};
  Arguments a(3, argv);
  ASSERT_EQ(a.count(), 3u);
  EXPECT_EQ(a.cursor, 1u);
  EXPECT_EQ(a.arguments[1], "bench:xyz");
  EXPECT_EQ(a.pairs[1].first, "bench");
  EXPECT_EQ(a.pairs[2].second, "8");
}

TEST(CommandLine, WideArgumentsAreConvertedBeforeSplitting) {
  // 0xD800 with no low surrogate after it becomes U+FFFD, whose UTF-8 bytes EF BF BD are expected
  // before the x.
  const char16_t bad[] = {u'k', u':', 0xD800, u'x', 0};  // unpaired surrogate
  const char16_t* argv[] = {u"prog", u"-o:C:\u00e9t\u00e9", bad};
  Arguments a(3, argv);
  EXPECT_EQ(a.pairs[1].first, "-o");
  // U+00E9 is C3 A9 in UTF-8, and the value keeps the second colon.
  EXPECT_EQ(a.pairs[1].second, "C:\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(a.pairs[2].second, "\xef\xbf\xbdx");
}

TEST(CommandLine, ValueReaders) {
  struct Case {
    const char* text;
    long long value;
  };
  // Reading stops at the first character that is neither a digit nor a known suffix: "1.5b" stops
  // at the dot, "3kz" applies k then stops, and a lone "-" or letters give 0.
  const Case scaled[] = {
      {"", 0},           {"25", 25},  {"2k", 2000}, {"2K", 2000},
      {"-3M", -3000000}, {"1.5b", 1}, {"7x", 7},    {"4t", 4000000000000LL},
      {"3kz", 3000},     {"-", 0},    {"abc", 0},   {"-1", -1},
  };
  for (const auto& c : scaled) EXPECT_EQ(parse_scaled_int(c.text), c.value) << c.text;
  // Overflow wraps instead of failing.
  EXPECT_EQ(parse_scaled_int("18446744073709551615"), -1);

  // Digits only: no sign ("-4" gives 0) and no suffix ("5k" gives 5).
  const Case plain[] = {{"", 0}, {"abc", 0}, {"8x", 8}, {"123", 123}, {"5k", 5}, {"-4", 0}};
  for (const auto& c : plain) EXPECT_EQ(parse_plain_decimal(c.text), (unsigned long long)c.value) << c.text;

  const Case counts[] = {{"25m", 25000000}, {"1b", 1000000000}, {"100", 100}, {"3K", 3000}, {"-2k", 0}, {"", 0}};
  for (const auto& c : counts) EXPECT_EQ(parse_suffixed_count(c.text), (unsigned long long)c.value) << c.text;
}

// A tiny mode table: "-a" takes its value, "-n" consumes its argument but
// refuses the value.
struct Settings {
  std::vector<std::string> seen;
};
// on_a returns 0; on_refuse returns nonzero after taking its value, so the test can see that a
// refused option still moves the cursor.
static int on_a(Settings& s, Arguments& args) {
  s.seen.push_back("a=" + args.take_value());
  return 0;
}
static int on_refuse(Settings& s, Arguments& args) {
  args.take_value();
  s.seen.push_back("refused");
  return 1;
}
static const OptionTable<Settings> mode_table = {{"-a", on_a}, {"-n", on_refuse}};

TEST(CommandLine, DispatchRunsHandlersThatConsumeTheirArguments) {
  // Three dispatches move the cursor from 1 to 4; "-a:x:y" splits only at the first colon, giving
  // the value "x:y".
  Arguments a(std::vector<std::string>{"prog", "-n:bad", "-a:1", "-a:x:y", "-z"});
  Settings s;
  EXPECT_TRUE(a.dispatch(mode_table, s, true));  // refused value still consumed
  EXPECT_TRUE(a.dispatch(mode_table, s, true));
  EXPECT_TRUE(a.dispatch(mode_table, s, true));
  EXPECT_EQ(a.cursor, 4u);
  EXPECT_FALSE(a.dispatch(mode_table, s, false));  // unknown, not required: stays put
  EXPECT_EQ(a.cursor, 4u);
  EXPECT_EQ(s.seen, (std::vector<std::string>{"refused", "a=1", "a=x:y"}));
}

TEST(CommandLine, MissingArgumentThrowsExpectedMoreParameters) {
  Arguments a(std::vector<std::string>{"prog", "-a:1"});
  Settings s;
  // This consumes "-a:1"; the next call finds the cursor at the end and throws, whether the key is
  // required or not.
  a.dispatch(mode_table, s, true);
  try {
    a.dispatch(mode_table, s, true);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_NE(dynamic_cast<const CommandLineException*>(&e), nullptr);
    EXPECT_STREQ(e.what(), "Expected more parameters.");
  }
  EXPECT_THROW(a.take_value(), CommandLineException);
  // An empty list (cursor 1, nothing to read) behaves the same.
  Arguments empty;
  EXPECT_THROW(empty.dispatch(mode_table, s, false), CommandLineException);
}

TEST(CommandLineDeathTest, UnknownRequiredKeyIsFatalWithItsKey) {
  // Keys compare exactly: -td is not -TD.
  Arguments a(std::vector<std::string>{"prog", "-td:4"});
  Settings s;
  // Inside the death-test child stdout is sent to stderr, the stream EXPECT_EXIT matches against.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        a.dispatch(mode_table, s, true);
      },
      testing::ExitedWithCode(1), "Invalid Parameter: -td\n");
}

TEST(CommandLine, StrictReadersRefuseWhatIsNotANumber) {
  struct Case {
    const char* text;
    bool ok;
    unsigned long long value;
  };
  // Each row starts v at 7, so a refusal is seen to leave the output unchanged; the largest 64-bit
  // value is taken and one more is refused.
  const Case counts[] = {{"0", true, 0},
                         {"65536", true, 65536},
                         {"", false, 0},
                         {"-2", false, 0},
                         {"abc", false, 0},
                         {"8x", false, 0},
                         {"+3", false, 0},
                         {"18446744073709551615", true, ~0ull},
                         {"18446744073709551616", false, 0}};
  for (const auto& c : counts) {
    kzp::u64_t v = 7;
    EXPECT_EQ(read_count(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 7) << c.text;
  }
  // Strict suffixed counts refuse fractions, doubled suffixes, signs and a bare suffix, and
  // 18446744073709552 times 10^12 is refused because it does not fit in 64 bits.
  const Case suffixed[] = {{"25m", true, 25000000}, {"1b", true, 1000000000}, {"2T", true, 2000000000000ull},
                           {"100", true, 100},      {"1.5b", false, 0},       {"25mm", false, 0},
                           {"-1m", false, 0},       {"m", false, 0},          {"18446744073709552t", false, 0}};
  for (const auto& c : suffixed) {
    kzp::u64_t v = 7;
    EXPECT_EQ(read_suffixed_count(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 7) << c.text;
  }
  // Units are binary and case-insensitive, with an optional "B" or "iB" and a space: 2.5 x 2^30 =
  // 5 x 2^29. A fraction is refused when the result would not be whole bytes, as with "1.5".
  const Case sizes[] = {{"1G", true, 1ull << 30},
                        {"2.5gb", true, 5ull << 29},
                        {"768MB", true, 768ull << 20},
                        {"4 KiB", true, 4096},
                        {"100", true, 100},
                        {"7E", true, 7ull << 60},
                        {"8E", false, 0},  // 2^63 does not fit
                        {"99999999999999999999999", false, 0},
                        {"1Q", false, 0},
                        {"", false, 0},
                        {"-1", false, 0},
                        {"1.5", false, 0},  // a fraction of a byte
                        {"1.G", false, 0},
                        {"1GX", false, 0}};
  for (const auto& c : sizes) {
    kzp::u64_t v = 7;
    EXPECT_EQ(read_byte_size(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 7) << c.text;
  }
}
