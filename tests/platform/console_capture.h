// Test helpers for console output: a sink that records the bytes with their
// colour changes, a capture of standard output itself, and the set-up of a
// death test's child whose fatal report is matched.
#pragma once
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include "platform/console/console.h"

namespace kzp_test {

// Records every write and attribute change. `log` shows attributes inline as
// <n>, so a whole coloured line can be compared in one string.
class CaptureSink : public kzp::Console::OutputSink {
 public:
  std::string text;                 // the bytes written, without attributes
  std::string log;                  // bytes and <attribute> marks in order
  std::vector<std::string> writes;  // one entry per write call
  int attribute_calls = 0;

  void write(const char* data, kzp::upL_t bytes) override {
    writes.emplace_back(data, bytes);
    text.append(data, bytes);
    log.append(data, bytes);
  }
  void set_attribute(int attribute) override {
    attribute_calls++;
    log += "<" + std::to_string(attribute) + ">";
  }
};

// Installs a CaptureSink for the lifetime of the object, with colours on.
class ScopedCapture {
 public:
  CaptureSink sink;
  ScopedCapture() : previous_(kzp::Console::set_output_sink(&sink)), colours_(kzp::colours_enabled) {
    kzp::colours_enabled = true;
  }
  ~ScopedCapture() {
    kzp::Console::set_output_sink(previous_);
    kzp::colours_enabled = colours_;
  }

 private:
  kzp::Console::OutputSink* previous_;
  bool colours_;
};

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

// Points standard output at a pseudo-terminal for its lifetime, so that the
// program sees a terminal (its progress lines are drawn in place); what
// reaches the terminal is read and dropped. Console output still goes to a
// ScopedCapture's sink when one is installed.
class TerminalStdout {
 public:
  TerminalStdout() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    char name[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
      std::abort();
    const int slave = open(name, O_RDWR | O_NOCTTY);
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    std::fflush(stdout);
    saved_ = dup(1);
    dup2(slave, 1);
    close(slave);
    drain_ = std::thread([fd = master_] {
      char buffer[4096];
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
    });
  }
  ~TerminalStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    // The last slave is gone: the reader meets the end (or an error) and stops.
    drain_.join();
    close(master_);
  }
  TerminalStdout(const TerminalStdout&) = delete;
  TerminalStdout& operator=(const TerminalStdout&) = delete;

 private:
  int master_ = -1;
  int saved_ = -1;
  std::thread drain_;
};

// Inside a death test: console output goes to standard output (whatever sink
// the test had installed), standard output joins standard error (which the
// death test matches), colours are off and a pause or a read meets the end of
// input instead of waiting for a key.
inline void prepare_fatal_child() {
  kzp::Console::set_output_sink(nullptr);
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
