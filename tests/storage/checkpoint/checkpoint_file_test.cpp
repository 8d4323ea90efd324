// The checkpoint file: its text, the round trip, and every way a damaged or
// foreign file is refused.
#include "storage/checkpoint/checkpoint_file.h"
#include <gtest/gtest.h>
#include <functional>
#include "platform/exceptions.h"
#include "storage/raw_file.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;
using storage_test::TempFolder;

namespace {

const char* const VERSION = "1.0.0 Build 1000 (Linux - test)";

// A written checkpoint of three frames and the session's entries.
std::string write_sample(const std::string& folder) {
  CheckpointFile c(VERSION, false, folder);
  c.set_entry(CHECKPOINT_SETTINGS, "constant_id       :\t3\r\npath              :\tout\r\n");
  c.set_entry(CHECKPOINT_RUN_STATE, "date:\tnow\r\n");
  c.set_entry(CHECKPOINT_EVENT_LOG, "log line\r\n");
  c.set_entry(2, "Frame:\tinner()\r\nStep:\t1\r\n");
  c.set_entry(0, "Frame:\touter()\r\nStep:\t4\r\n");
  c.set_entry(1, "Frame:\tmiddle()\r\nStep:\t2\r\n");
  c.sequence_number = 6;
  c.write();
  return storage_test::read_bytes(join_path(folder, CHECKPOINT_FILE_NAME));
}

void expect_refused(const std::string& folder, const std::string& message) {
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        CheckpointFile c(VERSION, true, folder);
      },
      testing::ExitedWithCode(1), message);
}

}  // namespace

TEST(CheckpointFile, TextLayout) {
  TempFolder dir;
  std::string text = write_sample(dir.path);
  const std::string rule = "\r\n" + std::string(79, '/') + "\r\n//  ";
  EXPECT_EQ(text.substr(0, 46), "\xEF\xBB\xBFtarnex Checkpoint File - DO NOT EDIT!!!\r\n" + rule.substr(0, 2));
  const std::string header =
      rule + "-3\r\n\r\nProgram Version: \t" + VERSION + "\r\nSequence Number: \t6\r\n\r\nHash: \t";
  EXPECT_EQ(text.find(header), 44u);
  // Keys in signed order, each entry as stored.
  size_t at = 0;
  for (const char* key : {"-3\r\n", "-2\r\nconstant_id", "-1\r\ndate", "0\r\nFrame:\touter()", "1\r\nFrame:\tmiddle()",
                          "2\r\nFrame:\tinner()", "2147483647\r\nlog line\r\n"}) {
    size_t next = text.find(rule + key, at);
    ASSERT_NE(next, std::string::npos) << key;
    at = next + 1;
  }
  EXPECT_EQ(text.substr(text.size() - 10), "log line\r\n");  // nothing after the last entry
  EXPECT_FALSE(storage_test::exists(dir / CHECKPOINT_NEW_FILE_NAME));
}

TEST(CheckpointFile, RoundTripIsByteForByteButTheHash) {
  TempFolder dir;
  std::string text = write_sample(dir.path);
  CheckpointFile loaded(VERSION, true, dir.path);
  EXPECT_EQ(loaded.sequence_number, 7u);  // the next checkpoint is a new one
  EXPECT_STREQ(loaded.get_entry(1), "Frame:\tmiddle()\r\nStep:\t2\r\n");
  EXPECT_EQ(loaded.get_entry(5), nullptr);
  std::string again = loaded.serialize();
  const std::string hash_label = "Hash: \t";
  size_t h = text.find(hash_label) + hash_label.size();
  EXPECT_EQ(text.substr(h, 66).find("\r\n"), 64u);  // 64 hexadecimal digits
  EXPECT_EQ(again, text.substr(0, h) + text.substr(h + 64));
}

TEST(CheckpointFile, LeftoverNewFileIsTruncatedAndAHeldOneRefused) {
  TempFolder dir;
  storage_test::write_bytes(dir / CHECKPOINT_NEW_FILE_NAME, std::string(100000, 'x'));
  std::string text = write_sample(dir.path);
  EXPECT_LT(text.size(), 2000u);
  CheckpointFile c(VERSION, false, dir.path);
  RawFile other = create_file_retry(0, dir / CHECKPOINT_NEW_FILE_NAME, false);  // a second run's write
  try {
    c.write();
    FAIL();
  } catch (const FileIO::FileException& e) {
    EXPECT_STREQ(e.title, "Unable to create file.");
  }
  EXPECT_EQ(storage_test::read_bytes(dir / CHECKPOINT_FILE_NAME), text);  // the old checkpoint stands
}

TEST(CheckpointFileDeathTest, DamagedOrForeignFilesAreRefused) {
  TempFolder dir;
  const std::string text = write_sample(dir.path);
  const std::string path = dir / CHECKPOINT_FILE_NAME;
  const std::string corrupted = "Checksum Mismatch\\. Checkpoint file is corrupted\\.";
  struct Case {
    const char* what;
    std::function<std::string(std::string)> edit;
    std::string message;
  } cases[] = {
      {"one character of the settings", [](std::string t) { return t.replace(t.find("out\r\n"), 1, "O"); }, corrupted},
      {"another version", [](std::string t) { return t.replace(t.find("Build 1000"), 10, "Build 1001"); },
       "Cannot resume computation\\. The version does not match\\."},
      {"no separator", [](std::string) { return std::string("\xEF\xBB\xBFtitle\r\n-3\r\n"); }, "Header not found\\."},
      {"two entries of one key", [](std::string t) { return t.replace(t.find("//  -1\r\n"), 8, "//  -2\r\n"); },
       "Duplicate Key"},
      {"a key line without its end", [](std::string t) { return t.substr(0, t.rfind("2147483647") + 10); }, corrupted},
      {"a key beyond 32 bits", [](std::string t) { return t.replace(t.find("2147483647"), 10, "4294967296"); },
       corrupted},
      {"a header value that is no number",
       [](std::string t) { return t.replace(t.find("Sequence Number: \t6"), 19, "Sequence Number: \tx"); },
       "Unexpected end of string\\."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage_test::write_bytes(path, c.edit(text));
    expect_refused(dir.path, c.message);
    EXPECT_EQ(storage_test::read_bytes(path), c.edit(text));  // left untouched
  }
  // The title is never read.
  std::string retitled = text;
  retitled.replace(retitled.find("DO NOT EDIT"), 11, "do not edit");
  storage_test::write_bytes(path, retitled);
  CheckpointFile ok(VERSION, true, dir.path);
  EXPECT_EQ(ok.entries.size(), 7u);
}
