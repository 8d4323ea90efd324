// One program per folder: the locks on the working folder and the swap paths'
// folders, as another program (another open of the folder, or a process of
// its own) sees them.
#include "storage/folder_lock.h"
#include <fcntl.h>
#include <signal.h>
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;
using storage_test::OtherProgram;
using storage_test::TempFolder;

namespace {

bool free_for_others(const std::string& folder) { return OtherProgram(folder).held; }

void make_folder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

}  // namespace

TEST(FolderLock, AnotherProgramsFolderIsRefusedUntilItLetsGo) {
  TempFolder dir;
  {
    OtherProgram other(dir.path);
    ASSERT_TRUE(other.held);
    FolderLock lock;
    EXPECT_FALSE(lock.take(dir.path));
    EXPECT_FALSE(lock.held());
  }
  FolderLock lock;
  EXPECT_TRUE(lock.take(dir.path));
  EXPECT_TRUE(lock.held());
  EXPECT_FALSE(free_for_others(dir.path));
  lock.release();
  EXPECT_TRUE(free_for_others(dir.path));
  // The working folder by its empty name.
  storage_test::InFolder here(dir.path);
  EXPECT_TRUE(lock.take(""));
  EXPECT_FALSE(free_for_others(dir.path));
}

// A resume holds the working folder while the computation it starts takes it
// again, under another name: the folder stays this program's until the last
// holder lets go.
TEST(FolderLock, OneProgramTakesItsFolderAgain) {
  TempFolder dir;
  FolderLock outer, inner;
  ASSERT_TRUE(outer.take(dir.path));
  ASSERT_TRUE(inner.take(dir.path + "/."));
  EXPECT_TRUE(inner.held());
  outer.release();
  EXPECT_FALSE(free_for_others(dir.path));
  FolderLock moved = std::move(inner);
  EXPECT_FALSE(inner.held());
  EXPECT_FALSE(free_for_others(dir.path));
  moved.release();
  EXPECT_TRUE(free_for_others(dir.path));
}

// The system lets go of a killed program's lock: its resume is never blocked.
TEST(FolderLock, AKilledProgramsLockIsGone) {
  TempFolder dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // System calls only: the child of a test process with threads.
    const int fd = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(ok, 'y');
  FolderLock lock;
  EXPECT_FALSE(lock.take(dir.path));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(lock.take(dir.path));
  EXPECT_TRUE(lock.held());
}

// Nothing to guard with: the run goes on as without locks.
TEST(FolderLock, AFolderThatCannotBeOpenedHoldsNothing) {
  TempFolder dir;
  FolderLock lock;
  EXPECT_TRUE(lock.take(dir / "missing"));
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(storage_test::exists(dir / "missing"));
  EXPECT_TRUE(lock.take(dir / "missing", true));
  EXPECT_TRUE(lock.held());
  EXPECT_TRUE(storage_test::exists(dir / "missing"));
}

// A computation's swap paths: all of them or none, and the one another
// program holds is named. A path's folder that went missing since it was
// configured is made again for a new run, not for a resume.
TEST(FolderLocks, AllPathsOrNone) {
  TempFolder dir;
  for (const char* f : {"p1", "p2", "p3"}) make_folder(dir / f);
  FolderLocks locks;
  {
    OtherProgram other(dir / "p2");
    EXPECT_EQ(locks.take({dir / "p1", dir / "p2", dir / "p3"}, true), dir / "p2");
    EXPECT_TRUE(free_for_others(dir / "p1"));
    EXPECT_TRUE(free_for_others(dir / "p3"));
  }
  EXPECT_EQ(locks.take({dir / "p1", dir / "lost"}, false), "");
  EXPECT_FALSE(storage_test::exists(dir / "lost"));
  EXPECT_FALSE(free_for_others(dir / "p1"));
  EXPECT_EQ(locks.take({dir / "p1", dir / "p2", dir / "gone"}, true), "");
  EXPECT_TRUE(storage_test::exists(dir / "gone"));
  for (const char* f : {"p1", "p2", "gone"}) EXPECT_FALSE(free_for_others(dir / f)) << f;
  locks.release();
  for (const char* f : {"p1", "p2", "gone"}) EXPECT_TRUE(free_for_others(dir / f)) << f;
}

// A program that ends (or is refused) removes its empty swap folders, but
// never one that a live computation has just made and not filled yet.
TEST(FolderLock, EmptyFoldersGoUnlessAnotherProgramHoldsThem) {
  TempFolder dir;
  for (const char* f : {"free", "held", "full", "mine"}) make_folder(dir / f);
  storage_test::write_bytes(dir / "full/kqr_0.sf", "x");
  OtherProgram other(dir / "held");
  FolderLock mine;
  ASSERT_TRUE(mine.take(dir / "mine"));
  for (const char* f : {"free", "held", "full", "mine"}) remove_empty_folder(dir / f);
  EXPECT_FALSE(storage_test::exists(dir / "free"));
  EXPECT_TRUE(storage_test::exists(dir / "held"));
  EXPECT_TRUE(storage_test::exists(dir / "full/kqr_0.sf"));
  EXPECT_FALSE(storage_test::exists(dir / "mine"));
}

