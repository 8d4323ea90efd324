#include <gtest/gtest.h>
#include <string>
#include "bench/validation/checksums.h"
#include "bench/validation/validator.h"
#include "platform/console/console.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

using namespace tarnex;
using storage_test::TempFolder;
using storage_test::write_bytes;

TEST(Validator, VersionAndPathRules) {
  EXPECT_EQ(read_validation_version("x\r\nValidation Version:    1.3\r\n"), "1.3");
  EXPECT_EQ(read_validation_version("Validation Version: 1.3 \r\n"), "1.3 ");  // no format's version
  EXPECT_EQ(read_validation_version("Validation Version:1.2\xC3\xA9"), "1.2");
  EXPECT_EQ(read_validation_version("no label"), "");

  // Only a version number above 1.3 is a newer format.
  for (const char* newer : {"1.4", "1.10", "2.0", "10.0", "99999999999999999999.1"})
    EXPECT_TRUE(is_newer_validation_version(newer)) << newer;
  for (const char* other : {"", "1.3", "1.2", "1.0", "0.9", "1.3 ", "2", "2.", ".5", "2.0a", "v2.0", "-2.0"})
    EXPECT_FALSE(is_newer_validation_version(other)) << other;

  EXPECT_EQ(validation_path("run"), "run.txt");
  EXPECT_EQ(validation_path("a.txt"), "a.txt");
  EXPECT_EQ(validation_path(".txt"), ".txt.txt");
  EXPECT_EQ(validation_path("x"), "x.txt");
  EXPECT_EQ(validation_path("RUN.TXT"), "RUN.TXT.txt");
}

// Standard input from a text; without a terminal.
class LinesInput : public kzp::Console::InputSource {
 public:
  explicit LinesInput(std::string text) : text_(std::move(text)) {}
  kzp::siL_t read(char* data, kzp::upL_t bytes) override {
    kzp::upL_t n = std::min<kzp::upL_t>(bytes, text_.size() - at_);
    std::copy(text_.data() + at_, text_.data() + at_ + n, data);
    at_ += n;
    return (kzp::siL_t)n;
  }

 private:
  std::string text_;
  size_t at_ = 0;
};

static int run_dialogue(const std::string& input, std::string& output) {
  LinesInput in(input);
  auto previous = kzp::Console::set_input_source(&in);
  kzp_test::ScopedCapture capture;
  int r = validate_benchmark();
  kzp::Console::set_input_source(previous);
  output = capture.sink.text;
  return r;
}

TEST(Validator, Dialogue) {
  TempFolder t;
  const std::string body = "\xEF\xBB\xBFValidation Version:    1.3\r\nConstant: Pi\r\n----";
  const std::string good = body + checksum_section(compute_checksums(body, 1, 2));
  write_bytes(t / "good.txt", good);
  std::string bad = good;
  bad[30] = 'X';
  write_bytes(t / "bad.txt", bad);
  write_bytes(t / "old.txt", "Validation Version:    1.1\r\n");
  write_bytes(t / "new.txt", "Validation Version:    2.0\r\n");

  std::string out;
  EXPECT_EQ(run_dialogue(t / "good\n", out), 1);
  EXPECT_NE(out.find("File Format: UTF-8\n\nValidation Format 1.3\n\nValidation Passed!"), std::string::npos) << out;
  EXPECT_EQ(run_dialogue(t / "bad.txt\n", out), 0);
  EXPECT_NE(out.find("Validation Failed: File is either invalid or has been tampered with."), std::string::npos);
  EXPECT_EQ(run_dialogue(t / "old\n", out), 0);
  EXPECT_NE(out.find("Validation file versions 1.0 an 1.1 are no longer supported.\n"
                     "To validate this file, please use tarnex v0.5.5."),
            std::string::npos);
  EXPECT_EQ(run_dialogue(t / "new\n", out), 0);
  EXPECT_NE(out.find("This validation file version is too new.\nPlease use a newer version of tarnex."),
            std::string::npos);

  // Files that are no validation file say so, and are not taken for a newer
  // format: random bytes, plain text, an empty file, a version no format had.
  write_bytes(t / "random.txt", std::string("\x93\x07\xff\x00\x41\x9c\xe2\x01", 8));
  write_bytes(t / "plain.txt", "3.14159265358979323846\n");
  write_bytes(t / "empty.txt", "");
  write_bytes(t / "blank.txt", "Validation Version: 1.3 \r\n");
  for (const char* name : {"random", "plain", "empty", "blank"}) {
    EXPECT_EQ(run_dialogue(t / name + "\n", out), 0) << name;
    EXPECT_NE(out.find("This file is not a validation file.\n"), std::string::npos) << name << out;
    EXPECT_EQ(out.find("too new"), std::string::npos) << name;
  }

  // The same text saved as UTF-16 verifies alike.
  std::u16string wide = kzp::utf8_to_utf16(good.substr(3));
  std::string utf16 = "\xFF\xFE";
  for (char16_t u : wide) {
    utf16 += char(u & 0xFF);
    utf16 += char(u >> 8);
  }
  write_bytes(t / "wide.txt", utf16);
  EXPECT_EQ(run_dialogue(t / "wide\n", out), 1);
  EXPECT_NE(out.find("File Format: UTF-16 (Little Endian)"), std::string::npos);

  // A path that cannot be opened is reported, and without a terminal the
  // dialogue ends instead of asking forever.
  EXPECT_EQ(run_dialogue(t / "missing\n" + t / "good\n", out), 0);
  EXPECT_NE(out.find("Unable to open file: " + t / "missing.txt"), std::string::npos);
  EXPECT_EQ(out.find("Validation Passed!"), std::string::npos);
  // An empty first answer is the path ".txt", and its failure is said too.
  EXPECT_EQ(run_dialogue("\n", out), 0);
  EXPECT_NE(out.find("Unable to open file: .txt\n"), std::string::npos) << out;
}
