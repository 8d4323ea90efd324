// Faults injected below the raid files, with scripted answers to the dialogs.
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "storage/raid/raid_descriptor.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/raid/raid_test_util.h"
#include "tests/storage/scripted_console.h"

using namespace kzp;
using storage_test::FaultScript;
using storage_test::Scripted;
using storage_test::TempFolder;

namespace {

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// A RAID 3 group of 3 data paths and parity, one file written whole.
struct Raid3 {
  TempFolder dir;
  std::unique_ptr<RaidFileDescriptor> d = storage_test::make_raid(dir.path, {{RAID_3, 4}}, 1 << 19);
  const u64_t size = 3 * 786432 + 1000;
  std::unique_ptr<SwapFile> file = d->make_swapfile(size, "kqr_Ta.sf");
  std::vector<unsigned char> model = std::vector<unsigned char>(size);

  Raid3() {
    std::mt19937 rng(3);
    for (auto& b : model) b = (unsigned char)rng();
    file->write(0, size, model.data());
  }
  L0_Descriptor& path(int p) { return d->config.groups[0].paths[p]; }
  // Through a sector-aligned buffer: the blocks move straight into it, so a
  // repair from parity lands in the caller's memory.
  std::vector<unsigned char> read_all() {
    std::unique_ptr<unsigned char, decltype(&std::free)> aligned(
        (unsigned char*)std::aligned_alloc(4096, (size + 4095) / 4096 * 4096), &std::free);
    file->read(0, size, aligned.get());
    return std::vector<unsigned char>(aligned.get(), aligned.get() + size);
  }
  void write_all(const std::vector<unsigned char>& data) {
    std::unique_ptr<unsigned char, decltype(&std::free)> aligned(
        (unsigned char*)std::aligned_alloc(4096, (size + 4095) / 4096 * 4096), &std::free);
    std::memcpy(aligned.get(), data.data(), size);
    file->write(0, size, aligned.get());
  }
};

}  // namespace

TEST(RaidFaults, SingleReadFaultIsRepairedFromParity) {
  Raid3 r;
  FaultScript faults;
  faults.faults.push_back({"kqs-00-1", false, 1, EIO});
  std::vector<unsigned char> back;
  {
    kzp_test::ScopedCapture capture;
    back = r.read_all();
    EXPECT_NE(capture.sink.text.find("An I/O Read Fault has been detected. Recovering from parity.\n"),
              std::string::npos);
    EXPECT_EQ(capture.sink.text.find("option:"), std::string::npos);  // nobody was asked
  }
  EXPECT_EQ(back, r.model);
  EXPECT_EQ(r.path(1).status, 1);
}

TEST(RaidFaults, FlaggedWriteFaultThenCorrectReadsAndWrites) {
  Raid3 r;
  FaultScript faults;
  faults.faults.push_back({"kqs-00-1", true, 1, ENOSPC});
  std::vector<unsigned char> data(r.size);
  for (size_t i = 0; i < data.size(); i++) data[i] = (unsigned char)(i * 7 + 1);
  {
    Scripted answers("2\n1\n");  // 2 is never offered; 1 flags the drive
    r.write_all(data);
    EXPECT_NE(answers.text().find("A Raid-File operation has failed.\n"), std::string::npos);
    EXPECT_NE(answers.text().find("This raid group can tolerate 1 more failure. (excluding this one)\n"),
              std::string::npos);
    EXPECT_EQ(count_of(answers.text(), "option: "), 2u);
  }
  EXPECT_EQ(r.path(1).status, -1);
  EXPECT_EQ(r.d->config.groups[0].failed, 1);
  EXPECT_EQ(r.read_all(), data);  // the failed path's data comes from parity

  // A partial write in a group with a failed path keeps the parity current.
  const char patch[] = "patched";
  r.file->write(786432 + 10, 7, patch);
  std::memcpy(&data[786432 + 10], patch, 7);
  EXPECT_EQ(r.read_all(), data);

  // A new file makes no file on the failed path.
  auto next = r.d->make_swapfile(100, "kqr_Tb.sf");
  EXPECT_FALSE(storage_test::exists(join_path(r.path(1).path, "kqr_Tb.sf")));
  EXPECT_TRUE(storage_test::exists(join_path(r.path(0).path, "kqr_Tb.sf")));

  // With one drive gone a further fault offers only re-attempt and quit.
  faults.faults.push_back({"kqs-00-2", true, 1, EIO});
  {
    Scripted answers("1\n0\n");
    r.file->write(0, 100, data.data());
    EXPECT_NE(answers.text().find("This raid group can tolerate 0 more failures."), std::string::npos);
    EXPECT_EQ(count_of(answers.text(), "option: "), 2u);  // 1 refused, 0 re-attempts
  }
  EXPECT_EQ(r.read_all(), data);
}

