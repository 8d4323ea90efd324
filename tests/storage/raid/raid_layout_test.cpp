// The Raid-File configuration: limits, folders, the block rule, buffer
// sizing, and its text.
#include "storage/raid/raid_layout.h"
#include <gtest/gtest.h>
#include "storage/raid/raid_descriptor.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;
using storage_test::TempFolder;

// add_path appends a folder named kqs-, the two-digit group, a dash and the path index to the
// given folder, and creates it. The separator is only added when the folder does not already end
// in one. Group 7 ends with 2 + 1 + 5 = 8 paths, the per-group limit, so the ninth is refused.
TEST(RaidLayout, PathFoldersAndLimits) {
  TempFolder dir;
  L2_Descriptor c;
  for (int g = 0; g < 8; g++) ASSERT_EQ(c.add_group(RAID_0), nullptr);
  for (int p = 0; p < 2; p++) ASSERT_EQ(c.add_path(7, dir.path + "\\"), nullptr);  // ends in a backslash
  ASSERT_EQ(c.add_path(7, dir.path), nullptr);
  EXPECT_EQ(c.groups[7].paths[0].path, dir.path + "\\kqs-07-0");
  // This folder has no trailing separator, so a '/' is inserted before the folder name.
  EXPECT_EQ(c.groups[7].paths[2].path, dir.path + "/kqs-07-2");
  EXPECT_TRUE(storage_test::exists(dir / "kqs-07-2"));  // the folder is made
  {
    storage_test::InFolder here(dir.path);
    // An empty folder gives a bare relative name, which resolves inside the current folder that
    // InFolder sets.
    ASSERT_EQ(c.add_path(3, ""), nullptr);
    EXPECT_EQ(c.groups[3].paths[0].path, "kqs-03-0");
  }
  for (int p = 3; p < 8; p++) ASSERT_EQ(c.add_path(7, dir.path), nullptr);
  EXPECT_STREQ(c.add_path(7, dir.path), "The maximum number of paths per group has been exceeded.");
  // A refused path is not recorded, whether one level or two are missing, so group 0 stays empty.
  EXPECT_STREQ(c.add_path(0, dir / "missing/folder"), "This path does not exist.");
  EXPECT_STREQ(c.add_path(0, dir / "missing"), "This path does not exist.");
  EXPECT_TRUE(c.groups[0].paths.empty());
  EXPECT_FALSE(storage_test::exists(dir / "pathcheck.ksf"));  // the probe is gone again
  while (c.groups.size() < 64) c.add_group(RAID_3);
  // The group limit is 64, and a refused add_group leaves the count unchanged.
  EXPECT_STREQ(c.add_group(RAID_0), "The maximum number of groups has been exceeded.");
  EXPECT_EQ(c.groups.size(), 64u);
  // The backslash paths made their folders beside the temporary one.
  for (int p = 0; p < 2; p++) storage_test::remove_tree(dir.path + "\\kqs-07-" + std::to_string(p));
}

