// The "-swap" option: RAID 0 groups of one path each, one RAID 3 group, the
// path limits, and the texts of refused options.
#include "app/swap_options.h"
#include "app/swap_session.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fstream>
#include "tests/storage/temp_folder.h"

using namespace kzp;
using namespace tarnex;

namespace {

struct Case {
  std::vector<std::string> args;  // after the program path
  const char* message;            // null: accepted
  upL_t groups, paths_in_first;
};

// The options of a mode that parses "-swap", as far as the cases use them.
bool is_mode_option(const std::string& key) { return key == "-M" || key == "-minIO"; }

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

TEST(SwapOption, ConfiguresOrRefuses) {
  storage_test::TempFolder folder;
  const std::string a = folder / "a", b = folder / "b";
  ::mkdir(a.c_str(), 0755);
  ::mkdir(b.c_str(), 0755);
  ::mkdir((a + "/x:y").c_str(), 0755);
  std::vector<std::string> nine(9, a);
  std::vector<std::string> raid3_nine = {"-swap:raid3"};
  raid3_nine.insert(raid3_nine.end(), nine.begin(), nine.end());
  std::vector<std::string> raid3_eight(raid3_nine.begin(), raid3_nine.end() - 1);
  const std::string file = folder / "plain-file", missing = folder / "missing/x";
  { std::ofstream(file) << "data"; }
  const std::string raid3_short =
      "A RAID3 group needs at least 2 paths: one or more for the data and one for the parity.";
  const std::string missing_refused = "This path does not exist.\n" + missing,
                    file_refused = "This path is not writable.\n" + file;
  const Case cases[] = {
      {{"-swap:raid0", a, b}, nullptr, 2, 1},
      {{"-swap:raid3", a, b, a + "/x:y"}, nullptr, 1, 3},  // colons stay in a path
      {{"-swap:raid3", a}, raid3_short.c_str(), 0, 0},     // no data path would be left
      {{"-swap:raid3", a, b}, nullptr, 1, 2},              // one data path and the parity, as in the menu
      {raid3_eight, nullptr, 1, 8},
      {raid3_nine, "There is a limit of 8 paths for RAID3.", 0, 0},
      {{"-swap:raid5", a}, "Unrecognized mode", 0, 0},
      {{"-swap:raid0"}, "Expected more parameters.", 0, 0},
      // The path a refusal is about is named, also behind a good one.
      {{"-swap:raid0", a, missing}, missing_refused.c_str(), 0, 0},
      {{"-swap:raid0", file}, file_refused.c_str(), 0, 0},
      {{"-swap:raid3", a, b, missing}, missing_refused.c_str(), 0, 0},
      // An option written after the paths is not taken for one.
      {{"-swap:raid0", a, "-M:128M"},
       "Option -M:128M must come before -swap: the arguments after -swap are its paths.",
       0,
       0},
      {{"-swap:raid3", a, b, a + "/x:y", "-minIO:4K", "-M:1G"},
       "Option -minIO:4K must come before -swap: the arguments after -swap are its paths.",
       0,
       0},
      // The other swap mode's option is one this mode does not have.
      {{"-swap:raid0", a, "-o", "x"}, "Invalid Parameter: -o", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
    std::vector<std::string> texts = {"vesk"};
    texts.insert(texts.end(), c.args.begin(), c.args.end());
    CommandLine::Arguments args(texts);
    L2_Descriptor d;
    const std::string message = parse_swap_config(d, args, is_mode_option);
    EXPECT_EQ(args.cursor, args.count());
    if (c.message == nullptr) {
      EXPECT_EQ(message, "");
      ASSERT_EQ(d.groups.size(), c.groups);
      EXPECT_EQ(d.groups[0].paths.size(), c.paths_in_first);
      EXPECT_TRUE(exists(d.groups[0].paths[0].path));
      d.remove_empty_folders();
    } else {
      EXPECT_EQ(message, c.message);
      EXPECT_TRUE(d.groups.empty());
    }
    // A refused configuration leaves no folder in the paths before the refused one.
    for (const std::string& p : {a, b, a + "/x:y"})
      for (const char* name : {"/kqs-00-0", "/kqs-00-1", "/kqs-00-2", "/kqs-01-0"})
        EXPECT_FALSE(exists(p + name)) << p + name;
  }
  // 65 paths for RAID 0
  L2_Descriptor d;
  EXPECT_EQ(configure_raid0(d, std::vector<std::string>(65, a)), "There is a limit of 64 paths for RAID0.");
}

// A small memory limit gives the I/O buffers at most a sixteenth of it, and
// the rest to the computation's working memory; a large limit keeps the
// configured buffers. The storage's configured size per path is never changed.
TEST(SwapSession, IOBuffersFitTheMemoryLimit) {
  storage_test::TempFolder folder;
  const std::string a = folder / "a", b = folder / "b";
  ::mkdir(a.c_str(), 0755);
  ::mkdir(b.c_str(), 0755);
  for (bool configured : {false, true}) {
    SCOPED_TRACE(configured ? "two paths" : "the default path");
    RaidFileDescriptor raid;
    if (configured) {
      ASSERT_EQ(configure_raid0(raid.config, {a, b}), "");
    }
    const u64_t full = raid.get_buffer_size(), per_path = raid.config.buffer_per_path;
    SwapSession session(nullptr, &raid);
    const u64_t small = u64_t(160) << 20;
    session.set_memory_limit(small);
    EXPECT_LE(session.buffer_memory, small / 16);
    EXPECT_GT(session.buffer_memory, 0u);
    EXPECT_EQ(session.fixed_memory, session.buffer_memory + session.table_memory);
    EXPECT_EQ(raid.config.buffer_per_path, per_path);
    session.set_memory_limit(u64_t(1) << 40);
    EXPECT_EQ(session.buffer_memory, full);
  }
}

}  // namespace
