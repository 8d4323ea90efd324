// What a computation in Swap Mode shows while it runs, started from the
// command line on a terminal: the labels of its status line (the merges of the
// series over swap, the formula's finishing steps, the conversion and its
// proof) and the lines of digits written, drawn again after every chunk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "app/startup.h"
#include "platform/console/status_line.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

namespace {

// Every status line shown, as its labels' texts joined.
std::vector<std::string> lines;
void record(const std::vector<kzp::StatusLabel>& labels) {
  std::string line;
  for (const kzp::StatusLabel& l : labels) line += l.text;
  lines.push_back(line);
}

struct TerminalRun {
  storage_test::TempFolder folder;
  int exit_code = -1;
  std::string output;

  explicit TerminalRun(std::vector<std::string> words) {
    ::mkdir((folder / "D1").c_str(), 0755);
    words.insert(words.begin(), "tarnex");
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    storage_test::InFolder in(folder.path);
    lines.clear();
    kzp::StatusLine::on_push = record;
    {
      kzp_test::ScopedCapture capture;
      kzp_test::TerminalStdout terminal;
      exit_code = tarnex::run_program((int)argv.size(), argv.data());
      output = capture.sink.text;
    }
    kzp::StatusLine::on_push = nullptr;
  }
  // Whether a line ended with the text (a label pushed last).
  bool shown(const std::string& text) const {
    for (const std::string& l : lines)
      if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }
  // The labels among these that no line ended with.
  std::vector<std::string> missing(const std::vector<std::string>& texts) const {
    std::vector<std::string> v;
    for (const std::string& t : texts)
      if (!shown(t)) v.push_back(t);
    return v;
  }
};

std::vector<std::string> swap_run(const char* constant, const char* algorithm, const char* digits) {
  return {"pause:-1",
          "custom",
          constant,
          std::string("-algorithm:") + algorithm,
          std::string("-dec:") + digits,
          "-TD:2",
          "-mode:swap",
          "-M:1M",
          "-swap:raid0",
          "D1"};
}

}  // namespace

// The finishing steps of the formulas and the merges of a BBP-type series
// over swap (here each of its products fits the working memory).
TEST(SwapLabels, FormulasShowTheirSteps) {
  struct Case {
    const char* constant;
    const char* algorithm;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"catalan",
       "1",
       {"0M - ", "1M - ", "2M - ", "3A - ",
        "Finalizing: Q * Pn: ", "Finalizing: Q * Qn: ", "Finalizing: Q + P: ", "Finalizing: Q * Qd: "}},
      {"pi", "0", {"Finalizing: Q * Qn: ", "Finalizing: Q - P: ", "Finalizing: Q * Qd: "}},
      {"pi", "1", {"Finalizing: Q * Qn: ", "Finalizing: Q + P: ", "Finalizing: Q * Qd: "}},
      {"lemniscate", "0", {"Adding: "}},
  };
  for (const Case& c : cases) {
    TerminalRun run(swap_run(c.constant, c.algorithm, "10000"));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.missing(c.labels), std::vector<std::string>()) << c.constant << " " << c.algorithm;
  }
}

// The digit output: the conversion's range in memory, the proof's steps, and
// the digits written, drawn again on one line after every chunk.
TEST(SwapLabels, DigitOutputShowsItsStepsAndTheDigitsWritten) {
  TerminalRun run(swap_run("e", "0", "10000"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.missing({":", ": Loading...", ": Storing...", "Hashing Decimal...  ( 1 / 1 )", "Powering...   ",
                         "Hashing Power...  ", "Multiplying...    ", "Hashing Binary... "}),
            std::vector<std::string>());
  const std::string clear = "\r" + std::string(79, ' ') + "\r";
  for (const char* line : {"Writing Hexadecimal Digits:   ", "Writing Decimal Digits:   "}) {
    const size_t at = run.output.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    const size_t end = run.output.find('\n', at);
    const std::string progress = run.output.substr(at, end - at);
    // At least one chunk, each drawn over the line before it; the last one
    // with every digit.
    EXPECT_EQ(progress.rfind(line + clear + line, 0), 0u) << progress;
    const std::string total = std::string(line).find("Hex") != std::string::npos ? "8,305" : "10,000";
    EXPECT_EQ(progress.substr(progress.rfind(clear)), clear + line + total + "  digits written") << progress;
  }
}
