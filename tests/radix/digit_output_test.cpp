// The digit output of a number in memory: the decimal and hexadecimal digits
// in the files against the naive conversion and the words themselves, the
// statistics, the binary hash, the verification that catches a corrupted
// converted word before any file exists, and the bounded retries.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "digits/kqd_format.h"
#include "platform/hashes/hash61.h"
#include "platform/memory/stack_allocator.h"
#include "platform/console/status_line.h"
#include "radix/cbr_check.h"
#include "radix/digit_output.h"
#include "radix_test_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;
using namespace radixtest;
using storage_test::exists;
using storage_test::read_bytes;
using storage_test::TempFolder;

namespace {

template <typename T>
class DigitOutput : public ::testing::Test {};
// Instantiates every TYPED_TEST below once for each word type in WordTypes.
TYPED_TEST_SUITE(DigitOutput, WordTypes);

// A number over its own words: the fraction words, least significant first,
// then the integer word when there is one.
template <typename W>
struct Number {
  // x.T points into this vector, so a copied Number keeps x pointing at the source's words; the
  // tests build each Number in place and never copy it.
  std::vector<W> words;
  BigFloat<W> x;
  Number(const std::vector<W>& fraction, bool with_integer, W integer) : words(fraction) {
    if (with_integer) words.push_back(integer);
    x.T = words.data();
    x.L = words.size();
    // The negative exponent puts the radix point just above the fraction words: for three fraction
    // words and integer 7, L = 4, exp = -3, and the value is 7 + fraction / W^3.
    x.exp = -(s64_t)fraction.size();
  }
};

// A run context over real tables and a heap-backed arena.
template <typename W>
struct Run {
  std::unique_ptr<BasicParallelizer> framework;
  StackAllocator allocator;
  RunContext rc;
  // More than one task selects the "pushpool" framework and one task selects "none". The arena is
  // at least 16 MiB, or 16 bytes per digit once the digits pass one million.
  explicit Run(u64_t digits, upL_t tasks = 1)
      : framework(make_parallelizer(tasks > 1 ? "pushpool" : "none")),
        allocator(nullptr, (upL_t)std::max<u64_t>(16 << 20, 16 * digits)) {
    // The tables are sized from twice the number of radix words the digits need, plus eight words.
    rc.tables = Converter<W>::tables_for(DecimalRadix<W>::R, 2 * (digits / DecimalRadix<W>::DIGITS + 8));
    rc.framework = framework.get();
    rc.tasks = tasks;
    rc.allocator = &allocator;
  }
};

// The decimal digits of x = fraction as values, floor(x 10^n) digit by digit.
template <typename W>
std::vector<u8_t> naive_decimal(std::vector<W> fraction, u64_t n) {
  // The fraction is taken by value because the loop changes its words in place; an empty fraction
  // gives n zeros.
  std::vector<u8_t> v(n);
  for (u64_t i = 0; i < n; i++)
    v[i] = fraction.empty() ? 0 : (u8_t)kzp_mul_uW_ip(fraction.data(), fraction.size(), W(10), W(0));
  return v;
}

std::string as_chars(const std::vector<u8_t>& v, size_t from = 0) {
  std::string s;
  // Digit values 0 to 15 index the table; from skips that many leading digits.
  for (size_t i = from; i < v.size(); i++) s += "0123456789abcdef"[v[i]];
  return s;
}

TYPED_TEST(DigitOutput, DecimalDigitsStatisticsAndHash) {
  using W = TypeParam;
  std::mt19937_64 rng(31);
  // half is the top bit of one word, so the fraction {0, 0, half} is exactly 1/2; with kind 1 at n
  // = 57 the expected text is "0.5" followed by 56 zeros.
  const W half = (W)1 << (8 * sizeof(W) - 1);
  struct Case {
    u64_t n;
    bool integer;
    int kind;  // 0 random, 1 exactly one half
  };
  // The lengths cover no digits, one digit, 19 digits, both sides of the 100-digit limit on the
  // last-digits window, and a long run.
  for (Case c : std::vector<Case>{{0, false, 0},
                                  {1, true, 0},
                                  {19, false, 0},
                                  {100, true, 0},
                                  {101, false, 0},
                                  {1000, true, 0},
                                  {SMALL ? 3000ull : 30000ull, false, 0},
                                  {57, false, 1}}) {
    TempFolder folder;
    std::vector<W> fraction = random_fraction<W>(rng, (size_t)(c.n / 8 + 4), 0);
    if (c.kind == 1) fraction = {W(0), W(0), half};
    Number<W> num(fraction, c.integer, W(7));
    Run<W> run(c.n);
    OutputDigitStats stats;
    kzp_test::ScopedCapture capture;
    write_decimal_B<W>(stats, c.n, DigitOutputSettings{folder.path, 0}, "Test", "Case", run.rc, num.x);

    const std::vector<u8_t> want = naive_decimal<W>(fraction, c.n);
    const std::string text = read_bytes(folder / "Test - Dec - Case.txt");
    // The file holds only "7." or "0." and the digits, with no line break after them.
    EXPECT_EQ(text, std::string(c.integer ? "7." : "0.") + as_chars(want)) << c.n;
    // Counts, last digits and floor(x 10^n) mod p.
    for (int v = 0; v < 10; v++)
      EXPECT_EQ(stats.counts.dec[v], (u64_t)std::count(want.begin(), want.end(), (u8_t)v)) << c.n;
    // The window starts at a multiple of 50 and keeps 51 to 100 digits. For n = 1000, (1000 - 51)
    // / 50 * 50 = 900. For n = 101 it starts at 50. At or below 100 digits every digit is kept.
    const u64_t first = c.n <= 100 ? 0 : (c.n - 51) / 50 * 50;
    EXPECT_EQ(stats.last_digits.first, first);
    EXPECT_EQ(std::string(stats.last_digits.text), as_chars(want, first));
    u64_t h = c.integer ? 7 : 0;
    // The hash starts from the integer digit and folds in each digit as h * 10 + v under hash61
    // arithmetic.
    for (u8_t v : want) h = hash61_add(hash61_mul(h, 10), v);
    EXPECT_EQ(stats.binary_hash, h) << c.n;
    ASSERT_TRUE(stats.reader != nullptr);
    EXPECT_EQ(stats.reader->get_digits(), c.n);
    const std::string out = capture.sink.text;
    EXPECT_NE(out.find("Base Converting:\n"), std::string::npos);
    // A missing verify line gives npos on the left and fails, so verification must be printed
    // before writing begins.
    EXPECT_LT(out.find("Verifying Base Conversion...\n"), out.find("Writing Decimal Digits:   "));
    // For n = 0 this still expects the line "0  digits written".
    EXPECT_NE(out.find(to_string_commas(c.n) + "  digits written\n"), std::string::npos);
  }
}

// Long enough that the digits are made and counted in pieces on several
// tasks: the file, the statistics and the hash of one task.
TYPED_TEST(DigitOutput, ManyTasksWriteTheDigitsOfOneTask) {
  using W = TypeParam;
  if (SMALL) GTEST_SKIP() << "too long for the emulator";
  std::mt19937_64 rng(32);
  const u64_t n = 3000017;
  std::vector<W> fraction = random_fraction<W>(rng, (size_t)(n / (3 * sizeof(W)) + 4), 3);
  Number<W> num(fraction, true, W(3));
  struct Result {
    std::string text;
    OutputDigitStats stats;
  };
  auto output = [&](upL_t tasks) {
    TempFolder folder;
    Run<W> run(n, tasks);
    Result r;
    kzp_test::ScopedCapture capture;
    write_decimal_B<W>(r.stats, n, DigitOutputSettings{folder.path, 0}, "Test", "Tasks", run.rc, num.x);
    r.text = read_bytes(folder / "Test - Dec - Tasks.txt");
    // Releasing the reader here, before the folder is removed at the end of the lambda, keeps the
    // returned Result from holding a reader over deleted files.
    r.stats.reader.reset();
    return r;
  };
  const Result one = output(1);
  // The n digits plus the two characters "3.".
  ASSERT_EQ(one.text.size(), n + 2);
  for (upL_t tasks : {3, 8}) {
    const Result many = output(tasks);
    // Compared as a bool so that a failure does not print two multi-megabyte texts.
    EXPECT_TRUE(many.text == one.text) << tasks;
    for (int v = 0; v < 10; v++) EXPECT_EQ(many.stats.counts.dec[v], one.stats.counts.dec[v]) << tasks;
    EXPECT_EQ(many.stats.binary_hash, one.stats.binary_hash) << tasks;
    EXPECT_EQ(std::string(many.stats.last_digits.text), std::string(one.stats.last_digits.text)) << tasks;
  }
  // The counts add up to the digits written.
  u64_t total = 0;
  for (int v = 0; v < 10; v++) total += one.stats.counts.dec[v];
  EXPECT_EQ(total, n);
}

TYPED_TEST(DigitOutput, CompressedFilesTakeTheSameDigits) {
  using W = TypeParam;
  std::mt19937_64 rng(33);
  TempFolder folder;
  const u64_t n = 777;
  std::vector<W> fraction = random_fraction<W>(rng, 90, 3);
  Number<W> num(fraction, true, W(3));
  Run<W> run(n);
  OutputDigitStats stats;
  kzp_test::ScopedCapture capture;
  // KQD_ONE_FILE writes a compressed file named with the suffix " - 0" in place of a text file;
  // the digits are then read back through stats.reader.
  write_decimal_B<W>(stats, n, DigitOutputSettings{folder.path, KQD_ONE_FILE}, "Pi", "Chudnovsky", run.rc, num.x);
  ASSERT_TRUE(exists(folder / "Pi - Dec - Chudnovsky - 0.kqd"));
  std::vector<u8_t> got(n);
  stats.reader->read(0, got.data(), n);
  EXPECT_EQ(std::string(got.begin(), got.end()), as_chars(naive_decimal<W>(fraction, n)));
  // The integer word 3 appears as "3." at the head of the first digits.
  EXPECT_EQ(stats.reader->get_first_digits(10).substr(0, 2), "3.");
}

TYPED_TEST(DigitOutput, HexadecimalDigits) {
  using W = TypeParam;
  // S is the number of hexadecimal digits in one word.
  const u64_t S = 2 * sizeof(W);
  std::mt19937_64 rng(35);
  std::vector<W> fraction = random_fraction<W>(rng, 12, 0);
  fraction.back() |= 1;
  std::string all;  // every hexadecimal digit of the fraction, top word first
  // The loop goes from the most significant word down, high nibble first, which is the order the
  // file prints.
  for (size_t i = fraction.size(); i-- > 0;)
    for (int k = (int)S - 1; k >= 0; k--) all += "0123456789abcdef"[(fraction[i] >> (4 * k)) & 15];
  // The lengths are a single digit, one digit past the first word and every digit of all 12 words.
  for (u64_t a : {(u64_t)1, S + 1, 12 * S}) {
    for (bool integer : {false, true}) {
      TempFolder folder;
      Number<W> num(fraction, integer, W(0xABC));
      Run<W> run(64);
      OutputDigitStats stats;
      kzp_test::ScopedCapture capture;
      write_hex_B<W>(stats, a, DigitOutputSettings{folder.path, 0}, "e", "Taylor", run.rc, num.x);
      EXPECT_EQ(read_bytes(folder / "e - Hex - Taylor.txt"), (integer ? "abc." : "0.") + all.substr(0, a));
      u64_t sum = 0;
      for (int v = 0; v < 16; v++) {
        EXPECT_EQ(stats.counts.hex[v], (u64_t)std::count(all.begin(), all.begin() + (siL_t)a, "0123456789abcdef"[v]));
        sum += stats.counts.hex[v];
      }
      EXPECT_EQ(sum, a);
      // Hexadecimal output prints only its writing line, with no conversion or verification lines.
      EXPECT_EQ(capture.sink.text, "Writing Hexadecimal Digits:   " + to_string_commas(a) + "  digits written\n");
    }
  }
  // No hexadecimal digits asked for: nothing printed, nothing written.
  TempFolder folder;
  Number<W> num(fraction, false, 0);
  Run<W> run(64);
  OutputDigitStats stats;
  kzp_test::ScopedCapture capture;
  // A request for zero digits must leave both the console and the folder empty.
  write_hex_B<W>(stats, 0, DigitOutputSettings{folder.path, 0}, "e", "Taylor", run.rc, num.x);
  EXPECT_EQ(capture.sink.text, "");
  EXPECT_TRUE(storage_test::list(folder.path).empty());
}

TYPED_TEST(DigitOutput, ACorruptedConvertedWordIsFatalAndWritesNothing) {
  using W = TypeParam;
  std::mt19937_64 rng(37);
  TempFolder folder;
  std::vector<W> fraction = random_fraction<W>(rng, 40, 0);
  Number<W> num(fraction, false, 0);
  // The child flips the low bit of the middle converted word. It must exit with code 1 and print R
  // and B before the checksum failure; the parent then finds no file written.
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        Run<W> run(300);
        DigitOutputHooks<W>::converted = [](W* words, u64_t count) { words[count / 2] ^= 1; };
        OutputDigitStats stats;
        write_decimal_B<W>(stats, 300, DigitOutputSettings{folder.path, 0}, "Test", "Bad", run.rc, num.x);
      },
      ::testing::ExitedWithCode(1), "R = [0-9]+\nB = [0-9]+\n(.|\n)*Base Conversion Failed: Checksum Mismatch");
  EXPECT_TRUE(storage_test::list(folder.path).empty());
}

