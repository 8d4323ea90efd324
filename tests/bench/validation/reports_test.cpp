#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "bench/validation/reports.h"
#include "digits/digit_reader.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

using namespace tarnex;
using storage_test::InFolder;
using storage_test::TempFolder;
using storage_test::write_bytes;

// Digits of a constant in a text digit file "3.dddd"; the ten digits ending
// at positions 10, 100 and 1000 form the table.
struct SpotFixture {
  TempFolder t;
  std::string digits;
  SpotFixture() {
    for (int i = 0; i < 500; i++) digits += char('0' + (i * 7 + i / 13) % 10);
    write_bytes(t / "pi.txt", "3." + digits);
    ::mkdir((t / "Digits").c_str(), 0755);
  }
  std::string value_at(size_t p) const { return digits.substr(p - 10, 10); }
  // The tables of the working folder: the program's folder (bin/) holds none.
  kzp::s64_t check(kzp::u64_t computed, kzp::s32_t id = 3, kzp::u64_t parameter = 0) {
    InFolder in(t.path);
    auto reader = kzp::open_digit_reader("pi.txt", false, 1 << 16);
    return spot_check(*reader, computed, id, parameter, t / "bin/");
  }
};

TEST(RunReports, SpotCheckVerdicts) {
  SpotFixture f;
  kzp_test::ScopedCapture capture;
  EXPECT_EQ(f.check(500), 0);
  EXPECT_NE(capture.sink.text.find("Spot Check: Unavailable - Digit file not found.\n"), std::string::npos);

  // Commas, blanks and a header line: the loader's forms.
  write_bytes(f.t / "Digits/pi-0.txt", "Pi\nposition | digits\n10 | " + f.value_at(10) + "\n\t100\t|\t" +
                                           f.value_at(100) + "\n1,000 | 1234567890\n");
  capture.sink.text.clear();
  EXPECT_EQ(f.check(500), 100);
  EXPECT_NE(capture.sink.text.find("Spot Check: Good through 100\n"), std::string::npos);

  std::string wrong = f.value_at(100);
  wrong[4] = wrong[4] == '9' ? '0' : char(wrong[4] + 1);
  write_bytes(f.t / "Digits/pi-0.txt", "10 | " + f.value_at(10) + "\n100 | " + wrong + "\n");
  capture.sink.text.clear();
  EXPECT_EQ(f.check(500), -100);
  EXPECT_NE(capture.sink.text.find("Spot Check: Mismatch at 100\n"), std::string::npos);

  write_bytes(f.t / "Digits/pi-0.txt", "1000 | 1234567890\n");
  capture.sink.text.clear();
  EXPECT_EQ(f.check(500), 0);
  EXPECT_NE(capture.sink.text.find("Spot Check: Unavailable - No suitable spot check entry.\n"), std::string::npos);

  capture.sink.text.clear();
  EXPECT_EQ(f.check(500, 11), 0);
  EXPECT_NE(capture.sink.text.find("Unavailable - Unrecognized constant."), std::string::npos);
}

// Euler-Mascheroni with the user's exponent (ID 10) is checked against the
// table of Euler-Mascheroni (ID 9), whatever the exponent.
TEST(RunReports, SpotCheckOfTheExponentFormReadsTheEulerMascheroniTable) {
  SpotFixture f;
  write_bytes(f.t / "Digits/gamma-0.txt", "10 | " + f.value_at(10) + "\n100 | " + f.value_at(100) + "\n");
  kzp_test::ScopedCapture capture;
  for (kzp::u64_t exponent : {2, 40, 62}) {
    capture.sink.text.clear();
    EXPECT_EQ(f.check(500, 10, exponent), 100) << exponent;
    EXPECT_NE(capture.sink.text.find("Spot Check: Good through 100\n"), std::string::npos) << capture.sink.text;
  }
  EXPECT_EQ(f.check(500, 9, 0), 100);
}

// The tables are found beside the program from any working folder: in its
// folder's Digits/, or in the source tree's Digits/ for a program built in
// build/<program>/; the program's tables come before the working folder's.
TEST(RunReports, SpotCheckFindsTheTablesBesideTheProgram) {
  const std::vector<std::string> folders = spot_check_folders("/opt/tarnex/build/vesk/");
  const std::vector<std::string> expected = {"/opt/tarnex/build/vesk/Binaries/Digits/",
                                             "/opt/tarnex/build/vesk/Digits/",
                                             "/opt/tarnex/build/vesk/../../Digits/",
                                             "/opt/tarnex/build/vesk/../../../Digits/",
                                             "Binaries/Digits/",
                                             "Digits/",
                                             "../../Digits/",
                                             "../../../Digits/"};
  EXPECT_EQ(folders, expected);
  EXPECT_EQ(spot_check_folders(""), std::vector<std::string>(expected.begin() + 4, expected.end()));

  SpotFixture f;  // its digit file and an empty Digits/ in f.t
  for (const char* folder : {"work", "src", "src/Digits", "src/build", "src/build/vesk"})
    ::mkdir((f.t / folder).c_str(), 0755);
  const std::string program = f.t / "src/build/vesk/";
  const std::string good = "10 | " + f.value_at(10) + "\n100 | " + f.value_at(100) + "\n";
  write_bytes(f.t / "src/Digits/pi-0.txt", good);
  auto run = [&](const std::string& cwd) {
    InFolder in(cwd);
    auto reader = kzp::open_digit_reader(f.t / "pi.txt", false, 1 << 16);
    return spot_check(*reader, 500, 3, 0, program);
  };
  kzp_test::ScopedCapture capture;
  EXPECT_EQ(run(f.t / "work"), 100);
  EXPECT_NE(capture.sink.text.find("Spot Check: Good through 100\n"), std::string::npos) << capture.sink.text;

  // Beside the program itself, before the source tree.
  ::mkdir((program + "Digits").c_str(), 0755);
  write_bytes(program + "Digits/pi-0.txt", "10 | " + f.value_at(10) + "\n");
  EXPECT_EQ(run(f.t / "work"), 10);
  // The working folder's table (a wrong one here) only when the program has none.
  ::mkdir((f.t / "work/Digits").c_str(), 0755);
  write_bytes(f.t / "work/Digits/pi-0.txt", "10 | 1234567890\n");
  EXPECT_EQ(run(f.t / "work"), 10);
  ::unlink((program + "Digits/pi-0.txt").c_str());
  ::unlink((f.t / "src/Digits/pi-0.txt").c_str());
  EXPECT_EQ(run(f.t / "work"), -10);
}

TEST(RunReports, CountTextsAndLastDigits) {
  EXPECT_EQ(count_text("socket", 1), "1 socket");
  EXPECT_EQ(count_text("NUMA node", 0), "? NUMA nodes");
  EXPECT_EQ(count_text("thread", 1024), "1,024 threads");

  kzp_test::ScopedCapture capture;
  std::string d;
  for (int i = 0; i < 60; i++) d += char('0' + i % 10);
  print_last_digits(LastDigits{50, d}, "Pi", 'G');
  EXPECT_EQ(capture.sink.text,
            "Last Digits:  Pi\n0123456789 0123456789 0123456789 0123456789 0123456789  :  100\n"
            "0123456789 \n\n");
}
