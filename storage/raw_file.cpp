// Ordinary files read or written whole.
#include "storage/raw_file.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/text.h"

namespace kzp {

namespace {

// Opens path with the flags and takes the flock; on any failure closes again
// and answers -1 with errno telling why. Only regular files are opened: the
// open itself does not wait (a FIFO without a writer would block it for
// ever), and anything but a regular file is refused (EISDIR for a folder,
// EINVAL for a FIFO, a device or a socket).
int open_locked(const std::string& path, int flags, int lock) {
  int fd;
  do {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. An open interrupted by
    // a signal (EINTR) is tried again.
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  // errno is saved before close, because close may overwrite it. The caller still sees why the
  // open was refused.
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  int r;
  do {
    // LOCK_NB makes a lock that is already held fail at once instead of waiting. This is how a
    // second writer, or a reader of a file being written, is turned away.
    r = ::flock(fd, lock | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The report of a failed create or open that is about to be retried.
void report_retry(const char* title, const std::string& path, int error) {
  print_error(title, true);
  Console::println(path, ' ');
  // errno is set again so that print_last_error reports the saved failure, not anything left over
  // by the printing above.
  errno = error;
  print_last_error();
  Console::newline();
}

template <typename Attempt>
RawFile construct_retry(const std::string& path, bool retry, const char* title, Attempt attempt) {
  RawFile file;
  // The failure count is passed to pause_for_retry. When retry is off, or pause_for_retry answers
  // false, the error read straight after the attempt is raised with the path and title.
  for (u32_t failures = 0;; failures++) {
    if (attempt(file)) return file;
    int error = last_error();
    if (retry) {
      report_retry(title, path, error);
      if (pause_for_retry(failures, ' ')) continue;
    }
    FileIO::FileException(error, nullptr, path, title).raise();
  }
}

// One system call's worth, continued after partial and interrupted transfers.
template <typename Call>
u64_t transfer_all(Call call, char* p, u64_t bytes) {
  // Stops at 0 (end of file) or at any error other than EINTR. It returns the bytes moved so far,
  // which may be short.
  u64_t done = 0;
  while (done < bytes) {
    ssize_t n = call(p + done, size_t(bytes - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += u64_t(n);
  }
  return done;
}

template <typename Call>
u64_t chunked(Call call, char* p, u64_t bytes, u64_t max_transfer) {
  // For example, 2^31 + 5 bytes with max_transfer 2^30 go as two full chunks and then 5 bytes. A
  // short chunk returns at once with the total so far.
  u64_t total = 0;
  while (bytes > max_transfer) {
    u64_t n = transfer_all(call, p, max_transfer);
    if (n != max_transfer) return total + n;
    total += n;
    p += n;
    bytes -= n;
  }
  return total + transfer_all(call, p, bytes);
}

}  // namespace

RawFile::RawFile(RawFile&& other) noexcept
    : path(std::move(other.path)), handle(other.handle), max_transfer(other.max_transfer), written_(other.written_) {
  // The source is left with an empty path, so its destructor and close do nothing to the
  // descriptor it handed over.
  other.path.clear();
  other.handle = -1;
  other.written_ = false;
}

RawFile& RawFile::operator=(RawFile&& other) noexcept {
  if (this != &other) {
    // The held file is closed first, and synced if it was written, before this object takes over
    // the other file.
    close(false);
    path = std::move(other.path);
    handle = other.handle;
    max_transfer = other.max_transfer;
    written_ = other.written_;
    other.path.clear();
    other.handle = -1;
    other.written_ = false;
  }
  return *this;
}

RawFile::~RawFile() { close(false); }

bool RawFile::create(const std::string& new_path, u64_t size) {
  close(false);
  // There is no O_TRUNC: an existing file keeps its data until ftruncate sets the exact length.
  // The exclusive lock is taken before that.
  int fd = open_locked(new_path, O_RDWR | O_CREAT, LOCK_EX);
  if (fd < 0) return false;
  if (::ftruncate(fd, off_t(size)) != 0 || ::lseek(fd, off_t(size), SEEK_SET) < 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  handle = fd;
  path = new_path;
  written_ = true;  // the length changed: make it durable too
  return true;
}

bool RawFile::open(const std::string& new_path) {
  close(false);
  int fd = open_locked(new_path, O_RDONLY, LOCK_SH);
  if (fd < 0) return false;
  handle = fd;
  path = new_path;
  written_ = false;
  return true;
}

void RawFile::close(bool delete_file) {
  if (path.empty()) return;
  // The fdatasync result is ignored. A file being deleted is not synced, because its data is
  // discarded.
  if (written_ && !delete_file) (void)::fdatasync(handle);
  ::close(handle);
  handle = -1;
  // The unlink goes by path after the descriptor is closed.
  if (delete_file) (void)::unlink(path.c_str());
  path.clear();
  written_ = false;
}

bool RawFile::seek(u64_t offset) { return ::lseek(handle, off_t(offset), SEEK_SET) >= 0; }

bool RawFile::flush() { return ::fdatasync(handle) == 0; }

u64_t RawFile::read(void* buffer, u64_t bytes) {
  int fd = handle;
  return chunked([fd](char* p, size_t n) { return ::read(fd, p, n); }, (char*)buffer, bytes, max_transfer);
}

u64_t RawFile::write(const void* buffer, u64_t bytes) {
  // written_ is set before the transfer, even for 0 bytes or a failed write, so close will still
  // sync the file.
  written_ = true;
  int fd = handle;
  return chunked([fd](char* p, size_t n) { return ::write(fd, p, n); }, (char*)buffer, bytes, max_transfer);
}

RawFile create_file_retry(u64_t size, const std::string& path, bool retry) {
  return construct_retry(path, retry, "Unable to create file.", [&](RawFile& f) { return f.create(path, size); });
}

RawFile open_file_retry(const std::string& path, bool retry) {
  return construct_retry(path, retry, "Unable to open file.", [&](RawFile& f) { return f.open(path); });
}

RawFile open_user_file(const std::string& path, u64_t max_bytes, const char* kind) {
  auto refuse = [&](s32_t code, const std::string& why) {
    FileIO::FileException e(code, nullptr, path, "Unable to open file.");
    e.detail = why;
    e.raise();
  };
  struct stat st;
  // The stat comes before any open, so a FIFO or device is refused without touching it. A folder
  // passes this check and is refused by open_locked with EISDIR. A missing file falls through to
  // the open, which throws.
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
    refuse(EINVAL,
           std::string("This is not a regular file (a FIFO, a device or a socket), so it cannot be a ") + kind + ".");
  RawFile file = open_file_retry(path, false);
  if (::fstat(file.handle, &st) != 0) refuse(errno, "Unable to read the size of the file.");
  // The size is taken from the open descriptor, not the earlier stat, so it is the size of the
  // file actually held.
  if (u64_t(st.st_size) > max_bytes)
    refuse(EFBIG, "The file is too large to be a " + std::string(kind) + ": " + to_string_commas(u64_t(st.st_size)) +
                      " bytes (at most " + to_string_commas(max_bytes) + ").");
  return file;
}

bool file_exists(const std::string& path) {
  // Anything but a folder or a regular file exists for its reader to refuse:
  // taking a FIFO of the name for absent would hide it, opening it would wait.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return true;
  // A writer's exclusive flock makes the shared lock fail, so a file being written reads as
  // absent.
  int fd = open_locked(path, O_RDONLY, LOCK_SH);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void rename_file_retry(const std::string& from, const std::string& to) {
  int error = rename_file_utf8(from, to);
  if (error != 0) FileIO::FileException(error, nullptr, to, "Unable to rename file.").raise();
}

std::string folder_of(const std::string& path) {
  // Both separators count. For example, "a/b/c" gives "a/b", "/a" gives "/" (the root is kept),
  // and "c" gives "".
  size_t at = path.find_last_of("/\\");
  if (at == std::string::npos) return std::string();
  if (at == 0) return path.substr(0, 1);
  return path.substr(0, at);
}

std::string join_path(const std::string& folder, const std::string& name) {
  // For example, ("", "x") gives "x", ("d/", "x") gives "d/x" and ("d", "x") gives "d/x".
  if (folder.empty()) return name;
  char last = folder.back();
  if (last == '/' || last == '\\') return folder + name;
  return folder + "/" + name;
}

bool sync_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool sync_folder(const std::string& folder) {
  // An empty folder name means the working folder, opened as ".".
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace kzp
