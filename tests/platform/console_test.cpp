/*
 * Tests of the console's output and environment helpers. Most tests install a fresh ScopedCapture,
 * which turns colours on and records text and attribute changes. The checks compare `log`, where
 * each colour change appears as <n>, or `text`, which holds only the bytes. One test forks a child
 * whose standard output is a pipe, with no sink installed. Another hard-links this test binary
 * deep in a folder tree and runs it there to check the program path. Globals such as module_path
 * are shared, so tests that change them restore them.
 */
#include "platform/console/console.h"
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "tests/platform/console_capture.h"

using namespace kzp;
using kzp_test::ScopedCapture;

namespace {

// Points standard input and output of a death-test child at /dev/null, so
// that nothing can wait for a key or see a terminal.
void detach_from_terminal() {
  // One descriptor opened for reading and writing serves as both standard input and output;
  // standard error is left alone, so a death test still sees what is written there.
  int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
}

}  // namespace

// Upper-case letters give attributes 9 to 14 and their lower-case forms 1 to 6. 'w', 'W' and any
// other letter, digit or newline fall back to 7. A space makes no attribute call at all.
TEST(ConsoleColour, LettersSelectAttributes) {
  struct Case {
    char letter;
    const char* log;
  };
  const Case cases[] = {
      {'B', "<9>"}, {'G', "<10>"}, {'T', "<11>"}, {'R', "<12>"}, {'P', "<13>"}, {'Y', "<14>"}, {'b', "<1>"},
      {'g', "<2>"}, {'t', "<3>"},  {'r', "<4>"},  {'p', "<5>"},  {'y', "<6>"},  {'w', "<7>"},  {'W', "<7>"},
      {'A', "<7>"}, {'z', "<7>"},  {'5', "<7>"},  {'\n', "<7>"}, {' ', ""},
  };
  for (const Case& c : cases) {
    // A new capture per case keeps the log to this letter's attribute alone.
    ScopedCapture capture;
    Console::set_colour(c.letter);
    EXPECT_EQ(capture.sink.log, c.log) << "letter '" << c.letter << "'";
  }
}

TEST(ConsoleColour, ColoursOffMakeNoAttributeCallsButStillPrint) {
  ScopedCapture capture;
  // Set after ScopedCapture has turned colours on; its destructor puts back the earlier value.
  colours_enabled = false;
  Console::set_colour('w');
  Console::reset_colour();
  Console::print("a", 'R');
  Console::println_padded16("Label", "value", 'G');
  Console::println_labelled("Key", "v", 'Y');
  EXPECT_EQ(capture.sink.attribute_calls, 0);
  // "Label" is 5 units, padded with 11 spaces to 16 columns.
  EXPECT_EQ(capture.sink.text, "aLabel" + std::string(11, ' ') + "value\nKey: v\n");
}

TEST(ConsoleColour, DefaultSinkWritesNoEscapesWhenNotATerminal) {
  // Standard output of the child is a pipe: colours must not leak into it.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The fork gives the child a pipe as standard output and no sink, so only the default sink's own
  // check can keep escape codes out.
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    colours_enabled = true;
    Console::print("plain", 'R');
    Console::println_padded16("Label", "value", 'G');
    Console::reset_colour();
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent closed its copy of the write end, so the read loop stops once the child exits.
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, (size_t)n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(out, "plainLabel" + std::string(11, ' ') + "value\n");
}

TEST(ConsoleOutput, EmptyTextSetsColourAndWritesNothing) {
  ScopedCapture capture;
  // No text is written and the count is 0, yet 'G' still yields attribute 10.
  EXPECT_EQ(Console::print("", 'G'), 0u);
  EXPECT_EQ(capture.sink.log, "<10>");
  EXPECT_TRUE(capture.sink.writes.empty());
}

