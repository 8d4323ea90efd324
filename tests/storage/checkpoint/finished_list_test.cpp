// The end of a finished swap computation: its checkpoint, its data files and
// its own swap folders go, and a kill at any moment of that leaves the next
// start of the program what it needs to delete the rest.
#include "storage/checkpoint/resume.h"
#include <sys/stat.h>
#include <gtest/gtest.h>
#include "storage/checkpoint/checkpoint_file.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;
using storage_test::TempFolder;

namespace {

const char* const VERSION = "1.0.0 Build 1000 (Linux - test)";
const char* const LIST = "tarnex Checkpoint File (finished).txt";

void make_folder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

}  // namespace

// A run that ends without a kill leaves neither the list nor an empty swap
// folder of its own; a folder that still holds something stays, and so does
// a folder that is not the run's own.
TEST(FinishedCheckpoint, CompletionRemovesTheRunsEmptySwapFolders) {
  TempFolder dir;
  for (const char* f : {"kqs-00-0", "kqs-01-0", "paths"}) make_folder(dir / f);
  storage_test::write_bytes(dir / "kqs-01-0/user.txt", "kept");
  CheckpointFile checkpoint(VERSION, false, dir.path);
  checkpoint.write();
  ASSERT_TRUE(storage_test::exists(dir / CHECKPOINT_FILE_NAME));

  complete_checkpoint(checkpoint, {dir / "kqs-00-0", dir / "kqs-01-0", dir / "paths"});

  EXPECT_FALSE(storage_test::exists(dir / CHECKPOINT_FILE_NAME));
  EXPECT_FALSE(storage_test::exists(dir / LIST));
  EXPECT_FALSE(storage_test::exists(dir / "kqs-00-0"));
  EXPECT_TRUE(storage_test::exists(dir / "kqs-01-0/user.txt"));
  EXPECT_TRUE(storage_test::exists(dir / "paths"));
}

// Killed after the checkpoint file went but before the list did: the next
// start deletes the listed data files and the empty swap folders, and
// nothing else.
TEST(FinishedCheckpoint, NextStartFinishesAKilledCompletion) {
  TempFolder dir;
  for (const char* f : {"kqs-00-0", "kqs-01-0", "kqs-02-0", "paths"}) make_folder(dir / f);
  storage_test::write_bytes(dir / "kqs-00-0/kqr_checkpoint-000.ksf", "data");
  storage_test::write_bytes(dir / "kqs-02-0/user.txt", "kept");
  storage_test::write_bytes(dir / LIST, dir / "kqs-00-0/kqr_checkpoint-000.ksf\n" + dir / "kqs-01-0/\n" +
                                            dir / "kqs-02-0/\n" + dir / "paths/\n");

  remove_finished_checkpoint_data(dir.path);

  EXPECT_FALSE(storage_test::exists(dir / LIST));
  EXPECT_FALSE(storage_test::exists(dir / "kqs-00-0"));
  EXPECT_FALSE(storage_test::exists(dir / "kqs-01-0"));
  EXPECT_TRUE(storage_test::exists(dir / "kqs-02-0/user.txt"));
  EXPECT_TRUE(storage_test::exists(dir / "paths"));
}

// Killed before the checkpoint file went: the computation is unfinished on
// disk, so only the list goes.
TEST(FinishedCheckpoint, ListBesideTheCheckpointTouchesNothing) {
  TempFolder dir;
  make_folder(dir / "kqs-00-0");
  storage_test::write_bytes(dir / "kqs-00-0/kqr_checkpoint-000.ksf", "data");
  CheckpointFile checkpoint(VERSION, false, dir.path);
  checkpoint.write();
  storage_test::write_bytes(dir / LIST, dir / "kqs-00-0/kqr_checkpoint-000.ksf\n" + dir / "kqs-00-0/\n");

  remove_finished_checkpoint_data(dir.path);

  EXPECT_FALSE(storage_test::exists(dir / LIST));
  EXPECT_TRUE(storage_test::exists(dir / "kqs-00-0/kqr_checkpoint-000.ksf"));
  EXPECT_TRUE(storage_test::exists(dir / CHECKPOINT_FILE_NAME));
}

// Another program that holds the folder is running this computation: its
// checkpoint and its finished list are neither read, tidied nor resumed, and
// nothing is said; the same folder is resumed once that program has gone.
TEST(FinishedCheckpoint, ALiveProgramsFolderIsLeftToIt) {
  TempFolder dir;
  make_folder(dir / "kqs-00-0");
  CheckpointFile checkpoint(VERSION, false, dir.path);
  checkpoint.write();
  const std::string text = storage_test::read_bytes(dir / CHECKPOINT_FILE_NAME);
  storage_test::write_bytes(dir / LIST, dir / "kqs-00-0/\n");
  set_resume_runner([](CheckpointFile&) {});
  {
    storage_test::OtherProgram other(dir.path);
    ASSERT_TRUE(other.held);
    kzp_test::ScopedCapture capture;
    EXPECT_FALSE(resume_from_checkpoint(VERSION, dir.path));
    EXPECT_EQ(capture.sink.text, "");
    EXPECT_EQ(storage_test::read_bytes(dir / CHECKPOINT_FILE_NAME), text);
    EXPECT_TRUE(storage_test::exists(dir / LIST));
  }
  storage_test::NoTerminal no_terminal;
  kzp_test::ScopedCapture capture;
  EXPECT_TRUE(resume_from_checkpoint(VERSION, dir.path));
  EXPECT_NE(capture.sink.text.find("An unfinished computation has been found."), std::string::npos);
  EXPECT_FALSE(storage_test::exists(dir / LIST));
  set_resume_runner(nullptr);
}
