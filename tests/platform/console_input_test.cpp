#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include "platform/console/console.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using kzp_test::prepare_fatal_child;
using kzp_test::ScopedCapture;

namespace {

// Hands out the given chunks, one per read (cut further to the size asked),
// then the end of input or a failed read.
class ScriptedInput : public Console::InputSource {
 public:
  explicit ScriptedInput(std::vector<std::string> chunks, bool fail_at_end = false)
      : chunks_(std::move(chunks)), fail_at_end_(fail_at_end) {}
  siL_t read(char* data, upL_t bytes) override {
    reads++;
    if (next_ == chunks_.size()) {
      if (fail_at_end_) {
        errno = EIO;
        return -1;
      }
      return 0;
    }
    std::string& chunk = chunks_[next_];
    upL_t n = std::min(bytes, chunk.size());
    chunk.copy(data, n);
    chunk.erase(0, n);
    if (chunk.empty()) next_++;
    return (siL_t)n;
  }
  int reads = 0;

 private:
  std::vector<std::string> chunks_;
  size_t next_ = 0;
  bool fail_at_end_;
};

// Installs scripted input (and a capture of the output) for one test.
class ScopedInput {
 public:
  ScriptedInput input;
  ScopedCapture capture;
  explicit ScopedInput(std::vector<std::string> chunks, bool fail_at_end = false)
      : input(std::move(chunks), fail_at_end) {
    Console::set_input_source(&input);
  }
  ~ScopedInput() { Console::set_input_source(nullptr); }
};

}  // namespace

TEST(ConsoleInput, ReadIntTakesAWholeNumber) {
  struct Case {
    const char* line;
    s64_t value;
  };
  const Case cases[] = {
      {"-12", -12}, {"", 0}, {" 7 ", 7}, {"42\r", 42}, {"9223372036854775807", INT64_MAX},
  };
  for (const Case& c : cases) {
    ScopedInput in({std::string(c.line) + "\n"});
    EXPECT_EQ(Console::read_int(' '), c.value) << c.line;
  }
}

TEST(ConsoleInput, ReadCountTakesCommasAndSuffixes) {
  struct Case {
    const char* line;
    s64_t value;
  };
  const Case cases[] = {
      {"1,000,000", 1000000}, {"4K", 4096},           {"4 K", 4096},          {"2m", 2000000},
      {"3b", 3000000000},     {"5t", 5000000000000},  {"-2K", -2048},         {"1G", 1 << 30},
      {"3E", (s64_t)3 << 60}, {"2T", (s64_t)2 << 40}, {"7P", (s64_t)7 << 50}, {"", 0},
  };
  for (const Case& c : cases) {
    ScopedInput in({std::string(c.line) + "\n"});
    EXPECT_EQ(Console::read_count(' '), c.value) << c.line;
  }
}

TEST(ConsoleInput, ReadSizeValueTakesDecimalsAndBinaryUnits) {
  struct Case {
    const char* line;
    u64_t value;
  };
  const Case cases[] = {
      {"1.5G", 3ull << 29},   {"1.5 g", 3ull << 29}, {"512", 512},       {"2.7", 2}, {"0.0000001K", 0},
      {"2.5k", 2560},         {"0.75M", 786432},     {"1.0005K", 1025},  // 0.512 of a byte rounds to 1
      {"3T", 3ull << 40},     {"1p", 1ull << 50},    {"2e", 2ull << 60}, {"", 0},    {"768MB", 768ull << 20},
      {"2.5GiB", 5ull << 29},
  };
  for (const Case& c : cases) {
    ScopedInput in({std::string(c.line) + "\n"});
    EXPECT_EQ(Console::read_size_value(' '), c.value) << c.line;
  }
}

