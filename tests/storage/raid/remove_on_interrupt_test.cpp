// A swap storage with nothing to resume (the I/O analysis, Test Swap
// Multiply, a new computation until its first checkpoint) against a
// computation's: an interrupt removes the first one's files and the path
// folders it made, and leaves the second one's for the resume: once its first
// checkpoint is in place, only the checkpoint's data (renamed read-only into
// place) and the folders. A path folder that was there before stays either
// way.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "platform/system/interrupts.h"
#include "storage/raid/raid_descriptor.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;
using storage_test::list;
using storage_test::TempFolder;

namespace {

using Names = std::vector<std::string>;

enum class Storage {
  analysis,          // nothing to resume
  computation,       // configured for a computation
  new_computation,   // its run started, no checkpoint yet
  kept_computation,  // its first checkpoint is in place
};

// A RAID 3 group of three paths under the folder (kqs-00-0 .. kqs-00-2).
void configure(RaidFileDescriptor& d, const std::string& folder, bool remove_on_interrupt) {
  d.config.remove_on_interrupt = remove_on_interrupt;
  d.config.add_group(RAID_3);
  for (int p = 0; p < 3; p++) d.config.add_path(0, folder);
  d.config.LCM();
  d.config.set_buffer_size(1 << 20);
}

}  // namespace

TEST(RemoveOnInterrupt, AnInterruptedStorageWithNothingToResumeLeavesNothing) {
  struct Case {
    Storage storage;
    int signal;
    bool remove;
  };
  const Case cases[] = {{Storage::analysis, SIGINT, true},
                        {Storage::analysis, SIGTERM, true},
                        {Storage::computation, SIGINT, false},
                        {Storage::new_computation, SIGTERM, true},
                        {Storage::kept_computation, SIGINT, false}};
  for (const Case& c : cases) {
    TempFolder dir;
    ASSERT_EQ(::mkdir((dir / "kqs-00-1").c_str(), 0755), 0);  // there before: stays
    storage_test::write_bytes(dir / "kqs-00-1/keep.txt", "x");
    std::fflush(stdout);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::alarm(60);  // a handler that never ends the process fails instead of hanging
      kzp_test::prepare_fatal_child();
      install_interrupt_handlers();
      RaidFileDescriptor d;
      configure(d, dir.path, c.storage == Storage::analysis);
      FolderLocks run_locks;
      if (c.storage == Storage::new_computation || c.storage == Storage::kept_computation) {
        if (!run_locks.take(d.config.path_folders(), true).empty()) ::_exit(4);
        d.config.remove_until_checkpoint();
      }
      d.allocate_buffers(nullptr);
      auto test_file = d.make_swapfile(4 << 20, "kqr_benchtest.sf");
      auto other = d.make_swapfile(1 << 20);  // a default name
      std::vector<char> bytes(4 << 20, 'w');
      test_file->write(0, bytes.size(), bytes.data());
      if (c.storage == Storage::kept_computation) {
        test_file->rename("kqr_checkpoint0_1_A.ksf", true);
        d.config.keep_for_resume();
      }
      // On a transfer thread's turn: the main thread removes the files.
      std::thread([&] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, c.signal);
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        ::pthread_kill(::pthread_self(), c.signal);
      }).join();
      for (;;) ::pause();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string label = std::to_string(int(c.storage)) + " signal " + std::to_string(c.signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << label << " status " << status;
    if (c.remove) {
      EXPECT_EQ(list(dir.path), Names{"kqs-00-1"}) << label;
      EXPECT_EQ(list(dir / "kqs-00-1"), Names{"keep.txt"}) << label;
    } else if (c.storage == Storage::kept_computation) {
      // The checkpoint's data waits for the resume; the file it worked with
      // goes.
      EXPECT_EQ(list(dir.path), (Names{"kqs-00-0", "kqs-00-1", "kqs-00-2"})) << label;
      EXPECT_EQ(list(dir / "kqs-00-0"), Names{"kqr_checkpoint0_1_A.ksf"}) << label;
      EXPECT_EQ(list(dir / "kqs-00-1"), (Names{"keep.txt", "kqr_checkpoint0_1_A.ksf"})) << label;
    } else {
      // A computation's files wait for its resume.
      EXPECT_EQ(list(dir.path), (Names{"kqs-00-0", "kqs-00-1", "kqs-00-2"})) << label;
      EXPECT_EQ(list(dir / "kqs-00-0").size(), 2u) << label;
      EXPECT_EQ(list(dir / "kqs-00-1").size(), 3u) << label;
    }
  }
}

// At the end of a storage with nothing to resume, only the folders this
// program made go: one that was there before stays, empty as it is. A folder
// made for such a storage is this program's from the start; a computation's
// may be taken by another program, whose folder it then is.
TEST(RemoveOnInterrupt, OnlyTheFoldersThisProgramMadeAreRemoved) {
  for (bool remove_on_interrupt : {true, false}) {
    TempFolder dir;
    ASSERT_EQ(::mkdir((dir / "kqs-00-1").c_str(), 0755), 0);
    RaidFileDescriptor d;
    configure(d, dir.path, remove_on_interrupt);
    const auto& paths = d.config.groups[0].paths;
    EXPECT_TRUE(paths[0].made && !paths[1].made && paths[2].made);
    storage_test::OtherProgram other(dir / "kqs-00-2");
    EXPECT_EQ(other.held, !remove_on_interrupt);
    d.config.remove_made_folders();
    const Names left = remove_on_interrupt ? Names{"kqs-00-1"} : Names{"kqs-00-1", "kqs-00-2"};
    EXPECT_EQ(list(dir.path), left) << remove_on_interrupt;
  }
}

// A configuration replaced before any run used it (another one set up at the
// menu) takes along the folders this program made for it: the new one finds
// the drives as they were. One that was there before, or that another
// program took meanwhile, stays.
TEST(RemoveOnInterrupt, AReplacedConfigurationLeavesNoFolder) {
  for (bool remove_on_interrupt : {true, false}) {
    TempFolder dir;
    ASSERT_EQ(::mkdir((dir / "kqs-00-1").c_str(), 0755), 0);
    RaidFileDescriptor d;
    configure(d, dir.path, remove_on_interrupt);
    storage_test::OtherProgram other(dir / "kqs-00-2");
    d.config.clear();
    const Names left = remove_on_interrupt ? Names{"kqs-00-1"} : Names{"kqs-00-1", "kqs-00-2"};
    EXPECT_EQ(list(dir.path), left) << remove_on_interrupt;
  }
}
