// The file classes: creation and sizing, chunked transfers, failures with and
// without retry, exclusive writers and renaming.
#include "storage/raw_file.h"
#include <gtest/gtest.h>
#include <cerrno>
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;
using storage_test::TempFolder;

namespace {

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The exception a call throws, as the library exception it is.
template <typename Call>
FileIO::FileException thrown_by(Call call) {
  try {
    call();
  } catch (const FileIO::FileException& e) {
    return e;
  }
  ADD_FAILURE() << "nothing was thrown";
  return FileIO::FileException(0, nullptr, "", "");
}

}  // namespace

TEST(RawFile, CreateSetsTheExactSizeAndPosition) {
  TempFolder dir;
  std::string path = dir / "f.bin";
  storage_test::write_bytes(path, "0123456789");
  {
    RawFile f = create_file_retry(0, path, false);  // an existing file is emptied
    EXPECT_EQ(f.path, path);
    EXPECT_EQ(storage_test::file_size(path), 0);
    EXPECT_EQ(f.write("ab", 2), 2u);  // at position 0
  }
  EXPECT_EQ(storage_test::read_bytes(path), "ab");
  {
    RawFile f = create_file_retry(5, path, false);  // extended with zeros, position at the end
    EXPECT_EQ(f.write("Z", 1), 1u);
  }
  EXPECT_EQ(storage_test::read_bytes(path), std::string("ab\0\0\0Z", 6));
}

TEST(RawFile, TransfersAreChunkedAndShortCountsEndThem) {
  TempFolder dir;
  std::string path = dir / "f.bin";
  std::string data;
  for (int i = 0; i < 23; i++) data += char('a' + i);
  {
    RawFile f = create_file_retry(0, path, false);
    f.max_transfer = 4;
    EXPECT_EQ(f.write(data.data(), data.size()), data.size());
  }
  EXPECT_EQ(storage_test::read_bytes(path), data);

  RawFile f = open_file_retry(path, false);
  f.max_transfer = 4;
  // {bytes asked, bytes answered}: whole chunks, one more byte, nothing, and
  // a request beyond the end, cut short in its last chunk.
  struct Case {
    u64_t ask, got;
  } cases[] = {{4, 4}, {5, 5}, {0, 0}, {40, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ask);
    ASSERT_TRUE(f.seek(0));
    std::string buffer(64, '#');
    EXPECT_EQ(f.read(&buffer[0], c.ask), c.got);
    EXPECT_EQ(buffer.substr(0, c.got), data.substr(0, c.got));
    EXPECT_EQ(buffer[c.got], '#');
  }
  // A short chunk in the middle ends the transfer: 16 bytes at 12 meet the
  // end after 11 (two full chunks, then 3).
  ASSERT_TRUE(f.seek(12));
  char buffer[16];
  EXPECT_EQ(f.read(buffer, 16), 11u);
}

TEST(RawFile, FailuresWithoutRetryThrowTheSystemsError) {
  TempFolder dir;
  FileIO::FileException open = thrown_by([&] { open_file_retry(dir / "missing", false); });
  EXPECT_STREQ(open.title, "Unable to open file.");
  EXPECT_EQ(open.code, ENOENT);
  EXPECT_EQ(open.wide_detail, utf8_to_utf16(dir / "missing"));
  EXPECT_EQ(open.location, nullptr);

  FileIO::FileException create = thrown_by([&] { create_file_retry(0, dir / "no/such/folder", false); });
  EXPECT_STREQ(create.title, "Unable to create file.");
  EXPECT_EQ(create.code, ENOENT);
  // A folder is not a file.
  EXPECT_EQ(thrown_by([&] { open_file_retry(dir.path, false); }).code, EISDIR);
  EXPECT_FALSE(file_exists(dir.path));
}

// A file the user names is read only when it is a regular file of a size its
// kind can have. Nothing here may wait: a FIFO without a writer blocks a plain
// open for ever, and a device such as /dev/zero never ends.
TEST(RawFile, UserFilesAreRegularFilesOfTheirSize) {
  TempFolder dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero").c_str()), 0);
  storage_test::write_bytes(dir / "ten", "0123456789");
  ASSERT_EQ(::symlink((dir / "ten").c_str(), (dir / "link").c_str()), 0);
  struct Case {
    const char* name;
    u64_t max_bytes;
    s32_t code;       // 0: opened
    const char* why;  // in the refusal's detail
  } cases[] = {
      {"ten", 10, 0, ""},
      {"link", 10, 0, ""},  // a link to a regular file is that file
      {"ten", 9, EFBIG, "The file is too large to be a test file: 10 bytes (at most 9)."},
      {"fifo", 100, EINVAL, "This is not a regular file (a FIFO, a device or a socket), so it cannot be a test file."},
      {"zero", 100, EINVAL, "This is not a regular file"},
      {"missing", 100, ENOENT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.code == 0) {
      RawFile f = open_user_file(dir / c.name, c.max_bytes, "test file");
      char bytes[16];
      EXPECT_EQ(f.read(bytes, sizeof bytes), 10u);
      continue;
    }
    FileIO::FileException e = thrown_by([&] { open_user_file(dir / c.name, c.max_bytes, "test file"); });
    EXPECT_STREQ(e.title, "Unable to open file.");
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.detail.find(c.why), 0u) << e.detail;
    EXPECT_EQ(e.wide_detail, utf8_to_utf16(dir / c.name));
  }
  // The plain open refuses them too, and a reader looking for a file by name
  // finds them, to refuse them by name, rather than wait or pass over them.
  EXPECT_EQ(thrown_by([&] { open_file_retry(dir / "fifo", false); }).code, EINVAL);
  EXPECT_TRUE(file_exists(dir / "fifo"));
  EXPECT_TRUE(file_exists(dir / "zero"));
  EXPECT_FALSE(file_exists(dir / "missing"));
}