// A letter read as 0 would be "Start Computation!" on a settings screen: every
// number reader asks again instead, with a short reason, and takes the next
// answer that is a number.
TEST(ConsoleInput, AnswersThatAreNotNumbersAreAskedAgain) {
  struct Case {
    const char* reader;
    const char* line;
  };
  const Case cases[] = {
      {"int", "q"},     {"int", "y"},    {"int", "-12abc"}, {"int", "-"},      {"int", "1 2"},
      {"count", "x"},   {"count", "8k"}, {"count", "12x"},  {"count", "4 KB"}, {"size", "x"},
      {"size", "1.5Q"}, {"size", "-1G"}, {"size", "2 G B"}, {"range", "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reader) + " " + c.line);
    ScopedInput in({std::string(c.line) + "\n", "3\n"});
    const std::string reader = c.reader;
    if (reader == "int") {
      EXPECT_EQ(Console::prompt_int("option: ", 'T'), 3);
    }
    if (reader == "count") {
      EXPECT_EQ(Console::prompt_count("Digits: ", ' '), 3);
    }
    if (reader == "size") {
      EXPECT_EQ(Console::read_size("Bytes: ", 'T'), 3u);
    }
    if (reader == "range") {
      EXPECT_EQ(Console::read_int_range("option: ", 0, 5, 'T'), 3u);
    }
    EXPECT_NE(in.capture.sink.text.find("\nPlease enter a number.\n"), std::string::npos) << in.capture.sink.text;
    // The prompt comes again after the reason.
    const std::string& text = in.capture.sink.text;
    EXPECT_EQ(text.substr(text.size() - std::min<size_t>(text.size(), 2)), ": ");
  }
}

TEST(ConsoleInput, RangeReaderAsksAgainUntilTheAnswerFits) {
  ScopedInput in({"0\n6\n-1\n\n3\n"});
  EXPECT_EQ(Console::read_int_range("option: ", 1, 5, 'T'), 3u);
  // Five prompts, nothing else printed for a rejected answer.
  std::string expected;
  for (int i = 0; i < 5; i++) expected += "option: ";
  EXPECT_EQ(in.capture.sink.text, expected);
  // Echo in cyan while reading, white afterwards.
  EXPECT_EQ(in.capture.sink.log.substr(0, 18), "<7>option: <11><7>");
  EXPECT_EQ(in.capture.sink.log.substr(in.capture.sink.log.size() - 3), "<7>");
}

TEST(ConsoleInput, CountRangeComparesUnsigned) {
  ScopedInput in({"-5\n", "2K\n", "1,000\n"});
  EXPECT_EQ(Console::read_count_range("Digits: ", 8, 1048576, ' '), 2048u);
  EXPECT_EQ(Console::read_count_range("Digits: ", 8, 1048576, ' '), 1000u);
}

// The ranges hold no negative numbers: an answer with a minus sign is asked
// again like any other out-of-range answer, also where the range reaches the
// largest unsigned number (-2 would wrap into it) and where the value wraps
// back to a small one. The signed readers take the same answers as negative
// numbers.
TEST(ConsoleInput, RangeReadersAskAgainAfterAMinusSign) {
  struct Case {
    const char* reader;
    const char* line;
    s64_t signed_value;
  };
  const Case cases[] = {
      {"int", "-2", -2},
      {"int", "-3", -3},
      {"int", " -1 ", -1},
      {"int", "-0", 0},
      {"int", "-18446744073709551615", 1},
      {"count", "-2", -2},
      {"count", "-2K", -2048},
      {"count", "-1,000", -1000},
      {"count", "-0m", 0},
  };
  const u64_t all = ~u64_t(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reader) + " \"" + c.line + "\"");
    const bool count = std::string(c.reader) == "count";
    for (u64_t min : {u64_t(0), u64_t(1)}) {
      ScopedInput in({std::string(c.line) + "\n", "3\n"});
      EXPECT_EQ(
          count ? Console::read_count_range("n = ", min, all, 'T') : Console::read_int_range("n = ", min, all, 'T'),
          3u);
      EXPECT_EQ(in.capture.sink.text, "n = n = ");
    }
    ScopedInput in({std::string(c.line) + "\n"});
    EXPECT_EQ(count ? Console::prompt_count("n = ", 'T') : Console::prompt_int("n = ", 'T'), c.signed_value);
  }
}

// A number past 2^64 - 1 is never taken modulo 2^64 for another one: its
// digits, or its digits times the unit, lie outside every range, and each
// reader (ranged or not) asks again without a word and takes the next answer.
// 2^64 - 1 itself is taken where the range reaches it.
TEST(ConsoleInput, AnswersPast64BitsAreAskedAgain) {
  struct Case {
    const char* reader;
    const char* line;
    bool fits;
    u64_t value;
  };
  const u64_t all = ~u64_t(0);
  const Case cases[] = {
      {"int", "18446744073709551615", true, all},
      {"int", "18446744073709551616", false, 0},  // 2^64 would be 0
      {"int", "18446744073709551618", false, 0},  // 2^64 + 2 would be 2
      {"int", "123456789012345678901234567890", false, 0},
      {"int", "-123456789012345678901234567890", false, 0},
      {"count", "18,446,744,073,709,551,615", true, all},
      {"count", "18446744073709551616", false, 0},
      {"count", "18446744073709551618", false, 0},
      {"count", "999,999,999,999,999,999,999,999,999,999", false, 0},
      {"count", "15E", true, 15ull << 60},
      {"count", "16E", false, 0},           // 2^64 would be 0
      {"count", "17179869184G", false, 0},  // 2^34 * 2^30
      {"count", "18446744073709552t", false, 0},
      {"size", "18446744073709551615", true, all},
      {"size", "18446744073709551616", false, 0},
      {"size", "18446744073709551618", false, 0},
      {"size", "123456789012345678901234567890", false, 0},
      {"size", "15.5E", true, 31ull << 59},
      {"size", "16E", false, 0},
      {"size", "17179869184G", false, 0},
      {"size", "16.5E", false, 0},
      {"size", "15.99999999999999999999E", false, 0},  // the fraction rounds to a whole unit: 2^64
      {"size", "16383.99999999999999999P", false, 0},
  };
  // Each kind's readers: with a range (the size reader has none), prompted,
  // and bare (no prompt of its own).
  struct Reader {
    const char* kind;
    std::function<u64_t()> read;
    bool prompted;
  };
  const Reader readers[] = {
      {"int", [&] { return Console::read_int_range("n = ", 0, all, 'T'); }, true},
      {"int", [] { return (u64_t)Console::prompt_int("n = ", 'T'); }, true},
      {"int", [] { return (u64_t)Console::read_int(' '); }, false},
      {"count", [&] { return Console::read_count_range("n = ", 0, all, 'T'); }, true},
      {"count", [] { return (u64_t)Console::prompt_count("n = ", 'T'); }, true},
      {"count", [] { return (u64_t)Console::read_count(' '); }, false},
      {"size", [] { return Console::read_size("n = ", 'T'); }, true},
      {"size", [] { return Console::read_size_value(' '); }, false},
  };
  for (const Case& c : cases) {
    for (const Reader& r : readers) {
      if (std::string(r.kind) != c.reader) continue;
      SCOPED_TRACE(std::string(c.reader) + " \"" + c.line + "\"" + (r.prompted ? "" : " (bare)"));
      ScopedInput in({std::string(c.line) + "\n", "3\n"});
      EXPECT_EQ(r.read(), c.fits ? c.value : 3u);
      EXPECT_EQ(in.capture.sink.text, !r.prompted ? "" : c.fits ? "n = " : "n = n = ");
    }
  }
  // Where the range stops below 2^64 - 1, the largest number is out of it too.
  ScopedInput in({"18446744073709551615\n", "16E\n", "5\n"});
  EXPECT_EQ(Console::read_count_range("n = ", 1, all - 1, 'T'), 5u);
  EXPECT_EQ(in.capture.sink.text, "n = n = n = ");
}

