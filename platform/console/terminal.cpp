// The POSIX terminal beneath the console.
#include "platform/console/terminal.h"
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace kzp {
namespace Terminal {

void write_all(int fd, const char* data, upL_t bytes) {
  while (bytes > 0) {
    ssize_t n = ::write(fd, data, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    bytes -= (upL_t)n;
  }
}

const char* colour_sequence(int attribute) {
  switch (attribute) {
    case 1: return "\x1b[34m";
    case 2: return "\x1b[32m";
    case 3: return "\x1b[36m";
    case 4: return "\x1b[31m";
    case 5: return "\x1b[35m";
    case 6: return "\x1b[33m";
    case 9: return "\x1b[94m";
    case 10: return "\x1b[92m";
    case 11: return "\x1b[96m";
    case 12: return "\x1b[91m";
    case 13: return "\x1b[95m";
    case 14: return "\x1b[93m";
    default: return "\x1b[0m";
  }
}

bool stdout_is_terminal() { return isatty(1) != 0; }

namespace {

// The settings a raw-mode read replaced, while it lasts: an interrupt in the
// middle of it (Ctrl-C at "Press any key") gives them back before the process
// ends, or the shell would be left without echo.
termios settings_before_raw{};
std::atomic<bool> raw_mode_active{false};

// Puts the terminal of standard input into raw mode for the lifetime of the
// object and restores its settings afterwards.
class RawMode {
 public:
  explicit RawMode(cc_t min_bytes, cc_t tenths) {
    if (tcgetattr(0, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    raw.c_cc[VMIN] = min_bytes;
    raw.c_cc[VTIME] = tenths;
    settings_before_raw = saved_;
    raw_mode_active = true;
    active_ = tcsetattr(0, TCSANOW, &raw) == 0;
    if (!active_) raw_mode_active = false;
  }
  ~RawMode() {
    if (!active_) return;
    raw_mode_active = false;
    tcsetattr(0, TCSANOW, &saved_);
  }
  bool active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

void restore_after_signal() {
  if (raw_mode_active.load()) tcsetattr(0, TCSANOW, &settings_before_raw);
}

bool query_cursor_position(int& row, int& column) {
  if (!isatty(0) || !isatty(1)) return false;
  RawMode raw(0, 0);
  if (!raw.active()) return false;

  write_all(1, "\x1b[6n", 4);

  // The answer is ESC [ row ; column R. Give the terminal a short time to send it.
  std::string reply;
  while (reply.size() < 32) {
    pollfd p{0, POLLIN, 0};
    int ready = ::poll(&p, 1, 250);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char c;
    ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    reply.push_back(c);
    if (c == 'R') break;
  }
  // Keys typed just before the query may come first: read from the escape.
  upL_t start = reply.rfind("\x1b[");
  if (start == std::string::npos) return false;
  return std::sscanf(reply.c_str() + start, "\x1b[%d;%dR", &row, &column) == 2;
}

bool wait_for_key() {
  if (!isatty(0)) return false;
  RawMode raw(1, 0);
  if (!raw.active()) return false;
  char c;
  while (true) {
    ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 1;
  }
}

bool request_window_size(upL_t columns, upL_t rows) {
  if (!stdout_is_terminal()) return false;
  std::string request = "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
  write_all(1, request.data(), request.size());
  return true;
}

}  // namespace Terminal
}  // namespace kzp