TEST(ConsoleOutput, LongTextIsWrittenInChunksOf4096Units) {
  ScopedCapture capture;
  // 5000 units split as 4096 + 904.
  EXPECT_EQ(Console::print(std::string(5000, 'x'), ' '), 5000u);
  ASSERT_EQ(capture.sink.writes.size(), 2u);
  EXPECT_EQ(capture.sink.writes[0].size(), 4096u);
  EXPECT_EQ(capture.sink.writes[1].size(), 904u);
}

TEST(ConsoleOutput, ChunkBoundaryKeepsSurrogatePairsWhole) {
  ScopedCapture capture;
  // U+1F600 takes units 4096 and 4097: the pair must not be split.
  std::string text = std::string(4095, 'a') + "\xF0\x9F\x98\x80" + "bc";
  EXPECT_EQ(Console::print(text, ' '), 4099u);
  EXPECT_EQ(capture.sink.text, text);
  ASSERT_EQ(capture.sink.writes.size(), 2u);
  // The first chunk stops one unit short, at 4095, so the pair goes whole into the second write
  // with "bc": 2 + 2 = 4 units.
  EXPECT_EQ(capture.sink.writes[0], std::string(4095, 'a'));
}

TEST(ConsoleOutput, CountsUtf16UnitsAndWritesUtf8) {
  ScopedCapture capture;
  // e-acute is one unit, U+1F600 two; malformed bytes become U+FFFD.
  EXPECT_EQ(Console::print("\xC3\xA9\xF0\x9F\x98\x80", ' '), 3u);
  // The lone high surrogate counts as one unit and is written as EF BF BD.
  EXPECT_EQ(Console::print_wide(u"\u00e9\xD83D", ' '), 2u);
  EXPECT_EQ(capture.sink.text, "\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9\xEF\xBF\xBD");
}

TEST(ConsoleLayout, PaddedLabels) {
  struct Case {
    size_t width;
    std::string label;
    std::string shown;
  };
  // A label is cut to width minus one and always followed by at least one space. A tab beyond the
  // cut disappears, and width 1 leaves just the space.
  const Case cases[] = {
      {16, "Threads", "Threads         "},
      {16, "12345678901234567890", "123456789012345 "},
      {16, "1234567890123456", "123456789012345 "},
      {16, "Index Size:    \t", "Index Size:     "},
      {28, "Thread Pool Randomization", "Thread Pool Randomization   "},
      {28, "123456789012345678901234567890", "123456789012345678901234567 "},
      {1, "X", " "},
  };
  for (const Case& c : cases) {
    ScopedCapture capture;
    size_t n = Console::print_padded(c.width, c.label, "v", ' ');
    EXPECT_EQ(capture.sink.log, c.shown + "v") << c.label;
    // The return is the width plus the one unit of "v".
    EXPECT_EQ(n, c.width + 1) << c.label;
  }
}

TEST(ConsoleLayout, PaddedAndLabelledColours) {
  {
    ScopedCapture capture;
    // 16 padded columns + "Linux" (5) + newline = 22.
    EXPECT_EQ(Console::println_padded16("File IO", "Linux", 'G'), 22u);
    EXPECT_EQ(capture.sink.log, "<7>File IO         <10>Linux<7>\n");
  }
  {
    ScopedCapture capture;
    // Colour ' ' makes no attribute calls, so the log holds plain text.
    Console::println_padded(8, "Name:", "pi", ' ');
    Console::println_labelled("Error", "text", ' ');
    EXPECT_EQ(capture.sink.log, "Name:   pi\nError: text\n");
  }
  {
    ScopedCapture capture;
    // 21 + ": " (2) + 7 + newline = 31. The label is white, the value red, and white follows.
    EXPECT_EQ(Console::println_labelled("Exception Encountered", "Generic", 'R'), 31u);
    EXPECT_EQ(capture.sink.log, "<7>Exception Encountered: <12>Generic<7>\n");
  }
  {
    ScopedCapture capture;
    Console::print_padded_wide(6, "Path", u"/t\u00e9", 'Y');
    EXPECT_EQ(capture.sink.log, "<7>Path  <14>/t\xC3\xA9<7>");
  }
}

