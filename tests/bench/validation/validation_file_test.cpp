/*
 * Checks how a validation file is built and written: the last-digits and digit-count text blocks,
 * the user name read from Username.txt, the body built from a faked run, and writing to disk.
 * FakeRun gathers a run record, system info, a CPU timer, clock samples and a framework, and
 * stores their addresses in the ValidationInput that ValidationFile reads. The FakeRun must
 * therefore stay alive while that input is used. The write checks require a fresh name for every
 * write, no overwriting of an existing file, the path printed only on success, and no file left
 * behind when a write falls short.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <string>
#include "bench/validation/checksums.h"
#include "bench/validation/validation_file.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

using namespace tarnex;
using kzp::u64_t;
using storage_test::read_bytes;
using storage_test::TempFolder;
using storage_test::write_bytes;

static std::string digits_of(size_t n) {
  std::string s;
  // Digit i is i mod 10, so 120 digits are twelve runs of "0123456789".
  for (size_t i = 0; i < n; i++) s += char('0' + i % 10);
  return s;
}

TEST(ValidationFile, LastDigitsLines) {
  // Digits are printed 50 to a line in groups of ten, each group followed by a space. Every full
  // line is labelled with the position it reaches, 1000 + 50 = 1,050 and then 1,100. The leftover
  // 20 digits are printed unlabelled.
  LastDigits last{1000, digits_of(120)};
  const std::string g = "0123456789 ";
  const std::string full = g + g + g + g + g;
  EXPECT_EQ(last_digits_text(last),
            "Last Digits:\r\n" + full + " :  1,050\r\n" + full + " :  1,100\r\n" + g + g + "\r\n\r\n");
  // A start of 0 with exactly 50 digits gives one labelled line, ":  50". No digits at all leave
  // only the header and a blank line.
  EXPECT_EQ(last_digits_text(LastDigits{0, digits_of(50)}), "Last Digits:\r\n" + full + " :  50\r\n\r\n");
  EXPECT_EQ(last_digits_text(LastDigits{}), "Last Digits:\r\n\r\n");
}

TEST(ValidationFile, DigitCountLines) {
  kzp::DigitCounters c;
  for (int i = 0; i < 10; i++) c.dec[i] = 100 + i;
  for (int i = 0; i < 16; i++) c.hex[i] = i;
  // With the hex flag false, only the decimal counts line is written before the closing blank
  // line.
  EXPECT_EQ(digit_counts_text(c, false), "Dec Counts: {100,101,102,103,104,105,106,107,108,109}\r\n\r\n");
  EXPECT_EQ(digit_counts_text(c, true),
            "Dec Counts: {100,101,102,103,104,105,106,107,108,109}\r\n"
            "Hex Counts: {0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15}\r\n\r\n");
}

TEST(ValidationFile, UserNameFromTheProgramFolderOrAbove) {
  TempFolder t;
  const std::string bin = t / "bin/";
  ::mkdir(bin.c_str(), 0755);
  // The folder and its parent hold no Username.txt yet, so the not-found text itself is returned
  // as the name.
  EXPECT_EQ(read_user_name(bin), "Username.txt not found.");
  struct Case {
    const char* text;
    const char* user;
  };
  const Case cases[] = {
      {"# Username: commented\n\nUsername:   Ada Lovelace\r\nUsername: second\n", "Ada Lovelace"},
      {"name: x\nthe Username: bob\tsmith", "bob"},  // anywhere in the line; a tab ends it
      {"Username:  \r\n", ""},                       // blanks and a CR: an empty name
      {"Username:", "Tag not found in Username.txt"},
      {"nothing here", "Tag not found in Username.txt"},
      {"\xEF\xBB\xBFUsername: J\xC3\xBCrgen", "J\xC3\xBCrgen"},
  };
  for (const auto& c : cases) {
    write_bytes(t / "Username.txt", c.text);  // the folder above the program's
    EXPECT_EQ(read_user_name(bin), c.user) << c.text;
  }
  // A Username.txt in the program folder itself takes precedence over the one in the folder above.
  write_bytes(bin + "Username.txt", "Username: near");
  EXPECT_EQ(read_user_name(bin), "near");
}

// A complete, fixed run to feed ValidationFile. ValidationFile receives input, whose pointers aim
// at this object's own members.
struct FakeRun {
  RunRecord record;
  kzp::Environment::SystemInfo system;
  kzp::CpuUsageTimer timer;
  std::vector<kzp::ClockSample> samples;
  kzp::NoParallelizer framework;
  ValidationInput input;

  // A hex_digits value of 0 makes the body print "Disabled" for hexadecimal digits and leave out
  // the Hex Counts line.
  explicit FakeRun(u64_t hex_digits) {
    record.start_date = "Mon Jan  5 10:00:00 2026";
    record.end_date = "Mon Jan  5 10:00:03 2026";
    record.total_computation_time = 2.5;
    record.wall_time = 3.0;
    record.last_digits = {999900, digits_of(100)};
    record.binary_hash = 123456789;
    system.os_version = "Linux 6.1";
    system.processor.name = "Test CPU";
    system.processor.logical_processors = 8;
    system.usable_memory = 1 << 30;
    timer.total_wall = 2.5;
    timer.total_user = 10;
    input.program_version = "1.0.0 Build 1000";
    input.tuning = "x64 ADX ~ Tolva";
    input.name = "Pi";
    input.constant = "Pi";
    input.algorithm = "Chudnovsky (1988)";
    // A total of 2000 bytes is printed as "2,000 (1.95 KiB)", because 2000 / 1024 = 1.953.
    input.working_memory = 1000;
    input.total_memory = 2000;
    input.framework = &framework;
    input.decimal_digits = 1000000;
    input.hex_digits = hex_digits;
    input.result = &record;
    input.system = &system;
    input.cpu_timer = &timer;
    input.samples = &samples;
    input.event_log = "Mon Jan  5 10:00:00 2026\t0.000\tBegin Computation\r\n";
    // A positive spot check prints "Good through 1,000,000". The negative -100 used later prints
    // "Mismatch at 100".
    input.spot_check = 1000000;
  }
};

TEST(ValidationFile, BodyOfARamRun) {
  FakeRun run(0);
  // No Username.txt can exist under this folder, so the User line shows the not-found text.
  ValidationFile f(run.input, "/nonexistent/");
  const std::string& b = f.body;
  EXPECT_EQ(b.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(b.find("\r\nValidation Version:    1.3\r\n"), std::string::npos);
  EXPECT_NE(b.find("User:                  Username.txt not found.\r\n"), std::string::npos);
  // The physical core count and the system's total memory are left unset, so both print "Unable to
  // Detect".
  EXPECT_NE(b.find("    Physical Cores:    Unable to Detect\r\n"), std::string::npos);
  EXPECT_NE(b.find("    Total Memory:      Unable to Detect\r\n\r\nConstant:"), std::string::npos);
  EXPECT_NE(b.find("Hexadecimal Digits:    Disabled\r\nComputation Mode:      Ram Only\r\n"), std::string::npos);
  // No disk lines in memory: one empty line, then the time block.
  EXPECT_NE(b.find("Total Memory:          2,000 (1.95 KiB)\r\n\r\nStart Date:"), std::string::npos);
  EXPECT_EQ(b.find("Hex Counts"), std::string::npos);
  EXPECT_NE(b.find("Binary Hash: Floor(bin * 10^dec) mod (2^61 - 1) = 123456789\r\n\r\n"), std::string::npos);
  EXPECT_NE(b.find("Spot Check:                Good through 1,000,000\r\n"), std::string::npos);
  // The samples vector is empty, so the timer check cannot decide and prints Unable to Validate.
  EXPECT_NE(b.find("Timer Sanity Check:        Unable to Validate\r\n"), std::string::npos);
  EXPECT_NE(b.find("Is Contiguous:             Yes\r\nECC Recovered Errors:      0\r\n"), std::string::npos);
  EXPECT_NE(b.find("Event Log:\r\n" + run.input.event_log + "\r\n----"), std::string::npos);
  EXPECT_EQ(b.substr(b.size() - 4), "----");
  // The checksum section is kept apart from the body. Only body plus section, concatenated, is
  // what verify_format_1_3 accepts.
  EXPECT_EQ(f.checksum_section, "\r\n\r\nChecksum0: " + f.checksum0 + "\r\nChecksum1: " + f.checksum1 + "\r\n");
  EXPECT_EQ(verify_format_1_3(f.body + f.checksum_section), Verdict::passed);

  FakeRun hex(830483);
  hex.input.spot_check = -100;
  // A non-contiguous run both disables the timer check and prints Is Contiguous: No.
  hex.input.contiguous = false;
  ValidationFile h(hex.input, "/nonexistent/");
  EXPECT_NE(h.body.find("Hexadecimal Digits:    830,483\r\n"), std::string::npos);
  EXPECT_NE(h.body.find("Hex Counts: {"), std::string::npos);
  EXPECT_NE(h.body.find("Spot Check:                Mismatch at 100\r\n"), std::string::npos);
  EXPECT_NE(h.body.find("Timer Sanity Check:        Disabled due to checkpoint restart\r\n"), std::string::npos);
  EXPECT_NE(h.body.find("Is Contiguous:             No\r\n"), std::string::npos);
}

TEST(ValidationFile, WritingNeverReplacesAFileAndReportsFailures) {
  TempFolder t;
  FakeRun run(0);
  ValidationFile f(run.input, "/nonexistent/");
  kzp_test::ScopedCapture capture;
  // The output is captured before writing, so the printed path of each successful write can be
  // checked.
  const std::string first = f.write(t.path);
  const std::string second = f.write(t.path);  // the same second, or the next
  ASSERT_NE(first, second);
  EXPECT_EQ(read_bytes(first), f.body + f.checksum_section);
  EXPECT_EQ(read_bytes(second), f.body + f.checksum_section);
  // The file name begins with the constant's name followed by " - ".
  EXPECT_EQ(first.find(t.path + "/Pi - "), 0u);
  EXPECT_NE(capture.sink.text.find("Validation File: " + first + "\n"), std::string::npos);

  // A name taken in advance is skipped, not overwritten.
  const std::string taken = f.pick_path(t.path);
  write_bytes(taken, "keep me");
  const std::string third = f.write(t.path);
  EXPECT_NE(third, taken);
  EXPECT_EQ(read_bytes(taken), "keep me");

  capture.sink.text.clear();
  // A folder that does not exist makes write() throw, and nothing about a validation file is
  // printed.
  EXPECT_THROW(f.write(t / "missing-folder"), kzp::FileIO::FileException);
  EXPECT_EQ(capture.sink.text.find("Validation File:"), std::string::npos);
}

// A file that cannot be written in full (here: the process may write only
// 100 bytes to any file) is a failure, and the partial file is removed.
TEST(ValidationFile, AShortWriteIsAFailureAndLeavesNoFile) {
  TempFolder t;
  FakeRun run(0);
  ValidationFile f(run.input, "/nonexistent/");
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring it makes
  // the oversized write fail with an error instead.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  kzp_test::ScopedCapture capture;
  bool thrown = false;
  try {
    f.write(t.path);
  } catch (const kzp::FileIO::FileException& e) {
    thrown = true;
    EXPECT_STREQ(e.title, "Unable to write file.");
  }
  // The old limit and handler are restored before the checks, so later tests write at full size.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(thrown);
  // The folder is empty afterwards, so the partial file was deleted.
  EXPECT_TRUE(storage_test::list(t.path).empty());
  EXPECT_EQ(capture.sink.text.find("Validation File:"), std::string::npos);
}
