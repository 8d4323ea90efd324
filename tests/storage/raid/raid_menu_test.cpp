// The Raid-File settings display and configuration menu, driven by scripted
// answers.
#include <gtest/gtest.h>
#include "storage/raid/raid_descriptor.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/raid/raid_test_util.h"
#include "tests/storage/scripted_console.h"

using namespace kzp;
using storage_test::Scripted;
using storage_test::TempFolder;

namespace {

// The search restarts one character after each match, so overlapping matches are counted too.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// print begins with three 60-character rules of '=' and the title, before any group text.
const std::string HEADING = "\n" + std::string(60, '=') + "\n" + std::string(60, '=') + "\n" + std::string(60, '=') +
                            "\n\nCurrent Raid-File Settings\n\n";

}  // namespace

TEST(RaidMenu, DisplayOfEmptyAndConfiguredStorage) {
  TempFolder dir;
  L2_Descriptor empty;
  {
    kzp_test::ScopedCapture capture;
    // An empty descriptor prints only the group count and the warning, with no block or buffer
    // lines.
    empty.print(0);
    EXPECT_EQ(capture.sink.text, HEADING + "Total Groups: 0\n    Empty - You must have at least one group.\n\n");
  }
  // Group 1 has no paths, so it shows blocks of 0 bytes and the empty-path warning.
  auto d = storage_test::make_raid(dir.path, {{RAID_3, 3}, {RAID_0, 0}}, 1 << 20);
  d->config.groups[0].paths[1].status = 2;
  d->config.groups[0].paths[2].status = -1;
  kzp_test::ScopedCapture capture;
  // The statuses map as follows: 0 prints "ok", a positive count prints that many errors, and -1
  // prints "Failed". Group 0's 512 KiB block times its 2 data paths gives the 1.00 MiB block size
  // shown.
  d->print(3 << 20);
  const std::string p = dir.path;
  EXPECT_EQ(capture.sink.text, HEADING +
                                   "Total Groups: 2\n"
                                   "Block Size      1.00 MiB\n"
                                   "Buffer Size     3.00 MiB ( ~ 1.00 MiB / drive )\n\n"
                                   "Group 0:\n    3 drives with Single-Bit Parity. (tolerate 1 drive failure)\n"
                                   "    Bytes Needed Per Path    768 KiB\n"
                                   "    Group Block Size         512 KiB\n"
                                   "    File Block Size          512 KiB\n"
                                   "        Path 0:  " +
                                   p + "/kqs-00-0   ( Status: ok )\n        Path 1:  " + p +
                                   "/kqs-00-1   ( Status: 2 errors )\n        Path 2:  " + p +
                                   "/kqs-00-2   ( Status: Failed )\n\n"
                                   "Group 1:\n    0 drives with No Redundancy. (no fault tolerance)\n"
                                   "    Group Block Size        0 bytes\n"
                                   "    File Block Size         0 bytes\n"
                                   "        Empty - You must have at least one path.\n\n");
}

TEST(RaidMenu, QuickConfigurations) {
  TempFolder dir;
  const std::string p = dir.path + "\n";
  {
    // RAID 0 over 3 drives: a group per drive.
    RaidFileDescriptor d;
    // The answers are the RAID 0 choice, a drive count of 3, then one folder per drive. Each drive
    // becomes a group with one path.
    Scripted answers("2\n3\n" + p + p + p);
    d.configure(0);
    ASSERT_EQ(d.config.groups.size(), 3u);
    for (int g = 0; g < 3; g++) {
      EXPECT_EQ(d.config.groups[g].mode, RAID_0);
      EXPECT_EQ(d.config.groups[g].paths[0].path, dir.path + "/kqs-0" + std::to_string(g) + "-0");
    }
    EXPECT_NE(answers.text().find("Path  2:  "), std::string::npos);
    // A quick configuration does not mark the storage ready.
    EXPECT_FALSE(d.ready);
  }
  {
    // RAID 3: 1 and 9 drives are refused; a missing path is asked again.
    RaidFileDescriptor d;
    // After the refused counts 1 and 9, the count 3 is taken. "Drives: " is therefore asked three
    // times, and path 1 is asked twice because of the missing folder.
    Scripted answers("3\n1\n9\n3\n" + p + dir.path + "/missing\n" + p + p);
    d.configure(0);
    ASSERT_EQ(d.config.groups.size(), 1u);
    EXPECT_EQ(d.config.groups[0].mode, RAID_3);
    ASSERT_EQ(d.config.groups[0].paths.size(), 3u);
    EXPECT_EQ(d.config.groups[0].paths[2].path, dir.path + "/kqs-00-2");
    EXPECT_EQ(count_of(answers.text(), "Drives: "), 3u);
    EXPECT_EQ(count_of(answers.text(), "Path 1:  "), 2u);
    EXPECT_NE(answers.text().find("\nThis path does not exist.\n"), std::string::npos);
    EXPECT_EQ(d.config.groups[0].block, 262144u);  // recomputed on leaving
  }
}

TEST(RaidMenu, ManualStepsAndTheDefaultPath) {
  TempFolder dir;
  storage_test::InFolder here(dir.path);
  RaidFileDescriptor d;
  // Invalid: 0 is refused. A path before any group is refused; then a RAID 3
  // group of one path is still invalid; a buffer of 64K becomes 1 MiB;
  // clearing starts over; the default path ends the menu.
  Scripted answers("0\n5\n4\n1\n5\n0\n\n6\n64K\n7\n1\n");
  // Every answer here is a menu option or the reply to one. The seven options are 0, 5, 4, 5, 6, 7
  // and 1.
  d.configure(1 << 30);
  EXPECT_NE(answers.text().find("\nPlease add a group first.\n"), std::string::npos);
  EXPECT_NE(answers.text().find("        The current configuration is invalid.\n"), std::string::npos);
  EXPECT_EQ(answers.text().find("  0  -  Done"), std::string::npos);  // never valid until the last step
  EXPECT_EQ(count_of(answers.text(), "option: "), 7u);                // the first answer was asked again
  ASSERT_EQ(d.config.groups.size(), 1u);
  // The empty answer takes the default, a path relative to the current folder that InFolder set.
  EXPECT_EQ(d.config.groups[0].paths[0].path, "kqs-00-0");
  // This is 64 MiB, not the 1 MiB set from "64K", because option 7 came later.
  EXPECT_EQ(d.config.buffer_per_path, 67108864u);  // cleared with option 7
  // Every scripted answer was read, so no prompt went unanswered and none was left over.
  EXPECT_TRUE(answers.input.finished());
}
