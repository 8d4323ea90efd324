// The writable test and the clearing of swap files left by an earlier run.
#include "storage/swap_folders.h"
#include <gtest/gtest.h>
#include "storage/raw_file.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;
using storage_test::TempFolder;

TEST(SwapFolders, WritableTest) {
  TempFolder dir;
  EXPECT_TRUE(check_output_path(dir.path));
  EXPECT_TRUE(check_output_path(dir.path + "/"));
  EXPECT_FALSE(storage_test::exists(dir / "pathcheck.ksf"));
  storage_test::write_bytes(dir / "pathcheck.ksf", "old probe");  // taken and deleted like a new one
  EXPECT_TRUE(check_output_path(dir.path));
  EXPECT_FALSE(storage_test::exists(dir / "pathcheck.ksf"));
  EXPECT_FALSE(check_output_path(dir / "missing"));
  storage_test::write_bytes(dir / "file", "");
  EXPECT_FALSE(check_output_path(dir / "file"));
  storage_test::InFolder here(dir.path);
  EXPECT_TRUE(check_output_path(""));
}

TEST(SwapFolders, ClearingKeepsCheckpointsOtherNamesAndLiveFiles) {
  TempFolder dir;
  const char* deleted[] = {"kqr_0123456789abcdef.sf", "kqr_checkpoint.sf", "kqr_.sf", "kqr_Ta.sf"};
  const char* kept[] = {
      "kqr_checkpoint2_0_P.sf", "kqr_checkpoint2_0_P.ksf", "kqr_Ta.ksf", "kqr.sf", "abc_Ta.sf", "kqr_live.sf",
      "pathcheck.ksf"};
  for (const char* n : deleted) storage_test::write_bytes(dir / n, "x");
  for (const char* n : kept) storage_test::write_bytes(dir / n, "x");
  // A file that a live computation holds stays.
  RawFile live = create_file_retry(0, dir / "kqr_live.sf", false);
  clear_swap_directory(dir.path);
  for (const char* n : deleted) EXPECT_FALSE(storage_test::exists(dir / n)) << n;
  for (const char* n : kept) EXPECT_TRUE(storage_test::exists(dir / n)) << n;
}

// An I/O analysis clears only its own kinds: its test file and swap files of
// default names that no live program holds.
TEST(SwapFolders, AnalysisClearsOnlyItsOwnFiles) {
  TempFolder dir;
  const char* deleted[] = {"kqr_benchtest.sf", "kqr_0123456789abcdef.sf", "kqr_000055c9806c7380.sf"};
  const char* kept[] = {"kqr_checkpoint0_38_Q1.ksf",
                        "kqf_Qstart.sf",
                        "kqr_Ta.sf",
                        "kqr_0123456789ABCDEF.sf",
                        "kqr_0123456789abcde.sf",
                        "kqr_0123456789abcdef0.sf",
                        "kqr_benchtest.ksf",
                        "A.sf",
                        "keep.txt",
                        "kqr_00000000000000ff.sf"};
  for (const char* n : deleted) storage_test::write_bytes(dir / n, "x");
  for (const char* n : kept) storage_test::write_bytes(dir / n, "x");
  // A streaming file of a live analysis stays.
  RawFile live = create_file_retry(0, dir / "kqr_00000000000000ff.sf", false);
  clear_analysis_files(dir.path);
  for (const char* n : deleted) EXPECT_FALSE(storage_test::exists(dir / n)) << n;
  for (const char* n : kept) EXPECT_TRUE(storage_test::exists(dir / n)) << n;
  clear_analysis_files(dir / "missing");  // nothing there yet: nothing to clear
}
