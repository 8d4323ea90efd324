// Helpers for tests of console reports: capturing what goes to standard output
// and matching the output of fatal paths in death tests.
#pragma once
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "platform/console.h"

namespace kzp_test {

// Sends file descriptor 1 to a temporary file (colours off) until finish().
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    saved_colours_ = kzp::colours_enabled;
    kzp::colours_enabled = false;
    file_ = std::tmpfile();
    saved_fd_ = dup(1);
    dup2(fileno(file_), 1);
  }
  ~StdoutCapture() { finish(); }

  std::string finish() {
    if (file_ == nullptr) return text_;
    std::fflush(stdout);
    dup2(saved_fd_, 1);
    close(saved_fd_);
    std::rewind(file_);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file_)) > 0) text_.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    kzp::colours_enabled = saved_colours_;
    return text_;
  }

 private:
  FILE* file_ = nullptr;
  int saved_fd_ = -1;
  bool saved_colours_ = true;
  std::string text_;
};

// Inside a death test: standard output joins standard error (which the death
// test matches), colours are off and a pause cannot wait for a key.
inline void prepare_fatal_child() {
  std::fflush(stdout);
  dup2(2, 1);
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) dup2(null_fd, 0);
  kzp::colours_enabled = false;
}

// A regular expression matching output that begins with exactly this text.
inline std::string starts_with_text(const std::string& text) {
  std::string re = "^";
  for (char c : text) {
    if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re;
}

}  // namespace kzp_test
