/*
 * Checks the log's line format (local date, seconds since the log's start with three decimals,
 * message, CRLF), its fixed texts for failures and progress, and the file written next to the
 * in-memory text. A log with a null pointer or an empty path stays in memory, a full disk keeps
 * the text, a path that cannot be created ends the run, and lines from concurrent threads stay
 * whole.
 */
#include "platform/console/log_file.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "platform/system/clocks.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using kzp_test::prepare_fatal_child;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Formats the current time in the same layout as the stamp; %e pads the day with a space, which
// matches the [ 1-3] in LINE.
std::string now_text() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tm);
  return buf;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tarnex_log_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    unlink((path + "/events.txt").c_str());
    rmdir(path.c_str());
  }
  std::string path;
};

// The groups are the date, the elapsed seconds and the message; the line must end with CRLF.
const std::regex LINE(
    "([A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} "
    "[0-9]{4})\t([0-9]+\\.[0-9]{3})\t([^\r\n]*)\r\n");

TEST(LogFile, LineFormat) {
  LogFile log;
  std::string before = now_text();
  LogFile::log(&log, "Begin Computation");
  std::string after = now_text();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log.text, m, LINE)) << log.text;
  // The second may tick during the call, so either reading around it is accepted.
  EXPECT_TRUE(m[1] == before || m[1] == after) << m[1] << " / " << before;
  EXPECT_EQ(m[3], "Begin Computation");

  // The seconds column counts from the log's start.
  log.start -= (s64_t)(12.5 * WallClock::frequency());
  std::string first = log.text;
  LogFile::log(&log, "End Computation");
  // Logging only appends, so the earlier text stays unchanged at the front.
  ASSERT_EQ(log.text.compare(0, first.size(), first), 0);
  std::string second = log.text.substr(first.size());
  ASSERT_TRUE(std::regex_match(second, m, LINE)) << second;
  // Three decimals; the value is at least the 12.5 s moved back (a slow emulator may add more).
  ASSERT_TRUE(std::regex_match(m[2].str(), std::regex("[0-9]+\\.[0-9]{3}"))) << m[2];
  double seconds = std::stod(m[2].str());
  EXPECT_GE(seconds, 12.5);
  EXPECT_LT(seconds, 60.0);
  EXPECT_EQ(m[3], "End Computation");
}

TEST(LogFile, NullLogAndMemoryOnlyLog) {
  LogFile::log(nullptr, "ignored");
  LogFile log("");
  EXPECT_TRUE(log.file.path.empty());
  LogFile::log(&log, "a");
  LogFile::log(&log, "b");
  EXPECT_EQ(std::count(log.text.begin(), log.text.end(), '\n'), 2);
}

TEST(LogFile, FailureEntries) {
  LogFile log;
  log.log_bsr_merge_failure(12, 34567);
  log.log_modular_check_failed(0, 18446744073709551615ull);
  std::istringstream lines(log.text);
  std::string l1, l2;
  std::getline(lines, l1);
  std::getline(lines, l2);
  std::smatch m;
  // getline drops the \n but keeps the \r, so adding \n back restores the CRLF that LINE needs.
  ASSERT_TRUE(std::regex_match(l1 += "\n", m, LINE));
  EXPECT_EQ(m[3], "BSR Merge Failure: 12 : 34567");
  ASSERT_TRUE(std::regex_match(l2 += "\n", m, LINE));
  EXPECT_EQ(m[3], "Modular Redundancy Check Failed: 0 : 18446744073709551615");
}

TEST(LogFile, ProgressEntries) {
  LogFile log;
  log.log_progress("Series: ", 17, 1, 3);
  log.log_progress("Series: ", 0, 5, 0);
  std::istringstream lines(log.text);
  std::string l1, l2;
  std::getline(lines, l1);
  std::getline(lines, l2);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(l1 += "\n", m, LINE));
  // 1 of 3 prints as 33.333%; with a total of 0 the expected text is 0.000%.
  EXPECT_EQ(m[3], "Series:  ( 17 ) 33.333%");
  ASSERT_TRUE(std::regex_match(l2 += "\n", m, LINE));
  EXPECT_EQ(m[3], "Series:  ( 0 ) 0.000%");
}

TEST(LogFile, FileReceivesEveryNewLine) {
  TempDir dir;
  std::string path = dir.path + "/events.txt";
  {
    std::ofstream old(path);
    old << "left over from an earlier run\n";
  }
  {
    LogFile log(path);
    // Opening the log truncates the old content.
    EXPECT_EQ(read_file(path), "");  // created empty
    LogFile::log(&log, "Reserving Working Memory");
    // A line built from pieces by its caller.
    upL_t from = log.text.size();
    log.stamp();
    log.text += "Division";
    log.write_line(from);
    log.log_modular_check_failed(1, 2);
    EXPECT_EQ(read_file(path), log.text);
    EXPECT_EQ(std::count(log.text.begin(), log.text.end(), '\n'), 3);
  }
  // Closing keeps the file.
  std::string after = read_file(path);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 3);
}

TEST(LogFile, FullDiskKeepsTheLogInMemory) {
  // Writes to /dev/full fail, yet both lines must stay in memory.
  LogFile log("/dev/full");
  LogFile::log(&log, "one");
  LogFile::log(&log, "two");
  std::smatch m;
  std::string t = log.text;
  int lines = 0;
  while (std::regex_search(t, m, LINE)) {
    lines++;
    t = m.suffix();
  }
  EXPECT_EQ(lines, 2);
}

TEST(LogFile, UncreatableFileWithoutTerminalEndsTheRun) {
  // A plain file where a folder should be: no one can create the log there.
  TempDir dir;
  std::string blocker = dir.path + "/events.txt";
  std::ofstream(blocker) << "a file, not a folder";
  std::string path = blocker + "/log.txt";
  // The child must exit with code 1 and name the failing path on standard error.
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        LogFile log(path);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Unable to create file\\.\n.*/events\\.txt/log\\.txt\n");
}

TEST(LogFile, ThreadsLogWholeLines) {
  TempDir dir;
  std::string path = dir.path + "/events.txt";
  LogFile log(path);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; t++)
    workers.emplace_back([&log, t] {
      for (int i = 0; i < 50; i++) {
        if (i % 2)
          LogFile::log(&log, "thread " + std::to_string(t));
        else
          log.log_modular_check_failed(t, i);
      }
    });
  for (std::thread& w : workers) w.join();
  std::string t = log.text;
  std::smatch m;
  int lines = 0;
  while (std::regex_search(t, m, LINE)) {
    // Each match must begin right at the front of what is left, so no line from another thread
    // splits another line; 4 threads × 50 lines make 200.
    EXPECT_EQ(m.position(0), 0);
    lines++;
    t = m.suffix();
  }
  EXPECT_EQ(lines, 200);
  EXPECT_EQ(t, "");
  EXPECT_EQ(read_file(path), log.text);
}

}  // namespace