TEST(RaidFaults, FlagWithAnotherFaultedPathWritesTheBatchAgain) {
  Raid3 r;
  FaultScript faults;
  faults.faults.push_back({"kqs-00-0", true, 1, EIO});
  faults.faults.push_back({"kqs-00-2", true, 1, EIO});
  std::vector<unsigned char> data(r.size, 0x5A);
  {
    Scripted answers("1\n");
    r.write_all(data);
  }
  EXPECT_EQ(r.path(0).status, -1);
  EXPECT_EQ(r.path(2).status, 0);
  // Path 2 faulted too and wrote nothing in that round: the batch was
  // written again, else its old bytes would come back (and spoil the rebuild
  // of path 0).
  EXPECT_EQ(r.read_all(), data);
}

TEST(RaidFaults, MultipleReadFaultsAreReattempted) {
  Raid3 r;
  FaultScript faults;
  faults.faults.push_back({"kqs-00-0", false, 1, EIO});
  faults.faults.push_back({"kqs-00-3", false, 1, EIO});
  set_unattended_retry_delay(1);
  std::vector<unsigned char> back;
  {
    storage_test::NoTerminal no_terminal;
    kzp_test::ScopedCapture capture;
    back = r.read_all();
    EXPECT_NE(capture.sink.text.find("kzd_rf2_process_raid_la() -> ret: 9\n"), std::string::npos);
    EXPECT_NE(capture.sink.text.find("I/O Read Faults have been detected in multiple drives.\n"), std::string::npos);
    EXPECT_NE(capture.sink.text.find("The program will now reattempt the operation...\n"), std::string::npos);
  }
  set_unattended_retry_delay(1000);
  EXPECT_EQ(back, r.model);
  EXPECT_EQ(r.path(0).status, 1);
  EXPECT_EQ(r.path(3).status, 1);
}

TEST(RaidFaults, Raid0FaultIsReattemptedOnly) {
  TempFolder dir;
  auto d = storage_test::make_raid(dir.path, {{RAID_0, 1}, {RAID_0, 1}}, 1 << 20);
  auto file = d->make_swapfile(1 << 20, "kqr_Ta.sf");
  std::vector<unsigned char> data(1 << 20, 0x33);
  FaultScript faults;
  faults.faults.push_back({"kqs-01-0", true, 1, EIO});
  {
    Scripted answers("1\n2\n0\n");
    file->write(0, data.size(), data.data());
    EXPECT_NE(answers.text().find("This raid group can tolerate 0 more failures. (excluding this one)\n"),
              std::string::npos);
    EXPECT_NE(answers.text().find("  2  -  Rebuild the drive on a different path."), std::string::npos);
    EXPECT_EQ(count_of(answers.text(), "option: "), 3u);
  }
  EXPECT_EQ(d->config.groups[1].paths[0].status, 0);
  std::vector<unsigned char> back(data.size());
  file->read(0, back.size(), back.data());
  EXPECT_EQ(back, data);
}

TEST(RaidFaultsDeathTest, FlippedBitIsAParityMismatch) {
  Raid3 r;
  std::string victim = join_path(r.path(2).path, "kqr_Ta.sf");
  std::string bytes = storage_test::read_bytes(victim);
  bytes[1000] ^= 0x10;
  storage_test::write_bytes(victim, bytes);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        storage_test::ScriptedAnswers answers("0\n1\n");  // re-read: still wrong; then quit
        Console::set_input_source(&answers);
        r.read_all();
      },
      testing::ExitedWithCode(1),
      "A parity mismatch has been detected\\.\nThis is a serious error because it has not been detected by hardware "
      "CRC\\.\n\nThis error cannot be recovered because the program cannot determine\nwhich of the following files "
      "are corrupt:\n.*kqs-00-0/kqr_Ta\\.sf\n(.|\n)*option: (.|\n)*A parity mismatch(.|\n)*option: ");
}

