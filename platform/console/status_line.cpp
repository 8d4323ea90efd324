// The console progress line and its label scopes.
#include "platform/console/status_line.h"
#include <unistd.h>
#include "platform/system/clocks.h"
#include "platform/console/console.h"
#include "platform/text.h"

namespace kzp {

namespace {

s64_t now_ticks() { return WallClock::now().ticks; }
double seconds_between(s64_t later, s64_t earlier) { return WallClock::seconds(WallClock{later}, WallClock{earlier}); }

}  // namespace

StatusLine::StatusLine(double refresh_seconds, bool newline_after, u64_t width)
    : width(width),
      newline_after(newline_after),
      refresh_seconds(refresh_seconds),
      on_terminal(isatty(STDOUT_FILENO) != 0),
      drawn(false) {
  // The phase clock and the draw clock start together; because `drawn` is still false, the first
  // interval-gated redraw draws at once anyway.
  s64_t now = now_ticks();
  phase_start = now;
  last_draw = now;
}

void StatusLine::redraw(int mode) {
  if (mode == 0) return;
  if (mode == 1) {
    if (!on_terminal) return;
    // Cheap check first: progress loops call this far more often than it draws.
    s64_t now = now_ticks();
    // These relaxed reads only filter out calls; a stale value at worst sends the call on to the
    // check under the lock below.
    if (drawn.load(std::memory_order_relaxed) &&
        seconds_between(now, last_draw.load(std::memory_order_relaxed)) < refresh_seconds)
      return;
    std::lock_guard<std::mutex> g(lock);
    // Another thread may have drawn since the check.
    if (drawn && seconds_between(now, last_draw) < refresh_seconds) return;
    // Only interval-gated draws move `last_draw`, so a forced draw never postpones the next mode-1
    // draw.
    last_draw = now;
    draw_locked();
    return;
  }
  std::lock_guard<std::mutex> g(lock);
  draw_locked();
}

void StatusLine::draw_locked() {
  clear_locked();
  drawn = true;
  u64_t p = 0;
  char c = 'W';
  bool shown = false;
  for (const StatusLabel& label : labels) {
    u64_t len = label.text.size();
    // Labels are drawn whole or not at all. With width 79, labels of 60 and 10 bytes reach p = 70;
    // a next label of 20 would reach 90, so drawing stops, and 70 + 4 ≤ 79 leaves room for " ...".
    if (p + len > width) {
      // Mark the cut when there is room for the marker.
      if (p + 4 <= width) {
        Console::set_colour('W');
        Console::print(" ...", ' ');
        shown = true;
      }
      break;
    }
    // Colour is sent only when it changes, starting from 'W', which is also where each draw ends.
    if (label.colour != c) {
      Console::set_colour(label.colour);
      c = label.colour;
    }
    Console::print(label.text, ' ');
    p += len;
    // Empty labels do not count as shown, so off a terminal an empty or all-empty stack prints no
    // blank line.
    shown = shown || len != 0;
  }
  Console::set_colour('W');
  if (newline_after || (!on_terminal && shown)) Console::newline();
}

void StatusLine::clear_locked() {
  if (!on_terminal) return;
  std::string s;
  s.reserve(width + 2);
  s.push_back('\r');
  s.append(width, ' ');
  s.push_back('\r');
  Console::print(s, ' ');
}

void StatusLine::clear() {
  std::lock_guard<std::mutex> g(lock);
  clear_locked();
}

void StatusLine::push(const std::string& text, char colour) {
  std::lock_guard<std::mutex> g(lock);
  labels.push_back(StatusLabel{colour, text});
  // The hook runs with the non-recursive lock held, so it must not call back into push, pop,
  // clear, redraw or print_time.
  if (on_push != nullptr) on_push(labels);
}

void StatusLine::pop() {
  std::lock_guard<std::mutex> g(lock);
  // A pop on an empty stack does nothing.
  if (!labels.empty()) labels.pop_back();
}

void StatusLine::restart() {
  // No lock is taken here because both clock fields are atomic.
  s64_t now = now_ticks();
  phase_start = now;
  last_draw = now;
}

void StatusLine::print_time(char colour) {
  std::lock_guard<std::mutex> g(lock);
  double elapsed = seconds_between(now_ticks(), phase_start);
  clear_locked();
  Console::print("Time:    ", ' ');
  Console::println_seconds(elapsed, colour);
}

StatusScope::~StatusScope() {
  if (line == nullptr) return;
  // Each pop removes the top label, so a scope gets its own labels back only when scopes nested
  // inside it have ended first.
  for (; pushed > 0; pushed--) line->pop();
}

void StatusScope::push(const std::string& text, char colour, int mode) {
  if (line == nullptr) return;
  line->push(text, colour);
  line->redraw(mode);
  // Only real pushes are counted; with a null line the count stays zero.
  pushed++;
}

void StatusScope::push_fraction(u64_t done, u64_t total, char colour, int mode) {
  if (line == nullptr) return;
  push("( " + to_string_commas(done) + " / " + to_string_commas(total) + " )", colour, mode);
}

void StatusScope::push_count(u64_t n, char colour, int mode) {
  if (line == nullptr) return;
  push("( " + to_string_commas(n) + " )", colour, mode);
}

void StatusScope::push_percent(s64_t done, s64_t total, char colour, int mode) {
  if (line == nullptr) return;
  // A total of zero would divide by zero; progress must never end a
  // computation, so it shows as nothing done.
  s64_t percent = total == 0 ? 0 : done * 100 / total;
  push(to_string_s(percent) + "%", colour, mode);
}

void StatusScope::redraw(int mode) {
  if (line != nullptr) line->redraw(mode);
}
void StatusScope::clear() {
  if (line != nullptr) line->clear();
}
void StatusScope::restart() {
  if (line != nullptr) line->restart();
}
void StatusScope::print_time(char colour) {
  if (line != nullptr) line->print_time(colour);
}

}  // namespace kzp