// The report names the folder as the user finds it and ends the run as a
// failure already printed.
TEST(FolderLock, ABusyFolderIsReportedByName) {
  TempFolder dir;
  storage_test::InFolder here(dir.path);
  EXPECT_EQ(absolute_folder(""), dir.path);
  EXPECT_EQ(absolute_folder("kqs-00-0"), dir / "kqs-00-0");
  EXPECT_EQ(absolute_folder("/elsewhere/kqs-00-0"), "/elsewhere/kqs-00-0");
  kzp_test::ScopedCapture capture;
  try {
    refuse_busy_folder("kqs-00-0", "Another program is using this swap path.");
    ADD_FAILURE() << "not refused";
  } catch (const kz_exception& e) {
    EXPECT_TRUE(e.printed);
    EXPECT_EQ(e.code, EWOULDBLOCK);
  }
  EXPECT_EQ(capture.sink.text, "\nThe file is being used by another process.\n" + dir / "kqs-00-0" +
                                   "\nAnother program is using this swap path.\n");
}

// A run's digit file is one program's from the run's start to its end, by
// whatever name the other program reaches it and whether or not its folder
// is there yet; other files of the same folder stay free. The system lets go
// when the holder ends, killed too.
TEST(NameLock, ADigitFileIsOneProgramsUntilItEnds) {
  TempFolder dir;
  make_folder(dir / "out");
  ASSERT_EQ(::symlink((dir / "out").c_str(), (dir / "link").c_str()), 0);
  const std::string file = dir / "out/Pi - Dec - Chudnovsky.txt";
  NameLock mine;
  ASSERT_TRUE(mine.take(file));
  EXPECT_TRUE(mine.held());
  NameLock other;
  {
    storage_test::InFolder here(dir / "out");
    EXPECT_FALSE(other.take("Pi - Dec - Chudnovsky.txt"));
    EXPECT_FALSE(other.take("../out/./Pi - Dec - Chudnovsky.txt"));
  }
  EXPECT_FALSE(other.take(dir / "link//Pi - Dec - Chudnovsky.txt"));
  EXPECT_FALSE(other.held());
  for (const char* free_name :
       {"out/Pi - Hex - Chudnovsky.txt", "out/e - Dec - Euler.txt", "Pi - Dec - Chudnovsky.txt"})
    EXPECT_TRUE(NameLock().take(dir / free_name)) << free_name;
  EXPECT_TRUE(storage_test::list(dir / "out").empty());

  // A new output folder: held by the name it has once made.
  NameLock before;
  ASSERT_TRUE(before.take(dir / "new/Pi - Dec - Chudnovsky.txt"));
  make_folder(dir / "new");
  EXPECT_FALSE(other.take(dir / "new/Pi - Dec - Chudnovsky.txt"));

  // All of a run's files or none.
  NameLocks run;
  EXPECT_EQ(run.take({dir / "out/Pi - Hex - Chudnovsky.txt", file}), file);
  EXPECT_TRUE(NameLock().take(dir / "out/Pi - Hex - Chudnovsky.txt"));

  // A child shares the lock it was forked with; killed, it holds nothing.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    for (;;) ::pause();
  mine.release();
  EXPECT_FALSE(other.take(file));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(other.take(file));
  EXPECT_EQ(run.take({dir / "out/Pi - Hex - Chudnovsky.txt", file}), file);
  other.release();
  EXPECT_EQ(run.take({dir / "out/Pi - Hex - Chudnovsky.txt", file}), "");
}

// A digit file that another program is writing, found only at the write: the
// same report, with the name the user knows, and the file untouched.
TEST(NameLock, AFileAnotherProgramWritesIsRefusedByName) {
  TempFolder dir;
  storage_test::InFolder here(dir.path);
  RawFile writing;
  ASSERT_TRUE(writing.create("Pi.txt.partial", 0));
  ASSERT_EQ(writing.write("3.14", 4), 4u);
  kzp_test::ScopedCapture capture;
  try {
    (void)create_unheld_file("Pi.txt.partial", "Pi.txt");
    ADD_FAILURE() << "not refused";
  } catch (const kz_exception& e) {
    EXPECT_TRUE(e.printed);
    EXPECT_EQ(e.code, EWOULDBLOCK);
  }
  EXPECT_EQ(capture.sink.text, "\nThe file is being used by another process.\n" + dir / "Pi.txt" + "\n");
  EXPECT_EQ(storage_test::read_bytes("Pi.txt.partial"), "3.14");
  writing.close();
  RawFile mine = create_unheld_file("Pi.txt.partial", "Pi.txt");
  EXPECT_TRUE(mine.is_open());
  EXPECT_EQ(storage_test::file_size("Pi.txt.partial"), 0);
}
