// The per-path files: sizes, chunked block transfers, faults, renaming.
#include "storage/raid/l0_raid_file.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;
using storage_test::TempFolder;

namespace {

// A 4096-aligned buffer of n bytes.
struct Aligned {
  unsigned char* p;
  explicit Aligned(size_t n) : p((unsigned char*)std::aligned_alloc(4096, n)) {}
  ~Aligned() { std::free(p); }
};

std::string raid_error_of(const std::function<void()>& call) {
  kzp_test::ScopedCapture quiet;
  try {
    call();
  } catch (const kz_R03_exception& e) {
    return std::string(e.title) + " " + std::to_string(e.code);
  }
  return "";
}

}  // namespace

TEST(L0RaidFile, BlocksInChunkedCallsAndFaults) {
  TempFolder dir;
  const u64_t B = 4096;
  {
    L0_RaidFile empty(B, 0, dir / "e.sf", false, true);
    EXPECT_EQ(storage_test::file_size(dir / "e.sf"), 0);
  }
  EXPECT_FALSE(storage_test::exists(dir / "e.sf"));  // deleted with the object

  L0_RaidFile f(B, 5, dir / "a.sf", false, true);
  EXPECT_EQ(storage_test::file_size(dir / "a.sf"), 5 * 4096);
  f.max_transfer = 2 * B;  // three calls for five blocks
  Aligned out(5 * B), in(5 * B);
  for (u64_t i = 0; i < 5 * B; i++) out.p[i] = (unsigned char)(i * 31 + i / 4096);
  f.write(0, 5, out.p);
  f.read(0, 0, in.p);  // nothing
  f.read(1, 4, in.p);
  EXPECT_EQ(std::memcmp(in.p, out.p + B, 4 * B), 0);
  // A read past the end moves fewer bytes than asked: a fault.
  EXPECT_EQ(raid_error_of([&] { f.read(4, 2, in.p); }), "Raid-File 0/3 Exception " + std::to_string(EIO));

  L0_RaidFile unopened(0, 5, dir / "u.sf", false, true);  // a failed path's part
  unopened.write(0, 5, out.p);
  EXPECT_FALSE(storage_test::exists(dir / "u.sf"));
}

TEST(L0RaidFile, RenameReplacesAndReopensReadOnly) {
  TempFolder dir;
  const u64_t B = 4096;
  Aligned buffer(B);
  std::memset(buffer.p, 'k', B);
  storage_test::write_bytes(dir / "target.ksf", "in the way");
  auto f = std::make_unique<L0_RaidFile>(B, 1, dir / "a.sf", false, true);
  f->write(0, 1, buffer.p);
  f->rename(dir / "target.ksf", true);
  EXPECT_FALSE(storage_test::exists(dir / "a.sf"));
  EXPECT_EQ(storage_test::read_bytes(dir / "target.ksf"), std::string(B, 'k'));
  EXPECT_NE(raid_error_of([&] { f->write(0, 1, buffer.p); }), "");  // read only now
  f->keep = true;
  f.reset();
  EXPECT_TRUE(storage_test::exists(dir / "target.ksf"));
  L0_RaidFile again(B, 1, dir / "target.ksf", true, true);
  std::memset(buffer.p, 0, B);
  again.read(0, 1, buffer.p);
  EXPECT_EQ(buffer.p[B - 1], 'k');
}

TEST(L0RaidFile, ASecondWriterOfOneNameIsRefused) {
  TempFolder dir;
  L0_RaidFile first(4096, 1, dir / "kqr_Ta.sf", false, true);
  EXPECT_EQ(raid_error_of([&] { L0_RaidFile second(4096, 1, dir / "kqr_Ta.sf", false, true); }),
            "Raid-File 0/3 Exception " + std::to_string(EWOULDBLOCK));
  EXPECT_EQ(storage_test::file_size(dir / "kqr_Ta.sf"), 4096);
}

// A move that fails leaves the file open under its old name with its data,
// so that the same move can be made again once the cause is gone. A file
// abandoned with its failed path reports nothing, wherever it has gone.
TEST(L0RaidFile, AFailedMoveCanBeMadeAgainAndAnAbandonedFileIsQuiet) {
  TempFolder dir;
  const u64_t B = 4096;
  Aligned buffer(B);
  std::memset(buffer.p, 'm', B);
  auto f = std::make_unique<L0_RaidFile>(B, 1, dir / "a.sf", false, true);
  f->write(0, 1, buffer.p);
  const std::string later = dir / "later";
  EXPECT_EQ(raid_error_of([&] { f->rename(later + "/b.ksf", true); }),
            "Raid-File 0/3 Exception " + std::to_string(ENOENT));
  EXPECT_TRUE(f->is_open());
  EXPECT_EQ(f->path, dir / "a.sf");
  ASSERT_EQ(::mkdir(later.c_str(), 0777), 0);
  f->rename(later + "/b.ksf", true);
  EXPECT_FALSE(storage_test::exists(dir / "a.sf"));
  std::memset(buffer.p, 0, B);
  f->read(0, 1, buffer.p);
  EXPECT_EQ(buffer.p[B - 1], 'm');

  ASSERT_EQ(::unlink((later + "/b.ksf").c_str()), 0);  // its drive lost
  kzp_test::ScopedCapture capture;
  f->abandon();
  EXPECT_FALSE(f->is_open());
  f->rename(dir / "c.ksf", true);
  f.reset();
  EXPECT_EQ(capture.sink.text, "");
}
