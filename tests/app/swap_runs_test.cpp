// Swap Mode from the command line at the smallest memory it accepts: the
// digits' fingerprints are MPFR's (the same as the RAM runs'), for every swap
// algorithm and several task counts, and a finished run leaves no checkpoint,
// no swap file and no swap folder behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "app/custom.h"
#include "tests/app/constant_cases.h"
#include "tests/app/constant_runs.h"

using namespace apptest;

namespace {

constexpr bool X64 = sizeof(kzp::wtype) == 8;

struct SwapRun {
  storage_test::TempFolder folder;
  int exit_code = -1;
  std::string output;

  explicit SwapRun(std::vector<std::string> words) {
    ::mkdir((folder / "D1").c_str(), 0755);
    ::mkdir((folder / "D2").c_str(), 0755);
    words.insert(words.begin(), "tarnex");
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    storage_test::InFolder in(folder.path);
    kzp_test::ScopedCapture capture;
    exit_code = tarnex::run_program((int)argv.size(), argv.data());
    output = capture.sink.text;
  }
  std::string fraction(bool hex) const {
    for (const auto& name : storage_test::list(folder.path))
      if (name.find(hex ? " - Hex - " : " - Dec - ") != std::string::npos) {
        const std::string text = storage_test::read_bytes(folder / name);
        const size_t point = text.find('.');
        return point == std::string::npos ? std::string() : text.substr(point + 1);
      }
    return std::string();
  }
  // Every name under the folder that a finished run must not leave.
  std::vector<std::string> leftovers(const std::string& dir) const {
    std::vector<std::string> found;
    for (const auto& name : storage_test::list(dir)) {
      const std::string path = dir + "/" + name;
      struct stat st;
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (name.rfind("kqs-", 0) == 0) found.push_back(path);  // a swap path's folder
        for (const auto& f : leftovers(path)) found.push_back(f);
      } else if (name.find("Checkpoint") != std::string::npos || name.find(".ksf") != std::string::npos ||
                 name.rfind("kqr_", 0) == 0 || name.rfind("kqf_", 0) == 0 ||
                 name.find(".partial") != std::string::npos) {
        found.push_back(path);
      }
    }
    return found;
  }
};

struct Case {
  const char* word;
  int algorithm;
  int tasks;
};

std::vector<Case> cases() {
  std::vector<Case> v = {{"pi", 0, 1},    {"pi", 0, 3},     {"arccoth:7", 0, 2},   {"catalan", 1, 3}, {"e", 0, 2},
                         {"gamma", 1, 3}, {"sqrt:2", 0, 1}, {"goldenratio", 0, 2}, {"gamma", 0, 1}};
  if (X64) {
    const Case more[] = {{"pi", 0, 2},          {"pi", 0, 8},      {"pi", 1, 1},      {"pi", 1, 8},
                         {"arccoth:7", 0, 8},   {"zeta(3)", 0, 1}, {"zeta(3)", 1, 8}, {"catalan", 0, 2},
                         {"catalan", 1, 8},     {"e", 0, 1},       {"e", 1, 8},       {"sqrt:2", 0, 8},
                         {"goldenratio", 0, 8}, {"gamma", 0, 8},   {"gamma", 1, 8},   {"gamma", 1, 1}};
    for (const Case& c : more) v.push_back(c);
  }
  return v;
}

const ConstantCase& reference(const char* word) {
  for (const ConstantCase& c : constant_cases)
    if (std::string(c.word) == word) return c;
  return constant_cases[0];
}

