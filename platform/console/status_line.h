// The console progress line: a stack of coloured labels redrawn in place, and
// the scopes through which each phase of a computation pushes its own labels
// and pops exactly those when it ends.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include "platform/types.h"

namespace kzp {

struct StatusLabel {
  char colour;
  std::string text;
};

class StatusLine {
 public:
  // Computations use (1.0, false, 79).
  StatusLine(double refresh_seconds, bool newline_after, u64_t width);
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // Mode 0 draws nothing, mode 1 draws when the refresh interval has passed
  // since the last interval-gated draw, any other mode draws at once.
  void redraw(int mode);
  // "\r", width blanks, "\r": the cursor ends in the first column.
  void clear();
  void push(const std::string& text, char colour);
  void pop();
  void restart();
  void print_time(char colour);

  // Test hook: when set, called with the labels, under the line's lock,
  // after every push, drawn or not.
  static inline void (*on_push)(const std::vector<StatusLabel>& labels) = nullptr;

  u64_t width;
  bool newline_after;
  double refresh_seconds;
  // Standard output is a terminal (taken at construction). Off a terminal
  // the line is not redrawn in place: interval-gated redraws are skipped,
  // clearing prints nothing and every drawn line ends with a newline, so a
  // redirected output gets one plain line per forced redraw instead of a
  // stream of carriage returns and blanks.
  bool on_terminal;
  // Wall-clock ticks (WallClock::ticks) of the phase start and the last draw.
  std::atomic<s64_t> phase_start;
  std::atomic<s64_t> last_draw;
  std::atomic<bool> drawn;
  // Guarded by `lock`: worker threads of one phase may push and redraw at once.
  std::vector<StatusLabel> labels;
  std::mutex lock;

 private:
  void draw_locked();
  void clear_locked();
};

class StatusScope {
 public:
  explicit StatusScope(StatusLine* line) : line(line) {}
  StatusScope(const StatusScope&) = delete;
  StatusScope& operator=(const StatusScope&) = delete;
  ~StatusScope();

  void push(const std::string& text, char colour, int mode);
  // "( done / total )" with comma groups.
  void push_fraction(u64_t done, u64_t total, char colour, int mode);
  // "( n )" with comma groups.
  void push_count(u64_t n, char colour, int mode);
  // done * 100 / total, truncated toward zero, followed by "%".
  void push_percent(s64_t done, s64_t total, char colour, int mode);
  void redraw(int mode);
  void clear();
  void restart();
  void print_time(char colour);

  StatusLine* line;
  u64_t pushed = 0;
};

// op() under a label of its own on the line (none: no label), drawn when due.
template <typename Op>
void with_label(StatusLine* line, const std::string& text, char colour, Op&& op) {
  StatusScope scope(line);
  scope.push(text, colour, 1);
  op();
}

}  // namespace kzp
