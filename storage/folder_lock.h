// One program per folder: the working folder of a swap computation (its
// checkpoint and the data the checkpoint names) and each swap path's folder
// (kqs-GG-P) belong to one live program at a time.
//
// The lock is an advisory flock on the folder itself, held while a FolderLock
// holds it: nothing is written for it (a read-only folder can be locked, and
// nothing is left behind), and the system releases it when the process ends,
// however it ends, so a killed run never blocks its own resume. Within one
// process the locks of a folder are counted, so that a resume holding the
// working folder can start the computation that takes it again.
//
// The digit files a run will write belong to it from its start to its end in
// the same way (NameLock), whether it runs in memory or over swap.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/system/interrupts.h"
#include "platform/types.h"
#include "storage/raw_file.h"

namespace kzp {

class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { release(); }

  // Takes the lock on the folder (the working folder when empty), releasing
  // any other one held first; with make set, a missing folder is made first.
  // False only when another process holds it. A folder that cannot be opened,
  // or a file system without locks, has nothing to guard with: true, and
  // nothing is held.
  bool take(const std::string& folder, bool make = false);
  void release();
  bool held() const { return slot_ >= 0; }

 private:
  s64_t slot_ = -1;
};

// The locks of a computation's swap path folders, all taken or none.
class FolderLocks {
 public:
  // Takes each folder's lock in order and answers "" when all are held; else
  // releases those it took and answers the folder that another process
  // holds. With make set, a folder that went missing since the configuration
  // made it is made again (a resume leaves a lost path lost). With
  // remove_empty set (a run with nothing to resume), whatever ends the
  // process while they are held (interrupts.h) removes the folders that are
  // empty, whoever made them, as the run's own end does.
  std::string take(const std::vector<std::string>& folders, bool make, bool remove_empty = false);
  void release() {
    removal_.reset();
    locks_.clear();
  }

 private:
  std::vector<FolderLock> locks_;
  // Declared after the locks: it goes before they are let go, so that no
  // end removes a folder that another program may have taken.
  std::unique_ptr<RemoveOnInterrupt> removal_;
};

// A file name held by one live program: a run's digit files from before
// anything is reserved until the run ends, so that a second run that would
// write the same file is refused at its start instead of finding the file
// busy after its whole computation (or not at all, and writing over it).
//
// The file need not exist, nor its folder: the lock is not on the file, but an
// abstract socket address named by the path's digest, as the system resolves
// the path (the deepest folder that exists; the rest as written). Nothing is
// written for it, and the system lets go when the process ends, however it
// ends, so nothing stale is left that a later run could trip on. A name is held
// once: a second take of it, in this process too, is refused.
class NameLock {
 public:
  NameLock() = default;
  NameLock(NameLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  NameLock& operator=(NameLock&& other) noexcept;
  NameLock(const NameLock&) = delete;
  NameLock& operator=(const NameLock&) = delete;
  ~NameLock() { release(); }

  // Takes the name, releasing any other one held first. False only when
  // another holder has it; where the system offers no such addresses there is
  // nothing to guard with: true, and nothing is held.
  bool take(const std::string& path);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The locks of a run's digit files, all taken or none.
class NameLocks {
 public:
  // Takes each name's lock in order and answers "" when all are held; else
  // releases those it took and answers the path that another program holds.
  std::string take(const std::vector<std::string>& paths);
  void release() { locks_.clear(); }

 private:
  std::vector<NameLock> locks_;
};

// A folder this program made for something that may never use it (a swap
// path's kqs-GG-P of a configuration, a run's new output folder): removed
// again when it is left empty, when the object goes and at whatever else
// ends the process (interrupts.h), until it is kept. Held, the folder is this
// program's from the moment it is made; unheld, another program may take it
// (its lock), and it is then that program's and stays.
class MadeFolder {
 public:
  MadeFolder() = default;
  MadeFolder(MadeFolder&& other) noexcept = default;
  MadeFolder& operator=(MadeFolder&&) = delete;
  ~MadeFolder();

  // Makes the folder; true when this call made it. A folder that was there
  // already is not this program's and is left alone.
  bool make(const std::string& folder, bool hold);
  // This program holds the folder from now on (a run took its lock).
  void hold();
  // The folder stays, empty or not (a checkpoint names it).
  void keep();

 private:
  std::string path_;
  FolderLock lock_;
  std::unique_ptr<RemoveOnInterrupt> removal_;
};

// Removes the folder when it is empty and no other program holds it: a
// swap path's folder that a live computation has just made (and not filled
// yet) stays.
void remove_empty_folder(const std::string& folder);

// The folder as the user can find it: relative names are joined to the
// working folder.
std::string absolute_folder(const std::string& folder);

// The report of a folder that another live program holds: "The file is being
// used by another process." in red, the folder and what the other program is
// doing there (why), then an exception that is already printed (the program
// ends with exit code 1, nothing of the other program touched).
[[noreturn]] void refuse_busy_folder(const std::string& folder, const std::string& why);
// The same report without the exception, for a caller that goes on (a
// settings screen that takes the user back).
void report_busy_folder(const std::string& folder, const std::string& why);
// The report of a file that another live program holds (a digit file it
// writes): "The file is being used by another process." in red and the path
// as the user can find it, then the exception as refuse_busy_folder.
[[noreturn]] void refuse_busy_file(const std::string& path);

// Creates a file to write as create_file_retry(0, path, false) does; one that
// another live program has open to write is refused by refuse_busy_file(shown)
// (the name the user knows it by) instead of by its error code.
RawFile create_unheld_file(const std::string& path, const std::string& shown);

}  // namespace kzp
