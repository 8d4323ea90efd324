// The computation's event log: one line per event, stamped with the local date
// and the seconds since the log was opened. The whole text stays in memory
// (other parts copy it into their files); when the log has a file, each new
// line is also appended to it.
#pragma once
#include <mutex>
#include <string>
#include "platform/types.h"

namespace kzp {

class LogFile {
 public:
  // An empty path keeps the log in memory only.
  explicit LogFile(const std::string& path = "");
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Appends the date text, a tab, the seconds since `start` with 3 decimals
  // and a tab.
  void stamp();
  // Appends "\r\n" and writes `text` from byte `from` to its end to the file.
  void write_line(upL_t from);
  // One stamped line with the message; nothing when `log` is null.
  static void log(LogFile* log, const std::string& message);

  // "label ( index ) 12.345%": the position of a long loop, done of total.
  void log_progress(const std::string& label, u64_t index, u64_t done, u64_t total);
  void log_bsr_merge_failure(u64_t a, u64_t b);
  void log_modular_check_failed(u64_t a, u64_t b);

  std::string text;
  // The file that new lines are appended to; an empty path means none.
  struct File {
    std::string path;
    int fd = -1;
  } file;
  s64_t start;  // wall-clock ticks (WallClock::ticks) when the log was opened
  // Held by log() and the failure entries. A caller that builds a line from
  // several pieces (stamp, append to `text`, write_line) from more than one
  // thread holds it around those steps.
  std::mutex lock;

 private:
  void log_pair(const char* what, u64_t a, u64_t b);
};

}  // namespace kzp
