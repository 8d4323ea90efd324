// The computation's event log.
#include "platform/console/log_file.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "platform/system/clocks.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace kzp {

namespace {

// Plain file calls standing in for the file layer's retrying creation:
// creates or empties the file for reading and writing, with write-through,
// reporting a failure and trying again after a pause until it succeeds. With
// no terminal to wait on, a failure ends the program instead.
int create_log_file(const std::string& path) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_DSYNC | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    int err = errno;
    print_error("Unable to create file.", true);
    Console::println(path, ' ');
    Console::println(std::strerror(err), ' ');
    pause_before_retry('w');
  }
}

// Writes all bytes, continuing after partial writes and interrupted calls.
// Returns false when the file refuses to take them.
bool write_fully(int fd, const char* p, upL_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= (upL_t)w;
  }
  return true;
}

}  // namespace

LogFile::LogFile(const std::string& path) {
  if (!path.empty()) {
    file.fd = create_log_file(path);
    file.path = path;
  }
  start = WallClock::now().ticks;
}

LogFile::~LogFile() {
  if (!file.path.empty()) {
    ::close(file.fd);
    file.fd = -1;
    file.path.clear();
  }
}

void LogFile::stamp() {
  text += time_string();
  text += '\t';
  text += to_string_fixed(WallClock::seconds(WallClock::now(), WallClock{start}), 3);
  text += '\t';
}

void LogFile::write_line(upL_t from) {
  text += "\r\n";
  if (file.path.empty()) return;
  // Only the new bytes go to the file, in chunks that fit a 32-bit count.
  // A failed chunk ends this line's write; the line stays in `text`.
  const upL_t CHUNK = (upL_t)1 << 30;
  const char* q = text.data() + from;
  upL_t n = text.size() - from;
  while (n > 0) {
    upL_t c = n < CHUNK ? n : CHUNK;
    if (!write_fully(file.fd, q, c)) return;
    q += c;
    n -= c;
  }
}

void LogFile::log(LogFile* log, const std::string& message) {
  if (log == nullptr) return;
  std::lock_guard<std::mutex> g(log->lock);
  upL_t from = log->text.size();
  log->stamp();
  log->text += message;
  log->write_line(from);
}

void LogFile::log_pair(const char* what, u64_t a, u64_t b) {
  std::lock_guard<std::mutex> g(lock);
  upL_t from = text.size();
  stamp();
  text += what;
  text += std::to_string(a);
  text += " : ";
  text += std::to_string(b);
  write_line(from);
}

void LogFile::log_progress(const std::string& label, u64_t index, u64_t done, u64_t total) {
  std::lock_guard<std::mutex> g(lock);
  upL_t from = text.size();
  stamp();
  text += label;
  text += " ( ";
  text += std::to_string(index);
  text += " ) ";
  // An empty loop counts as not started rather than dividing by zero.
  text += to_string_fixed(total == 0 ? 0.0 : 100.0 * (double)done / (double)total, 3);
  text += "%";
  write_line(from);
}

void LogFile::log_bsr_merge_failure(u64_t a, u64_t b) { log_pair("BSR Merge Failure: ", a, b); }
void LogFile::log_modular_check_failed(u64_t a, u64_t b) { log_pair("Modular Redundancy Check Failed: ", a, b); }

}  // namespace kzp
