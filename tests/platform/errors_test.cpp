/*
 * Checks the fatal reports and error-code texts: death tests run assertion_failure, fatal_error,
 * fatal_limit_exceeded and exit_with_pause in a child set up by prepare_fatal_child, expecting
 * exit code 1 and a report that begins with the given text. The other tests capture stdout with
 * StdoutCapture and compare the exact text of error_code_text, print_last_error and the warning
 * and error line printers. ADVICE is the text that follows each assertion-failure report.
 */
#include "platform/errors.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include "tests/platform/console_capture.h"

using namespace kzp;
using kzp_test::prepare_fatal_child;
using kzp_test::starts_with_text;
using kzp_test::StdoutCapture;

namespace {
// Must match the printed text byte for byte, spelling included.
const char* const ADVICE =
    "If this error shows up consistantly with the current options,\nplease report it as a bug.\n\n"
    "If this error comes and goes with the current options,\nplease check your hardware for reliability issues.\n"
    "Are you overclocking?\n\nTerminating Program...\n";
}

// The report prints category and location on one line, a blank line, the detail, then three
// newlines before ADVICE; with empty location and detail that yields the five newlines after the
// category.
TEST(FatalExitDeathTest, AssertionFailureReport) {
  // The usual precondition report: category alone, empty detail between blank lines.
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        assertion_failure("Invalid Function Parameters:   ", "", "");
      },
      testing::ExitedWithCode(1),
      starts_with_text(std::string("\n\nFATAL ERROR: Assertion Failure\n\nInvalid Function Parameters:   \n\n\n\n\n") +
                       ADVICE));
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        assertion_failure("Impossible Functional Result:   ", "to_string_dec()", "Magnitude Normalization Failed");
      },
      testing::ExitedWithCode(1),
      starts_with_text(std::string("\n\nFATAL ERROR: Assertion Failure\n\n"
                                   "Impossible Functional Result:   to_string_dec()\n\n"
                                   "Magnitude Normalization Failed\n\n\n") +
                       ADVICE));
}

TEST(FatalExitDeathTest, FatalErrorAndLimitExceeded) {
  // fatal_error prints the message with two newlines before it and three after.
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        fatal_error("Out of luck.");
      },
      testing::ExitedWithCode(1), starts_with_text("\n\nOut of luck.\n\n\n"));
  // The label and value are joined on one line; the last argument follows after a blank line.
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        fatal_limit_exceeded("Maximum digits: ", "1,000", "Please choose fewer digits.");
      },
      testing::ExitedWithCode(1),
      starts_with_text("\n\nFATAL ERROR: Limit Exceeded\n\nMaximum digits: 1,000\n\nPlease choose fewer digits.\n"));
  // Buffered output is not lost by the exit.
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        std::fputs("pending", stdout);
        exit_with_pause(1);
      },
      testing::ExitedWithCode(1), "^pending");
}

// The plain report has no texts for ENOENT, ENODEV and ENXIO, while the RAID report does; codes
// with no text in either, including zero, negative and very large ones, get the "Unknown Error,
// See:" text.
TEST(ErrorCodeText, MapsSystemErrors) {
  struct Case {
    s32_t code;
    const char* plain;  // print_last_error; nullptr: the text of other codes
    const char* raid;   // raise_raid_error; nullptr: the text of other codes
  };
  const Case cases[] = {
      {EACCES, "Access Denied", "Access Denied"},
      {EPERM, "Access Denied", "Access Denied"},
      {ENOMEM, "Not Enough Memory", "Not Enough Memory"},
      {EIO, "Read Fault", "Read Fault"},
      {ENOSPC, "Disk is Full", "Disk is Full"},
      {EDQUOT, "Disk is Full", "Disk is Full"},
      {ENOENT, nullptr, "Path does not exist."},
      {ENODEV, nullptr, "The device has been disconnected."},
      {ENXIO, nullptr, "The device has been disconnected."},
      {EINVAL, nullptr, nullptr},
      {0, nullptr, nullptr},
      {-1, nullptr, nullptr},
      {100000, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    for (bool raid : {false, true}) {
      const char* expected = raid ? c.raid : c.plain;
      const char* got = error_code_text(c.code, raid);
      if (expected) {
        EXPECT_STREQ(got, expected);
        continue;
      }
      std::string text = got;
      EXPECT_EQ(text.rfind("Unknown Error, See:\n", 0), 0u) << text;
      // The system description is checked only for codes 0 to 199; for other codes only the prefix
      // is required.
      if (c.code >= 0 && c.code < 200) {
        EXPECT_NE(text.find(std::strerror(c.code)), std::string::npos) << text;
      }
      // The texts live as long as the process: exceptions keep the pointer.
      EXPECT_EQ(got, error_code_text(c.code, raid));
    }
  }
}

TEST(ErrorReports, LastErrorLines) {
  {
    StdoutCapture capture;
    // errno is set just before the calls, and last_error must return it unchanged.
    errno = EACCES;
    EXPECT_EQ(last_error(), EACCES);
    print_last_error();
    EXPECT_EQ(capture.finish(), "\nLinux Error Code: " + std::to_string(EACCES) + "\n    Access Denied\n");
  }
  {
    // A missing path has no text of its own in this report.
    StdoutCapture capture;
    errno = ENOENT;
    print_last_error();
    EXPECT_EQ(capture.finish(), "\nLinux Error Code: " + std::to_string(ENOENT) +
                                    "\n    Unknown Error, See:\nerrno(3) - " + std::strerror(ENOENT) + "\n");
  }
}

TEST(ErrorReports, WarningAndErrorLines) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string output;
  };
  // Each case runs one printer and expects its exact output: print_error_line returns true and
  // prints when given text, and prints nothing and returns false for nullptr; print_error with
  // true as second argument still captures just the message between newlines.
  const std::vector<Case> cases = {
      {"reattempt", [] { warn_reattempt_succeeded(1); },
       "\nSucceeded after 1 re-attempt(s). Please check your hardware for stability.\n\n"},
      {"error line", [] { EXPECT_TRUE(print_error_line("Invalid option.")); }, "Error: Invalid option.\n\n"},
      {"no error line", [] { EXPECT_FALSE(print_error_line(nullptr)); }, ""},
      {"error", [] { print_error("Unable to open file."); }, "\nUnable to open file.\n"},
      {"error keeping colour", [] { print_error("Warning:", true); }, "\nWarning:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StdoutCapture capture;
    c.run();
    EXPECT_EQ(capture.finish(), c.output);
  }
}
