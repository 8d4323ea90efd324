// Per-path raid files.
#include "storage/raid/l0_raid_file.h"
#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <climits>
#include <vector>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "storage/raw_file.h"

namespace kzp {

L0_RaidFile::FaultHook L0_RaidFile::fault_hook;
std::function<bool(const std::string&)> L0_RaidFile::refuse_direct;

namespace {

std::atomic<bool> valid_data_warned{false};
std::atomic<bool> buffered_warned{false};

[[noreturn]] void raid_error(int code, const std::string& path) {
  raise_raid_error(code, utf8_to_utf16(path));
  throw kz_R03_exception("", utf8_to_utf16(path), code);  // not reached: the error throws
}

// Opens with O_DIRECT; a file system that refuses it (EINVAL) gets the same
// open without, and one warning per process.
int open_direct(const std::string& path, int flags, bool& direct) {
  int fd;
  if (L0_RaidFile::refuse_direct && L0_RaidFile::refuse_direct(path)) {
    fd = -1;
    errno = EINVAL;
  } else {
    do {
      fd = ::open(path.c_str(), flags | O_DIRECT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
  }
  direct = fd >= 0;
  if (fd >= 0 || errno != EINVAL) return fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 && !buffered_warned.exchange(true)) {
    print_error("Unbuffered I/O is not supported on this path. Swap files will use buffered I/O.");
    print_error("Further messages for this warning will be suppressed.");
  }
  return fd;
}

bool lock(int fd, bool exclusive) {
  int r;
  do {
    r = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

}  // namespace

std::mutex& raid_console_mutex() {
  static std::mutex m;
  return m;
}

void reset_raid_warnings() {
  valid_data_warned = false;
  buffered_warned = false;
}

L0_RaidFile::L0_RaidFile(u64_t block_bytes, u64_t blocks, const std::string& file_path, bool open_existing,
                         bool read_only)
    : path(file_path), block(block_bytes) {
  if (block == 0) return;
  if (open_existing) {
    open_file(false, read_only);
    return;
  }
  open_file(true, false);
  const u64_t size = block * blocks;
  made_bytes = size;
  if (::ftruncate(handle, off_t(size)) != 0) {
    int error = errno;
    print_error("Unable to allocate swap file.", true);
    Console::println_labelled_commas_u("bytes", size, 'R');
    Console::newline();
    Console::set_colour('w');
    ::close(handle);
    handle = -1;
    open_ = false;
    raid_error(error, path);
  }
  // Reserve the blocks now, without writing zeros: the data is always
  // written before it is read. A disk that cannot hold the file fails here,
  // not in the middle of a computation.
  if (size != 0 && ::fallocate(handle, 0, 0, off_t(size)) != 0) {
    int error = errno;
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
      print_error("Unable to allocate swap file.", true);
      Console::println_labelled_commas_u("bytes", size, 'R');
      Console::newline();
      Console::set_colour('w');
      ::close(handle);
      handle = -1;
      open_ = false;
      raid_error(error, path);
    }
    if (!valid_data_warned.exchange(true)) {
      print_error("SetFileValidData() has failed. Expect performance degradation.");
      print_error("Further messages for this warning will be suppressed.");
    }
  }
}

void L0_RaidFile::open_file(bool create, bool read_only) {
  int flags = create ? O_RDWR | O_CREAT : (read_only ? O_RDONLY : O_RDWR);
  int fd = open_direct(path, flags, direct);
  // Exclusive also when reading: a checkpoint's data opened by one run must
  // not be taken up by a second run in the same folder, whose checkpoint
  // writes would delete it.
  if (fd >= 0 && !lock(fd, true)) {
    int error = errno;
    ::close(fd);
    fd = -1;
    errno = error;
  }
  if (fd < 0) {
    int error = errno;
    print_error(create ? "Unable to create file." : "Unable to open file.");
    raid_error(error, path);
  }
  handle = fd;
  open_ = true;
}

L0_RaidFile::~L0_RaidFile() {
  if (lost) {
    if (!keep) (void)::unlink(path.c_str());
    return;
  }
  if (!open_) return;
  if (::close(handle) != 0) print_error("L0_RaidFile::~L0_RaidFile(): Unable to close file.");
  if (keep) return;
  if (::unlink(path.c_str()) != 0) print_error("L0_RaidFile::~L0_RaidFile(): Unable to delete file.");
}

// A file shorter than it was made has been cut by someone else: its data is
// lost. Writing into it would leave holes before the written blocks that
// read back as zeros where data was, so the write fails instead, as a read
// past its end does.
bool L0_RaidFile::cut_short() const {
  struct stat st;
  return made_bytes != 0 && ::fstat(handle, &st) == 0 && u64_t(st.st_size) < made_bytes;
}

void L0_RaidFile::transfer(bool write, u64_t first, u64_t blocks, unsigned char* const* addresses) {
  if (blocks == 0 || !open_) return;
  int code = fault_hook ? fault_hook(*this, write, first, blocks) : 0;
  if (code == 0 && write && cut_short()) code = EIO;
  // Blocks that follow each other in memory make one piece; a call takes as
  // many pieces as the system allows, up to the largest transfer.
  std::vector<iovec> pieces;
  for (u64_t b = 0; b < blocks; b++) {
    if (!pieces.empty() && (unsigned char*)pieces.back().iov_base + pieces.back().iov_len == addresses[b] &&
        pieces.back().iov_len + block <= max_transfer) {
      pieces.back().iov_len += block;
    } else {
      pieces.push_back(iovec{addresses[b], size_t(block)});
    }
  }
  u64_t offset = first * block;
  size_t next = 0;
  while (code == 0 && next < pieces.size()) {
    size_t count = 0;
    u64_t bytes = 0;
    while (next + count < pieces.size() && count < size_t(IOV_MAX) &&
           (count == 0 || bytes + pieces[next + count].iov_len <= max_transfer)) {
      bytes += pieces[next + count].iov_len;
      count++;
    }
    ssize_t r = write ? ::pwritev(handle, &pieces[next], int(count), off_t(offset))
                      : ::preadv(handle, &pieces[next], int(count), off_t(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      code = r < 0 ? errno : EIO;  // nothing moved: the end of the file
      break;
    }
    offset += u64_t(r);
    // Past the pieces that moved whole; a piece moved in part goes on from there.
    for (u64_t left = u64_t(r); left > 0;) {
      iovec& v = pieces[next];
      if (left >= v.iov_len) {
        left -= v.iov_len;
        next++;
      } else {
        v.iov_base = (unsigned char*)v.iov_base + left;
        v.iov_len -= size_t(left);
        left = 0;
      }
    }
  }
  if (code == 0 && write && cut_short()) code = EIO;  // cut while it was written
  if (code == 0) return;
  // The paths of a group fail on threads of their own: one report at a time.
  kz_R03_exception error(error_code_text(code, true), utf8_to_utf16(path), code);
  {
    std::lock_guard<std::mutex> hold(raid_console_mutex());
    print_error(write ? "Write Fault" : "Read Fault");
    error.print();
  }
  error.raise();
}

namespace {
// The addresses of consecutive blocks of one buffer.
std::vector<unsigned char*> consecutive(const void* buffer, u64_t blocks, u64_t block) {
  std::vector<unsigned char*> a(blocks);
  for (u64_t b = 0; b < blocks; b++) a[b] = (unsigned char*)buffer + b * block;
  return a;
}
}  // namespace

void L0_RaidFile::read(u64_t first, u64_t blocks, void* buffer) {
  transfer(false, first, blocks, consecutive(buffer, blocks, block).data());
}

void L0_RaidFile::write(u64_t first, u64_t blocks, const void* buffer) {
  transfer(true, first, blocks, consecutive(buffer, blocks, block).data());
}

void L0_RaidFile::read_blocks(u64_t first, u64_t blocks, unsigned char* const* addresses) {
  transfer(false, first, blocks, addresses);
}

void L0_RaidFile::write_blocks(u64_t first, u64_t blocks, unsigned char* const* addresses) {
  transfer(true, first, blocks, addresses);
}

void L0_RaidFile::rename(const std::string& new_path, bool read_only) {
  if (removal) removal->add_file(new_path);
  if (lost) {
    // Moved along where the failed drive still allows it, so that the
    // file's deletion finds it; nobody reads it again.
    if (std::rename(path.c_str(), new_path.c_str()) == 0) path = new_path;
    return;
  }
  if (block == 0) {
    path = new_path;
    return;
  }
  // The data reaches the disk before the name it is kept under: a renamed
  // file is a checkpoint's data, which must survive a crash.
  if (open_) (void)::fdatasync(handle);
  // Moved while it is still open: a move that fails (the path's drive lost)
  // leaves the file as it was, its data still reachable through the handle.
  if (path != new_path && std::rename(path.c_str(), new_path.c_str()) != 0) {
    int error = errno;
    if (error != EEXIST) kz_R03_exception("Unable to rename file.", utf8_to_utf16(path), error).raise();
    if (::unlink(new_path.c_str()) != 0) {
      kz_R03_exception("Unable to rename file because the existing one can't be deleted.", utf8_to_utf16(new_path),
                       errno)
          .raise();
    }
    if (std::rename(path.c_str(), new_path.c_str()) != 0)
      kz_R03_exception("Unable to rename file.", utf8_to_utf16(path), errno).raise();
  }
  path = new_path;
  (void)sync_folder(folder_of(path));
  if (open_) {
    const int closing = handle;
    handle = -1;
    open_ = false;
    if (::close(closing) != 0) {
      int error = errno;
      print_error("Unable to close file.");
      raid_error(error, path);
    }
  }
  open_file(false, read_only);
}

void L0_RaidFile::abandon() {
  if (block == 0) return;  // never made: nothing on disk is its
  if (open_) (void)::close(handle);
  handle = -1;
  open_ = false;
  lost = true;
}

bool L0_RaidFile::sync() { return !open_ || ::fdatasync(handle) == 0; }

}  // namespace kzp