TEST(ConsoleLayout, LeftAndRightNeverCut) {
  ScopedCapture capture;
  Console::print_left(8, "abc", ' ');
  Console::print_right(8, "abc", ' ');
  Console::print_left(8, "123456789012", ' ');
  Console::print_right(8, "123456789012", 'T');
  // print_left puts 5 spaces after "abc" and print_right 5 before it. Text longer than 8 is
  // printed whole.
  EXPECT_EQ(capture.sink.log, "abc" + std::string(10, ' ') + "abc123456789012<11>123456789012");
}

TEST(ConsoleLayout, ValuePrinters) {
  ScopedCapture capture;
  std::string& out = capture.sink.text;
  const wtype values[] = {1, 2, 3};
  // A count of 0 prints just the braces.
  Console::print_array(values, 0, ' ');
  Console::println_array(values, 3, ' ');
  EXPECT_EQ(out, "{}{1,2,3}\n");
  out.clear();
  Console::println_padded_bytes16("Memory", 1048576, ' ');
  Console::println_padded_commas(10, "Digits", -1234567, ' ');
  Console::println_count16("Swap", 1000, "files", ' ');
  Console::print_padded_commas_unit(8, "Size", 2048, "words", ' ');
  EXPECT_EQ(out,
            "Memory          1.00 MiB\n"
            "Digits    -1,234,567\n"
            "Swap            1,000 files\n"
            "Size    2,048 words");
  out.clear();
  // Right-aligned "3.14" in 10 columns takes 6 spaces; "12,345" in 8 takes 2; 1536 bytes is 1.50
  // KiB.
  Console::print_right_fixed(10, 3.14159, 2, ' ');
  Console::print_right_commas(8, 12345, ' ');
  Console::println_labelled_commas_bytes("Failed Allocation", 1536, ' ');
  Console::println_double_unit16("digits/s", 1234567.0, 6, ' ');
  // A carriage return, 3 spaces and another carriage return go out as one write.
  Console::clear_line(3);
  EXPECT_EQ(out,
            "      3.14  12,345Failed Allocation: 1,536 (1.50 KiB)\n"
            "1.23457e+06     digits/s\n"
            "\r   \r");
  EXPECT_EQ(capture.sink.writes.back(), "\r   \r");
  // Sizes, counts and times from 2^63 up are shown unsigned.
  out.clear();
  // 2^63 would be negative as signed, so the _u forms are used; 2^64 - 1 bytes is shown as 16.0
  // EiB.
  const u64_t half = u64_t(1) << 63;
  Console::println_padded_bytes16_u("Memory:", half, ' ');
  Console::print_padded_bytes_u(8, "Min:", ~u64_t(0), ' ');
  Console::println_padded_bytes_u(8, " Free:", half + 1, ' ');
  Console::print_padded_commas16_u("Time per Test:", ~u64_t(0), ' ');
  Console::println_padded_commas_u(8, " n", half, ' ');
  Console::print_padded_commas_u(4, "i", 7, ' ');
  Console::println_padded_commas16_u(" words", 1000, ' ');
  Console::print_labelled_commas_u("Iteration", half, ' ');
  Console::println_labelled_commas_u(" bytes", ~u64_t(0), ' ');
  EXPECT_EQ(out,
            "Memory:         8.00 EiB\n"
            "Min:    16.0 EiB Free:  8.00 EiB\n"
            "Time per Test:  18,446,744,073,709,551,615 n      9,223,372,036,854,775,808\n"
            "i   7 words          1,000\n"
            "Iteration: 9,223,372,036,854,775,808 bytes: 18,446,744,073,709,551,615\n");
}

TEST(ConsoleLayout, DoubleUnitPutsTheUnitInWhite) {
  ScopedCapture capture;
  Console::print_double_unit(6, "s", 2.5, 3, 'Y');
  EXPECT_EQ(capture.sink.log, "<14>2.5   <7>s");
}