// LCM gives each group a block size so that block times data paths, the stripe, is the same for
// every group with a data path. For example, 393216 × 2 = 262144 × 3 = 786432.
TEST(RaidLayout, BlockRuleAndBufferSizing) {
  TempFolder dir;
  struct Case {
    std::vector<std::pair<s32_t, int>> groups;  // mode, paths
    std::vector<u64_t> blocks;
  } cases[] = {
      {{{RAID_0, 1}}, {262144}},
      {{{RAID_3, 4}}, {262144}},                       // 3 data paths: L = 786432
      {{{RAID_0, 2}, {RAID_3, 4}}, {393216, 262144}},  // 2 and 3 data paths
      {{{RAID_0, 5}}, {262144}},                       // L = 5 x 4096, doubled to 1310720
      {{{RAID_3, 1}, {RAID_0, 1}}, {0, 262144}},       // no data path: skipped
  };
  for (const Case& t : cases) {
    L2_Descriptor c;
    for (auto [mode, paths] : t.groups) {
      c.add_group(mode);
      // Paths always go to the group just added, the last index.
      for (int p = 0; p < paths; p++) c.add_path(c.groups.size() - 1, dir.path);
    }
    // LCM runs only after every path is in place, because it depends on each group's data path
    // count.
    c.LCM();
    for (size_t g = 0; g < t.blocks.size(); g++) EXPECT_EQ(c.groups[g].block, t.blocks[g]);
    for (const L1_Descriptor& g : c.groups) {
      // A group with no data path keeps block 0 and takes no part in the common stripe.
      if (g.data_paths() != 0) {
        EXPECT_EQ(g.stripe_bytes(), c.groups.back().stripe_bytes());
      }
    }
  }

  L2_Descriptor one;
  ASSERT_EQ(one.add_group(RAID_0), nullptr);
  ASSERT_EQ(one.add_path(0, dir.path), nullptr);
  one.LCM();
  // The default gives 256 blocks per path: 256 × 262144 = 67108864 bytes over the one path.
  one.set_buffer_size(RAID_DEFAULT_BUFFER);
  EXPECT_EQ(one.groups[0].buffer_blocks, 256u);
  EXPECT_EQ(one.buffer_total, 67108864u);
  EXPECT_TRUE(one.is_single_path());
  one.set_buffer_size(1000);  // smaller than a block: still one block per path
  EXPECT_EQ(one.groups[0].buffer_blocks, 1u);
  // The total is one block on one path: 1 × 262144.
  EXPECT_EQ(one.buffer_total, 262144u);

  L2_Descriptor raid3;
  raid3.add_group(RAID_3);
  raid3.add_path(0, dir.path);
  EXPECT_FALSE(raid3.is_valid());  // a RAID 3 group of one path has no data path
  raid3.add_path(0, dir.path);
  EXPECT_TRUE(raid3.is_valid());
  raid3.add_group(RAID_0);
  raid3.add_path(1, dir.path);
  raid3.add_path(1, dir.path);
  raid3.add_path(1, dir.path);
  // The RAID 3 group has 2 paths, so 1 data path, and the RAID 0 group has 3. The result is 262144
  // × 2 groups × 3 = 1572864.
  EXPECT_EQ(raid3.min_io(262144), 1572864u);           // 2 groups, at most 3 data paths
  EXPECT_EQ(raid3.min_io(u64_t(1) << 62), ~u64_t(0));  // past 64 bits: all ones, not wrapped
  // With no groups, the request comes back unchanged.
  EXPECT_EQ(L2_Descriptor().min_io(262144), 262144u);
}

TEST(RaidLayout, TextRoundTrip) {
  TempFolder dir;
  RaidFileDescriptor d;
  d.config.add_group(RAID_3);
  for (int p = 0; p < 3; p++) d.config.add_path(0, dir.path);
  d.config.add_group(RAID_0);
  d.config.add_path(1, dir.path);
  d.config.LCM();
  d.config.set_buffer_size(1 << 20);
  // Path statuses and the group's failed count are set by hand so that the text carries
  // non-default values through the round trip.
  d.config.groups[0].paths[1].status = -1;
  d.config.groups[0].failed = 1;
  d.config.groups[1].paths[0].status = 3;
  d.set_min_io(65536);
  std::string text = d.config.to_text(d);
  EXPECT_EQ(text.substr(0, 24), "Raid-File 0/3 Settings\r\n");
  EXPECT_NE(text.find("        Path       :\t" + dir.path + "/kqs-00-1\r\n        Status     :\t-1\r\n"),
            std::string::npos);

  RaidFileDescriptor back;
  const char* cursor = text.c_str();
  // from_text moves the cursor past what it parses, so ending on the terminator shows the whole
  // text was consumed.
  back.config.from_text(back, cursor);
  EXPECT_EQ(*cursor, '\0');
  EXPECT_EQ(back.config.to_text(back), text);
  // Same rule as min_io: 65536 × 2 groups × 2 data paths, the most in any group (the RAID 3 group
  // of 3 paths).
  EXPECT_EQ(back.min_io_logical, 65536u * 2 * 2);
}
