// One program per folder: advisory locks on folders, and the names of the
// files a run will write.
#include "storage/folder_lock.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/hashes/hashes.h"
#include "platform/text.h"
#include "storage/raw_file.h"

namespace kzp {

namespace {

// The folders this process holds, by identity (a folder may be named in many
// ways). A flock belongs to the open file: a second open of the same folder
// in this process would be refused like another process's, hence the count.
// Releasing closes the descriptor without LOCK_UN: a child forked while the
// lock was held shares it, and must not take it from its parent.
struct HeldFolder {
  dev_t device = 0;
  ino_t inode = 0;
  int fd = -1;
  u64_t count = 0;
};

std::mutex& held_mutex() {
  static std::mutex m;
  return m;
}

std::vector<HeldFolder>& held_folders() {
  static std::vector<HeldFolder> folders;
  return folders;
}

}  // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

bool FolderLock::take(const std::string& folder, bool make) {
  release();
  const std::string path = folder.empty() ? std::string(".") : folder;
  // A folder removed (and perhaps made again) between its open and its lock
  // is not the folder of that name any more: the lock is taken again on the
  // folder the name holds now.
  for (int attempt = 0; attempt < 16; attempt++) {
    if (make) create_directory_utf8(path);
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return true;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return true;
    }
    std::lock_guard<std::mutex> guard(held_mutex());
    std::vector<HeldFolder>& held = held_folders();
    for (size_t i = 0; i < held.size(); i++) {
      if (held[i].count != 0 && held[i].device == st.st_dev && held[i].inode == st.st_ino) {
        ::close(fd);
        held[i].count++;
        slot_ = s64_t(i);
        return true;
      }
    }
    int r;
    do {
      r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
      const int error = errno;
      ::close(fd);
      return error != EWOULDBLOCK;
    }
    struct stat now;
    if (::stat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    size_t i = 0;
    while (i < held.size() && held[i].count != 0) i++;
    if (i == held.size()) held.emplace_back();
    held[i] = HeldFolder{st.st_dev, st.st_ino, fd, 1};
    slot_ = s64_t(i);
    return true;
  }
  return true;
}

void FolderLock::release() {
  if (slot_ < 0) return;
  std::lock_guard<std::mutex> guard(held_mutex());
  HeldFolder& h = held_folders()[size_t(slot_)];
  if (--h.count == 0) {
    ::close(h.fd);
    h.fd = -1;
  }
  slot_ = -1;
}

std::string FolderLocks::take(const std::vector<std::string>& folders, bool make, bool remove_empty) {
  // Taken and registered with no interrupt in between.
  std::unique_ptr<DeferInterrupts> defer;
  if (remove_empty) defer = std::make_unique<DeferInterrupts>();
  // The folders held before stay held until the new ones are: a folder in
  // both lists is never free in between.
  std::vector<FolderLock> taken;
  for (const std::string& folder : folders) {
    FolderLock lock;
    if (!lock.take(folder, make)) {
      release();
      return folder;
    }
    taken.push_back(std::move(lock));
  }
  std::unique_ptr<RemoveOnInterrupt> removal;
  if (remove_empty) {
    removal = std::make_unique<RemoveOnInterrupt>();
    // A folder that nothing holds (not there, or a file system without
    // locks) goes only if no other program has taken it by then.
    for (size_t i = 0; i < folders.size(); i++) {
      if (taken[i].held())
        removal->add_folder(folders[i]);
      else
        removal->add_unheld_folder(folders[i]);
    }
  }
  removal_ = std::move(removal);
  locks_ = std::move(taken);
  return std::string();
}

namespace {

// The path as the system finds it: its deepest part that exists resolved
// (links, "." and "..", the working folder), the rest as written. A folder a
// run makes later keeps the name it had before it was made.
std::string resolved_path(const std::string& path) {
  std::string head = absolute_folder(path);
  std::string tail;
  for (;;) {
    if (char* real = ::realpath(head.c_str(), nullptr)) {
      std::string resolved = real;
      std::free(real);
      return tail.empty() ? resolved : join_path(resolved, tail);
    }
    const size_t slash = head.rfind('/');
    if (slash == std::string::npos || head.size() <= 1) return join_path(head, tail);
    const std::string last = head.substr(slash + 1);
    head = slash == 0 ? std::string("/") : head.substr(0, slash);
    if (!last.empty() && last != ".") tail = tail.empty() ? last : last + "/" + tail;
  }
}

}  // namespace

NameLock& NameLock::operator=(NameLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool NameLock::take(const std::string& path) {
  release();
  // The folder resolved, the name as it is: the file itself may be a link
  // today and a new file after the rename that finishes it.
  const size_t at = path.find_last_of("/\\");
  const std::string resolved =
      join_path(resolved_path(folder_of(path)), at == std::string::npos ? path : path.substr(at + 1));
  Sha256State digest;
  sha256_init(digest);
  sha256_update(digest, resolved.data(), upL_t(resolved.size()));
  sha256_final(digest);
  // An address in the abstract namespace: a leading zero byte, then the name.
  // The whole structure is the address, zeros and all, so that both programs
  // (and an emulator that would end a shorter name for them) bind the same one.
  const std::string name = "tarnex file " + sha256_hex(digest.h);
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    return error != EADDRINUSE;
  }
  fd_ = fd;
  return true;
}

void NameLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

std::string NameLocks::take(const std::vector<std::string>& paths) {
  std::vector<NameLock> taken;
  for (const std::string& path : paths) {
    NameLock lock;
    if (!lock.take(path)) {
      locks_.clear();
      return path;
    }
    taken.push_back(std::move(lock));
  }
  locks_ = std::move(taken);
  return std::string();
}

MadeFolder::~MadeFolder() {
  if (removal_) remove_empty_folder(path_);
}

bool MadeFolder::make(const std::string& folder, bool hold) {
  // Made and registered with no interrupt in between. A folder that another
  // program took in the moment after it was made is that program's.
  const DeferInterrupts defer;
  if (!create_directory_utf8(folder)) return false;
  path_ = folder;
  if (hold && !lock_.take(folder)) return true;
  removal_ = std::make_unique<RemoveOnInterrupt>();
  if (hold)
    removal_->add_folder(folder);
  else
    removal_->add_unheld_folder(folder);
  return true;
}

void MadeFolder::hold() {
  if (!removal_ || lock_.held()) return;
  if (!lock_.take(path_)) {
    // Another program has taken it meanwhile: its folder now.
    removal_.reset();
    return;
  }
  // The held registration stands before the unheld one goes.
  std::unique_ptr<RemoveOnInterrupt> held = std::make_unique<RemoveOnInterrupt>();
  held->add_folder(path_);
  removal_ = std::move(held);
}

void MadeFolder::keep() {
  removal_.reset();
  lock_.release();
}

void remove_empty_folder(const std::string& folder) {
  FolderLock lock;
  if (lock.take(folder)) (void)::rmdir(folder.c_str());  // refused while anything is left
}

std::string absolute_folder(const std::string& folder) {
  if (!folder.empty() && folder[0] == '/') return folder;
  std::string here;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    here = cwd;
    std::free(cwd);
  }
  if (folder.empty() || folder == ".") return here;
  return join_path(here, folder);
}

void report_busy_folder(const std::string& folder, const std::string& why) {
  print_error("The file is being used by another process.", true);
  Console::println(absolute_folder(folder), ' ');
  Console::set_colour('w');
  Console::println(why);
}

void refuse_busy_folder(const std::string& folder, const std::string& why) {
  report_busy_folder(folder, why);
  FileIO::FileException e(EWOULDBLOCK, nullptr, folder, "The file is being used by another process.");
  e.printed = true;
  e.raise();
}

void refuse_busy_file(const std::string& path) {
  print_error("The file is being used by another process.", true);
  Console::println(absolute_folder(path), ' ');
  Console::set_colour('w');
  FileIO::FileException e(EWOULDBLOCK, nullptr, path, "The file is being used by another process.");
  e.printed = true;
  e.raise();
}

RawFile create_unheld_file(const std::string& path, const std::string& shown) {
  try {
    return create_file_retry(0, path, false);
  } catch (const FileIO::FileException& e) {
    if (e.code == EWOULDBLOCK) refuse_busy_file(shown);
    throw;
  }
}

}  // namespace kzp