template <typename W>
struct FailCount {
  // The hook lambdas capture nothing, so the count of failures still to inject lives in a static,
  // one per word type.
  static inline int left = 0;
};

TYPED_TEST(DigitOutput, ConversionRetriesAreBounded) {
  using W = TypeParam;
  std::mt19937_64 rng(39);
  std::vector<W> fraction = random_fraction<W>(rng, 40, 0);
  Number<W> num(fraction, false, 0);
  // A broken split on the first attempt only: one retry, then the digits.
  {
    TempFolder folder;
    Run<W> run(300);
    FailCount<W>::left = 1;
    // While failures are left, the hook overwrites *next with the word f + 1 below out_end plus 5,
    // modulo R. Afterwards it leaves the split alone.
    CBRTestHooks<W>::split = [](W* out_end, u64_t, u64_t f, W* next) {
      if (FailCount<W>::left > 0) {
        FailCount<W>::left--;
        *next = (W)(out_end[-(siL_t)f - 1] + 5) % DecimalRadix<W>::R;
      }
    };
    OutputDigitStats stats;
    kzp_test::ScopedCapture capture;
    write_decimal_B<W>(stats, 300, DigitOutputSettings{folder.path, 0}, "Test", "Retry", run.rc, num.x);
    // Cleared so that later runs in this process start without the hook.
    CBRTestHooks<W>::split = nullptr;
    const std::string out = capture.sink.text;
    // find equal to rfind means the message appears at most once, and the next check makes it
    // exactly once.
    EXPECT_EQ(out.find("Radix Conversion Failed - Reattempting...\n"),
              out.rfind("Radix Conversion Failed - Reattempting...\n"));
    EXPECT_NE(out.find("Radix Conversion Failed - Reattempting...\n"), std::string::npos);
    EXPECT_EQ(read_bytes(folder / "Test - Dec - Retry.txt"), "0." + as_chars(naive_decimal<W>(fraction, 300)));
  }
  // A split that always breaks: a few attempts, then the fatal report.
  TempFolder folder;
  // The pattern requires two reattempt messages before the final report after 3 attempts.
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        Run<W> run(300);
        CBRTestHooks<W>::split = [](W* out_end, u64_t, u64_t f, W* next) {
          *next = (W)(out_end[-(siL_t)f - 1] + 5) % DecimalRadix<W>::R;
        };
        OutputDigitStats stats;
        write_decimal_B<W>(stats, 300, DigitOutputSettings{folder.path, 0}, "Test", "Broken", run.rc, num.x);
      },
      ::testing::ExitedWithCode(1),
      "(Radix Conversion Failed - Reattempting...\n(.|\n)*){2}Radix Conversion Failed after 3 attempts");
  EXPECT_TRUE(storage_test::list(folder.path).empty());
  // A power check that always fails: the same for the verification.
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        Run<W> run(300);
        CBRCheckHooks<W>::power = [](W* words, u64_t) { words[0] ^= 2; };
        OutputDigitStats stats;
        write_decimal_B<W>(stats, 300, DigitOutputSettings{folder.path, 0}, "Test", "Broken", run.rc, num.x);
      },
      ::testing::ExitedWithCode(1),
      "(Verification Failed - Reattempting...\n(.|\n)*){2}Verification Failed after 3 attempts");
  EXPECT_TRUE(storage_test::list(folder.path).empty());
}