TEST(ConsoleInput, LinesAcrossReadsAndWithinOneRead) {
  // A 300-character line arrives in two reads and comes back whole; two lines
  // delivered by one read come back one after the other; a last line without
  // a line end is still a line.
  std::string long_line(300, 'q');
  ScopedInput in({long_line + "\r\n", "first\nsecond\r\nthird"});
  EXPECT_EQ(Console::read_line(' '), long_line);
  EXPECT_GE(in.input.reads, 2);
  EXPECT_EQ(Console::read_line(' '), "first");
  EXPECT_EQ(Console::read_line(' '), "second");
  EXPECT_EQ(Console::read_line(' '), "third");
}

TEST(ConsoleInput, PromptLineShowsTheLabelAndConvertsText) {
  ScopedInput in({"C:/temp \xC3\xA9\n", "x\xFFy\n"});
  EXPECT_EQ(Console::prompt_line("Path", 'T'), "C:/temp \xC3\xA9");
  EXPECT_EQ(Console::read_line_wide(' '), u"x\uFFFDy");
  EXPECT_EQ(in.capture.sink.log, "<7>Path: <11><7>");
}

TEST(ConsoleInput, ReadsStandardInputThroughAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string data = "5\nhello\n4K\n";
  ASSERT_EQ(::write(fds[1], data.data(), data.size()), (ssize_t)data.size());
  ::close(fds[1]);
  int saved = ::dup(0);
  ::dup2(fds[0], 0);
  ::close(fds[0]);
  Console::set_input_source(nullptr);
  ScopedCapture capture;
  s64_t a = Console::read_int(' ');
  std::string b = Console::read_line(' ');
  s64_t c = Console::read_count(' ');
  ::dup2(saved, 0);
  ::close(saved);
  Console::set_input_source(nullptr);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, "hello");
  EXPECT_EQ(c, 4096);
}

TEST(ConsoleInputDeathTest, EndOfInputEndsTheDialogue) {
  // Without an end-of-input path a range reader would ask forever.
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        ScriptedInput input({});
        Console::set_input_source(&input);
        Console::read_int_range("option: ", 1, 5, 'T');
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Unexpected end of input\\.");
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        ScriptedInput input({"\n\n9\n"});
        Console::set_input_source(&input);
        Console::read_count_range("Digits: ", 1, 5, ' ');
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Digits: Digits: Digits: \nUnexpected end of input\\.");
  // A letter is not taken for 0 (which could start work): asked again, the
  // input ends.
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        ScriptedInput input({"q\n"});
        Console::set_input_source(&input);
        Console::read_int_range("option: ", 0, 5, 'T');
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "option: \nPlease enter a number\\.\noption: \nUnexpected end of input\\.");
  // The real standard input at its end.
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        Console::set_input_source(nullptr);
        Console::read_line(' ');
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Unexpected end of input\\.");
}

TEST(ConsoleInputDeathTest, FailedReadEndsTheDialogue) {
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        ScriptedInput input({"12"}, true);
        Console::set_input_source(&input);
        Console::read_line(' ');
        Console::read_int(' ');
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Unable to read input");
}
