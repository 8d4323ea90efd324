/*
 * Tests start-up: the global options (pause, colours, PII, height, checksum key) read from the
 * words before the mode word, the about mode, the main menu fed from scripted standard input, and
 * the outermost handler that turns escaping exceptions into exit code 1 and a message. The fixture
 * saves and restores the process-wide settings these runs change. Its run() installs a text input
 * source and an output capture around run_program. Death tests cover end of input at the menu and
 * unknown mode words; each redirects stdout to stderr so the exit message can be matched.
 */
#include <gtest/gtest.h>
#include <new>
#include <sys/resource.h>
#include <unistd.h>
#include <stdexcept>
#include <string>
#include <vector>
#include "app/command_line.h"
#include "app/identity.h"
#include "app/modes.h"
#include "app/startup.h"
#include "platform/console/console.h"
#include "platform/exceptions.h"
#include "platform/system/system_info.h"
#include "tests/platform/console_capture.h"

using kzp::CommandLine::Arguments;

namespace {

// Standard input from a text, then its end.
class TextInput : public kzp::Console::InputSource {
 public:
  explicit TextInput(std::string text) : text_(std::move(text)) {}
  kzp::siL_t read(char* data, kzp::upL_t bytes) override {
    // Once at_ reaches the end of the text, n is 0, so every later call returns 0 bytes; the
    // end-of-input death test relies on this.
    kzp::upL_t n = std::min(bytes, text_.size() - at_);
    text_.copy(data, n, at_);
    at_ += n;
    return kzp::siL_t(n);
  }

 private:
  std::string text_;
  kzp::upL_t at_ = 0;
};

// Restores the process-wide settings after each test.
class StartUp : public testing::Test {
 protected:
  void SetUp() override {
    // The tests write these globals directly, so they are saved here and put back in TearDown to
    // keep later tests independent.
    saved_pause_ = tarnex::pause_setting;
    saved_colours_ = kzp::colours_enabled;
    saved_pii_ = kzp::PII;
  }
  void TearDown() override {
    tarnex::pause_setting = saved_pause_;
    kzp::colours_enabled = saved_colours_;
    kzp::PII = saved_pii_;
  }
  // Runs the program on the words with the text as standard input; answers the
  // exit code and keeps the output.
  int run(std::vector<std::string> words, const std::string& input = "") {
    // The program name fills the first slot, so the option words start at index 1, where the
    // cursor begins.
    words.insert(words.begin(), "prog");
    Arguments args(words);
    TextInput in(input);
    kzp::Console::set_input_source(&in);
    kzp_test::ScopedCapture capture;
    int code = tarnex::run_program(args);
    // Cleared before the local TextInput goes out of scope, so the console never keeps a pointer
    // to a destroyed object.
    kzp::Console::set_input_source(nullptr);
    output = capture.sink.text;
    colours_after_run = kzp::colours_enabled;  // the capture restores the flag
    return code;
  }
  static int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    // Searching again from p + 1 counts overlapping matches, so "aa" in "aaa" counts 2.
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) n++;
    return n;
  }

  std::string output;
  bool colours_after_run = true;

 private:
  kzp::s32_t saved_pause_ = 0;
  bool saved_colours_ = true;
  bool saved_pii_ = false;
};

const char* const about_line = "tarnex is a number crunching program that can compute";

}  // namespace

TEST_F(StartUp, GlobalOptionsAreReadUntilTheFirstOtherWord) {
  struct Case {
    std::vector<std::string> words;
    int pause;
    bool colours;
    bool pii;
    kzp::u64_t cursor;
  };
  // cursor is the index of the first word not read as a global option. For example, {"pause:-1",
  // "colors:0", "about"} consumes indices 1 and 2, leaving 3. "pause:1k" shows that the k suffix
  // scales by 1000.
  const Case cases[] = {
      {{}, 0, true, false, 1},
      {{"pause:1", "about"}, 1, true, false, 2},
      {{"pause:-1", "colors:0", "about"}, -1, false, false, 3},
      {{"pause:1k"}, 1000, true, false, 2},
      {{"pause:1", "pause:-2"}, -2, true, false, 3},  // a later value wins
      {{"colors"}, 0, false, false, 2},               // bare key reads as 0
      {{"colors:5"}, 0, true, false, 2},
      {{"PII:1", "PII:0"}, 0, true, true, 3},  // 0 leaves it on
      {{"PII:1", "PII:-1"}, 0, true, false, 3},
      {{"height:0", "pause:3"}, 3, true, false, 3},
      {{"Pause:1", "pause:1"}, 0, true, false, 1},  // keys are case-sensitive
      {{"about", "pause:1"}, 0, true, false, 1},    // not global after the mode word
  };
  for (const auto& c : cases) {
    // Each case expects absolute values, so the globals are reset before every case rather than
    // carried over.
    tarnex::pause_setting = 0;
    kzp::colours_enabled = true;
    kzp::PII = false;
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "prog");
    Arguments args(words);
    args.parse_global_options();
    std::string name = words.size() > 1 ? words[1] : "(none)";
    EXPECT_EQ(tarnex::pause_setting, c.pause) << name;
    EXPECT_EQ(kzp::colours_enabled, c.colours) << name;
    EXPECT_EQ(kzp::PII, c.pii) << name;
    EXPECT_EQ(args.cursor, c.cursor) << name;
  }
}

TEST_F(StartUp, PauseValueIsTruncatedTo32Bits) {
  // 4294967297 is 2^32 + 1, so keeping the low 32 bits leaves 1.
  Arguments args(std::vector<std::string>{"prog", "pause:4294967297"});
  args.parse_global_options();
  EXPECT_EQ(tarnex::pause_setting, 1);
}