TEST(RaidFaults, AFileThatCannotBeMadeOffersToFlagTheDrive) {
  TempFolder dir;
  auto d = storage_test::make_raid(dir.path, {{RAID_3, 3}}, 1 << 20);
  // The folder of path 1 is gone and a file stands in its place: nothing can
  // be created there, whoever runs the test.
  storage_test::remove_tree(d->config.groups[0].paths[1].path);
  storage_test::write_bytes(d->config.groups[0].paths[1].path, "not a folder");
  std::unique_ptr<SwapFile> file;
  {
    Scripted answers("0\n1\n");  // re-attempt (fails again), then flag
    file = d->make_swapfile(1000, "kqr_Ta.sf");
    EXPECT_EQ(count_of(answers.text(), "Unable to create file."), 2u);
  }
  EXPECT_EQ(d->config.groups[0].paths[1].status, -1);
  std::string text(1000, 'w');
  file->write(0, 1000, text.data());
  std::string back(1000, ' ');
  file->read(0, 1000, &back[0]);
  EXPECT_EQ(back, text);
  // A group that has lost more drives than it can take refuses new files.
  d->config.groups[0].failed = 2;
  kzp_test::ScopedCapture capture;
  try {
    d->make_swapfile(10, "kqr_Tc.sf");
    FAIL();
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.detail, "This raid group has already failed.\nkqr_Tc.sf");
    EXPECT_EQ(e.code, -1);
  }
  EXPECT_EQ(d->find_live("kqr_Tc.sf"), nullptr);
}

// A drive lost while its files are open: the files of path 1 are deleted,
// so a swap file cannot be moved to its checkpoint name there. That is a
// fault like a failed write: re-attempted (the file left as it was) or the
// drive flagged as failed, after which its data comes from parity and its
// files go without a word. A second lost drive offers only re-attempt and
// quit; unanswered, the run ends.
TEST(RaidFaultsDeathTest, AFileLostBeforeItsRenameOffersToFlagTheDrive) {
  Raid3 r;
  auto other = r.d->make_swapfile(1000, "kqr_Tb.sf");  // a second live file of the group
  for (const char* name : {"kqr_Ta.sf", "kqr_Tb.sf"}) ASSERT_EQ(::unlink(join_path(r.path(1).path, name).c_str()), 0);
  {
    Scripted answers("0\n1\n");
    r.file->rename("kqr_checkpoint0_0_A.ksf", true);
    EXPECT_EQ(count_of(answers.text(), "Unable to rename file."), 2u);
    EXPECT_NE(answers.text().find("This raid group can tolerate 1 more failure. (excluding this one)\n"),
              std::string::npos);
  }
  EXPECT_EQ(r.path(1).status, -1);
  EXPECT_EQ(r.d->config.groups[0].failed, 1);
  for (int p : {0, 2, 3}) EXPECT_TRUE(storage_test::exists(join_path(r.path(p).path, "kqr_checkpoint0_0_A.ksf")));
  EXPECT_EQ(r.read_all(), r.model);
  {
    kzp_test::ScopedCapture capture;
    other.reset();
    EXPECT_EQ(capture.sink.text, "");
  }

  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        ::unlink(join_path(r.path(0).path, "kqr_checkpoint0_0_A.ksf").c_str());
        storage_test::ScriptedAnswers answers("1\n");  // refused: nothing more can be flagged
        Console::set_input_source(&answers);
        r.file->rename("kqr_checkpoint1_0_A.ksf", true);
      },
      testing::ExitedWithCode(1),
      "Unable to rename file\\.(.|\n)*This raid group can tolerate 0 more failures\\.(.|\n)*option: (.|\n)*option: "
      "(.|\n)*Unexpected end of input\\.");
}

// A path file cut short by someone else has lost its data. Written again
// further on, it would get holes that read back as zeros where its data was
// (a read then finds the parity broken with no way to tell which path is
// wrong; a write of part of a stripe takes the zeros as the old bytes): the
// write fails instead, and the drive is flagged.
TEST(RaidFaults, AFileCutShortFailsItsWrites) {
  Raid3 r;
  ASSERT_EQ(::truncate(join_path(r.path(0).path, "kqr_Ta.sf").c_str(), 0), 0);
  std::vector<unsigned char> data = r.model;
  const u64_t stripe = 786432;
  for (u64_t i = 2 * stripe; i < 3 * stripe; i++) data[i] ^= 0x5A;
  {
    Scripted answers("1\n");
    r.file->write(2 * stripe, stripe, &data[2 * stripe]);
    EXPECT_NE(answers.text().find("Write Fault"), std::string::npos);
    EXPECT_EQ(count_of(answers.text(), "option: "), 1u);
  }
  EXPECT_EQ(r.path(0).status, -1);
  const char patch[] = "patched";
  r.file->write(10, 7, patch);
  std::memcpy(&data[10], patch, 7);
  EXPECT_EQ(r.read_all(), data);
}