TYPED_TEST(DigitOutput, NumbersWithTwoIntegerWordsAreRefused) {
  using W = TypeParam;
  std::vector<W> words = {1, 2, 3};
  BigFloat<W> x;
  x.T = words.data();
  x.L = 3;
  // One fraction word below two integer words. The refusal is expected before "/nonexistent" is
  // ever touched.
  x.exp = -1;
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        Run<W> run(10);
        OutputDigitStats stats;
        write_decimal_B<W>(stats, 10, DigitOutputSettings{"/nonexistent", 0}, "A", "B", run.rc, x);
      },
      ::testing::ExitedWithCode(1), "Number is out of range\\.");
}

TEST(DigitOutputMemory, EstimateCoversTheConversionAndTheCheck) {
  for (u64_t digits : {0ull, 100ull, 1000000ull, 100000000ull}) {
    u64_t need = 0;
    // A null result is the success case. For 100 digits this passes 100 / 19 + 2 = 7 words, and
    // the bound below uses d = 8.
    EXPECT_EQ(decimal_output_memory_B<u64_t>(digits / 19 + 2, digits, 8, need), nullptr);
    const u64_t d = digits / 19 + 3;
    EXPECT_GE(need, kzp_CBRv2_memory_B(DecimalRadix<u64_t>::R, d, 8) + 8 * d);
    u64_t larger = need + 1;
    decimal_output_memory_B<u64_t>(digits / 19 + 2, digits, 8, larger);
    // Passing a need already above the estimate leaves it unchanged, so the call only raises a
    // running maximum.
    EXPECT_EQ(larger, need + 1);  // a running maximum
  }
}

}  // namespace