TEST_F(StartUp, GlobalOptionHandlersNeedTheirArgument) {
  using Handler = int (*)(Arguments&);
  for (Handler h : {tarnex::on_pause, tarnex::on_colors, tarnex::on_PII, tarnex::on_height, tarnex::on_checksumkey}) {
    Arguments args(std::vector<std::string>{"prog", "x"});
    // With the cursor equal to the word count, no value is left to take, so every handler must
    // throw.
    args.cursor = 2;
    EXPECT_THROW(h(args), kzp::CommandLine::CommandLineException);
  }
  EXPECT_EQ(tarnex::global_options.size(), 5u);
}

TEST_F(StartUp, ConsoleSizeNeedsATerminalAndPositiveSizes) {
  EXPECT_FALSE(tarnex::set_console_size(80, 0));
  EXPECT_FALSE(tarnex::set_console_size(0, 25));
  // Only without a terminal is refusal certain; on a terminal the result depends on that terminal.
  if (!isatty(STDOUT_FILENO)) {
    EXPECT_FALSE(tarnex::set_console_size(80, 25));
  }
}

TEST_F(StartUp, AboutModeIgnoresLaterWordsAndExitsZero) {
  EXPECT_EQ(run({"pause:-1", "colors:0", "about", "x", "pause:1"}), 0);
  EXPECT_EQ(count_of(output, about_line), 1);
  EXPECT_EQ(tarnex::pause_setting, -1);
  EXPECT_FALSE(colours_after_run);
  // Start-up leaves the process below normal priority (never above).
  errno = 0;
  int nice_now = getpriority(PRIO_PROCESS, 0);
  EXPECT_EQ(errno, 0);
  EXPECT_GE(nice_now, 5);
}

TEST_F(StartUp, MainMenuRunsOneActionAndAsksAgainForOthers) {
  // 9, 10 and -1 are out of range: each asks again.
  EXPECT_EQ(run({}, "9\n10\n-1\n7\n7\n"), 0);
  // The "option: " prompts are one each for 9, 10 and -1 and one for the accepted 7. The trailing
  // 7 is never read, because only one action runs.
  EXPECT_EQ(count_of(output, "Enter your choice:"), 1);
  EXPECT_EQ(count_of(output, "option: "), 4);
  EXPECT_EQ(count_of(output, about_line), 1);
  EXPECT_NE(output.find("tarnex v" + tarnex::version_text), std::string::npos);
  EXPECT_NE(output.find("Tuning:  " + tarnex::target_machine + "\n"), std::string::npos);
  EXPECT_NE(output.find("  7         About\n"), std::string::npos);
}

TEST(StartUpDeathTest, EndOfInputAtTheMenuIsAnErrorExit) {
  const char* argv[] = {"prog", "pause:-1"};
  EXPECT_EXIT(
      {
        dup2(2, 1);
        TextInput in("12\n");
        kzp::Console::set_input_source(&in);
        tarnex::run_program(2, argv);
      },
      testing::ExitedWithCode(1), "Unexpected end of input.");
}

// The outermost level reports what escapes and tells failure by the exit code.
static void returns(Arguments&) { kzp::Console::print("body ran\n"); }
static void throws_library(Arguments&) {
  kzp::kz_exception e("bad things", 7);
  e.title = "Test Failure";
  throw e;
}
static void throws_std(Arguments&) { throw std::runtime_error("out of range here"); }
static void throws_missing(Arguments& args) {
  // A cursor at the end leaves take_value nothing to take, which gives "Expected more
  // parameters.".
  args.cursor = args.count();
  args.take_value();
}
static void throws_refused(Arguments&) { kzp::CommandLine::refuse(); }
static void throws_bad_alloc(Arguments&) { throw std::bad_alloc(); }

// The refused case expects the empty text, which find always locates, so it checks only the exit
// code.
TEST_F(StartUp, OutermostLevelReportsExceptionsAndExitsOne) {
  struct Case {
    void (*body)(Arguments&);
    int code;
    const char* expected;
  };
  const Case cases[] = {
      {returns, 0, "body ran\n"},
      {throws_library, 1, "Exception Encountered: Test Failure"},
      {throws_std, 1, "Uncaught std exception: out of range here\n"},
      {throws_missing, 1, "Invalid command line: Expected more parameters.\n"},
      {throws_refused, 1, ""},
      {throws_bad_alloc, 1, "Memory Allocation Failure.\n"},
  };
  for (const auto& c : cases) {
    Arguments args(std::vector<std::string>{"prog"});
    kzp_test::ScopedCapture capture;
    int code = tarnex::run_protected(args, c.body);
    const std::string& out = capture.sink.text;
    EXPECT_EQ(code, c.code) << c.expected;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
  }
}

TEST(StartUpDeathTest, UnknownModeWordIsFatal) {
  for (const char* word : {"Bench", "frobnicate:1"}) {
    // The key is the word up to its colon, so "frobnicate:1" gives "frobnicate". A word without a
    // colon stays whole, because find returns npos and substr then keeps everything.
    std::string key = std::string(word).substr(0, std::string(word).find(':'));
    const char* argv[] = {"prog", "pause:-1", word};
    EXPECT_EXIT(
        {
          dup2(2, 1);
          tarnex::run_program(3, argv);
        },
        testing::ExitedWithCode(1), "Invalid Parameter: " + key + "\n");
  }
}