class SwapRuns : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(SwapRuns, DigitsAt10k) {
  const Case& k = GetParam();
  SwapRun run({"pause:-1", "custom", k.word, "-algorithm:" + std::to_string(k.algorithm), "-dec:10000",
               "-TD:" + std::to_string(k.tasks), "-mode:swap", "-M:1M", "-swap:raid0", "D1", "D2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Computation Mode:     Swap Mode"), std::string::npos) << run.output;
  // Pi's final product is checked by its hash before its digits are written.
  if (std::string(k.word) == "pi") {
    EXPECT_NE(run.output.find("Verifying Final Multiply..."), std::string::npos) << run.output;
  }
  const std::string dec = run.fraction(false), hex = run.fraction(true);
  ASSERT_EQ(dec.size(), DEC_10K);
  ASSERT_EQ(hex.size(), HEX_10K);
  EXPECT_EQ(fingerprint(dec), reference(k.word).dec10k);
  EXPECT_EQ(fingerprint(hex), reference(k.word).hex10k);
  EXPECT_EQ(run.leftovers(run.folder.path), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SwapRuns, testing::ValuesIn(cases()), [](const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.word;
  for (char& ch : name)
    if (!isalnum((unsigned char)ch)) ch = '_';
  return name + "_" + std::to_string(info.param.algorithm) + "_tasks" + std::to_string(info.param.tasks);
});

// The swap files of a whole run at their peak (the series, the formula's steps
// and the digit output, its conversion and proof among them) stay within the
// disk the run planned and showed.
TEST(SwapDisk, PeakStaysWithinTheEstimate) {
  struct Case {
    const char* word;
    const char* digits;
    const char* memory;
  };
  const std::vector<Case> cases =
      X64 ? std::vector<Case>{{"pi", "3000000", "1M"}, {"pi", "10000000", "1M"}, {"e", "3000000", "1M"}}
          : std::vector<Case>{{"pi", "30000", "1M"}, {"e", "30000", "1M"}};
  for (const Case& c : cases) {
    const std::string where = std::string(c.word) + " " + c.digits + " -M:" + c.memory;
    storage_test::TempFolder folder;
    ::mkdir((folder / "D1").c_str(), 0755);
    ::mkdir((folder / "D2").c_str(), 0755);
    storage_test::InFolder in(folder.path);
    kzp_test::ScopedCapture capture;
    tarnex::CustomComputation custom;
    kzp::CommandLine::Arguments args(
        std::vector<std::string>{"tarnex", "custom", c.word, std::string("-dec:") + c.digits, "-mode:swap",
                                 std::string("-M:") + c.memory, "-swap:raid0", "D1", "D2"});
    ASSERT_EQ(custom.run_command_line(args), 0) << where << capture.sink.text;
    ASSERT_TRUE(custom.swap != nullptr);
    const kzp::u64_t peak = custom.swap_storage.bytes_peak, planned = custom.swap->disk_needed();
    EXPECT_LE(peak, planned) << where;
    // At these sizes the products run over swap, so the plan is a close one.
    if (X64) {
      EXPECT_LE(planned, peak + peak / 2) << where;
    }
  }
}

// Digits that disagree with the table of known ones end the run with exit
// code 1, in memory and in swap; the digits and the validation file stay.
TEST(SpotCheck, AMismatchIsAFailedRun) {
  struct Case {
    const char* table;
    int code;
    const char* says;
  };
  const Case cases[] = {{"10 | 1415926535\n100 | 3421170679\n", 0, "Spot Check: Good through 100"},
                        {"10 | 1415926535\n100 | 3421170670\n", 1, "Spot Check: Mismatch at 100"}};
  for (const char* mode : {"", "-mode:swap"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode) + " " + c.table);
      storage_test::TempFolder folder;
      ::mkdir((folder / "Digits").c_str(), 0755);
      storage_test::write_bytes(folder / "Digits/pi-0.txt", std::string("pi-0\n\n") + c.table);
      std::vector<std::string> words = {"tarnex", "pause:-1", "custom", "pi", "-dec:1000", "-hex:0"};
      if (*mode != 0) words.insert(words.end(), {mode, "-M:1M"});
      std::vector<const char*> argv;
      for (const auto& w : words) argv.push_back(w.c_str());
      storage_test::InFolder in(folder.path);
      kzp_test::ScopedCapture capture;
      EXPECT_EQ(tarnex::run_program((int)argv.size(), argv.data()), c.code);
      EXPECT_NE(capture.sink.text.find(c.says), std::string::npos) << capture.sink.text;
      int digits = 0, validation = 0;
      for (const auto& name : storage_test::list(folder.path)) {
        digits += name.find(" - Dec - ") != std::string::npos;
        validation += name.rfind("Pi - 2", 0) == 0;
      }
      EXPECT_EQ(digits, 1);
      EXPECT_EQ(validation, 1);
    }
  }
}