TEST(RawFile, RetriesWithoutATerminalAreBounded) {
  TempFolder dir;
  set_unattended_retry_delay(1);
  std::string out;
  FileIO::FileException e(0, nullptr, "", "");
  {
    storage_test::NoTerminal no_terminal;
    kzp_test::StdoutCapture capture;
    e = thrown_by([&] { open_file_retry(dir / "missing", true); });
    out = capture.finish();
  }
  set_unattended_retry_delay(1000);
  EXPECT_STREQ(e.title, "Unable to open file.");
  EXPECT_EQ(count_of(out, "Unable to open file.\n" + (dir / "missing") + "\n"), UNATTENDED_RETRIES + 1);
  EXPECT_EQ(count_of(out, "Re-attempting..."), UNATTENDED_RETRIES);
  EXPECT_NE(out.find("Linux Error Code: 2"), std::string::npos);
}

TEST(RawFile, AWriterHoldsItsFileAlone) {
  TempFolder dir;
  std::string path = dir / "kqr_Ta.sf";
  RawFile writer = create_file_retry(0, path, false);
  EXPECT_FALSE(file_exists(path));  // held by a writer: not readable now
  RawFile second;
  EXPECT_FALSE(second.create(path, 0));
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_FALSE(second.open(path));
  EXPECT_FALSE(second.is_open());
  writer.write("x", 1);
  writer.close();
  EXPECT_TRUE(file_exists(path));

  // Readers share; a writer waits for all of them.
  RawFile r1 = open_file_retry(path, false), r2 = open_file_retry(path, false);
  EXPECT_FALSE(second.create(path, 0));
  r1.close();
  r2.close();
  EXPECT_TRUE(second.create(path, 0));
}

TEST(RawFile, CloseMoveAndDelete) {
  TempFolder dir;
  std::string path = dir / "f";
  RawFile a = create_file_retry(3, path, false);
  RawFile b(std::move(a));
  EXPECT_FALSE(a.is_open());
  EXPECT_EQ(a.handle, -1);
  a.close(true);  // nothing held: nothing deleted
  EXPECT_TRUE(storage_test::exists(path));
  b.close(true);
  EXPECT_FALSE(storage_test::exists(path));
  b.close(true);  // a second close does nothing
  EXPECT_FALSE(file_exists(path));
}

TEST(RawFile, RenameReplacesTheTargetOrGivesUp) {
  TempFolder dir;
  storage_test::write_bytes(dir / "new", "new");
  storage_test::write_bytes(dir / "old", "old");
  rename_file_retry(dir / "new", dir / "old");
  EXPECT_EQ(storage_test::read_bytes(dir / "old"), "new");
  EXPECT_FALSE(storage_test::exists(dir / "new"));

  set_unattended_retry_delay(1);
  {
    storage_test::NoTerminal no_terminal;
    kzp_test::StdoutCapture capture;
    FileIO::FileException e = thrown_by([&] { rename_file_retry(dir / "gone", dir / "target"); });
    EXPECT_STREQ(e.title, "Unable to rename file.");
    EXPECT_EQ(e.code, ENOENT);
  }
  set_unattended_retry_delay(1000);
}

TEST(RawFile, PathParts) {
  struct Case {
    const char *folder, *name, *joined;
  } joins[] = {{"", "a.sf", "a.sf"}, {"x", "a.sf", "x/a.sf"}, {"x/", "a.sf", "x/a.sf"}, {"x\\", "a.sf", "x\\a.sf"}};
  for (const Case& c : joins) EXPECT_EQ(join_path(c.folder, c.name), c.joined);
  EXPECT_EQ(folder_of("a.txt"), "");
  EXPECT_EQ(folder_of("x/y/a.txt"), "x/y");
  EXPECT_EQ(folder_of("/a.txt"), "/");
  EXPECT_TRUE(sync_folder(""));
}