TEST(ConsoleEnvironment, ModuleFolderKeepsTheLastSeparator) {
  // module_path is a global, saved here and restored at the end.
  const std::string saved = module_path;
  struct Case {
    const char* path;
    const char* folder;
  };
  // The folder keeps whichever separator, '/' or '\\', comes last; a path with none gives an empty
  // folder.
  const Case cases[] = {
      {"/usr/bin/vesk", "/usr/bin/"},
      {"C:\\tools\\vesk.exe", "C:\\tools\\"},
      {"a/b\\c", "a/b\\"},
      {"vesk", ""},
      {"", ""},
      {"/", "/"},
  };
  for (const Case& c : cases) {
    module_path = c.path;
    load_module_folder();
    EXPECT_EQ(module_folder, c.folder) << c.path;
  }
  module_path = saved;
}

TEST(ConsoleEnvironment, InitArgumentsRecordsArgumentsAndProgramPath) {
  // The lone low surrogate becomes EF BF BD.
  const char16_t* wide[] = {u"prog", u"colors:0", u"bad\xDC00"};
  init_arguments_wide(3, wide);
  ASSERT_EQ(program_arguments.size(), 3u);
  EXPECT_EQ(program_arguments[1], "colors:0");
  EXPECT_EQ(program_arguments[2], "bad\xEF\xBF\xBD");
  // The path of this test program, whole, and its folder.
  EXPECT_EQ(module_path.substr(module_path.rfind('/') + 1), "test_platform");
  EXPECT_EQ(module_folder, module_path.substr(0, module_path.rfind('/') + 1));
  EXPECT_EQ(::access(module_path.c_str(), F_OK), 0);

  const char* narrow[] = {"prog", "pause:1"};
  init_arguments_utf8(2, narrow);
  EXPECT_EQ(program_arguments, (std::vector<std::string>{"prog", "pause:1"}));
  // A count of zero with a null array leaves the list empty.
  init_arguments_utf8(0, nullptr);
  EXPECT_TRUE(program_arguments.empty());
}

TEST(ConsoleEnvironment, LongProgramPathIsObtainedWhole) {
  if (sizeof(void*) == 4) GTEST_SKIP() << "the 32-bit program cannot start itself outside its emulator";
  // A copy of this program (a hard link, on the same file system) deep in a
  // folder tree, so that its path is longer than the first buffer; the copy
  // runs the test above, which checks that the path names an existing file
  // called test_platform.
  load_module_path();
  load_module_folder();
  std::string root = module_folder + "long_path_test";
  std::string folder = root;
  ::mkdir(root.c_str(), 0755);
  // Each step adds 27 characters and creates one level, since mkdir makes no parents, until the
  // path reaches 1200 characters.
  while (folder.size() < 1200) {
    folder += "/abcdefghijklmnopqrstuvwxyz";
    ::mkdir(folder.c_str(), 0755);
  }
  std::string copy = folder + "/test_platform";
  ::unlink(copy.c_str());
  ASSERT_EQ(::link(module_path.c_str(), copy.c_str()), 0) << std::strerror(errno);
  pid_t child = ::fork();
  if (child == 0) {
    // execl returns only on failure, and then the child exits with 127.
    detach_from_terminal();
    ::execl(copy.c_str(), copy.c_str(), "--gtest_filter=ConsoleEnvironment.InitArgumentsRecordsArgumentsAndProgramPath",
            (char*)nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::unlink(copy.c_str());
  std::system(("rm -rf '" + root + "'").c_str());
  // Exit status 0 means the filtered test passed in the copy.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Code 3 comes only when the console counts as used and the resize is refused. The empty pattern
// accepts any error output.
TEST(ConsoleEnvironmentDeathTest, NoTerminalMeansNotFreshAndNoPause) {
  // Without a terminal the console counts as used, the pause returns at once
  // and no window request is sent.
  EXPECT_EXIT(
      {
        detach_from_terminal();
        Console::pause('w');
        bool resized = Console::set_window_size(80, 25);
        std::exit(console_was_used() && !resized ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}
