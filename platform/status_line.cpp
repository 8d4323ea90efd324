// The console progress line and its label scopes.
#include "platform/status_line.h"
#include <cmath>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include "platform/console.h"
#include "platform/errors.h"

namespace kzp {

// Stand-in for the wall clock of the timing module: a monotonic counter in
// nanoseconds. A failed read ends the program like a failed counter read.
namespace ProgressClock {
s64_t now() {
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
    print_error("Unable to access performance counter.");
    exit_with_pause(1);
  }
  return (s64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}
s64_t frequency() { return 1000000000; }
double seconds(s64_t later, s64_t earlier) { return (double)(later - earlier) / (double)frequency(); }
}  // namespace ProgressClock

namespace {

// Decimal digits with comma groups ("1,234,567").
std::string commas(u64_t x) {
  std::string digits = std::to_string(x);
  std::string out;
  upL_t lead = digits.size() % 3;
  for (upL_t i = 0; i < digits.size(); i++) {
    if (i != 0 && (i % 3) == lead % 3) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string fixed3(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", x);
  return buf;
}

// The console's seconds text with the same time in minutes, hours or days.
void println_seconds(double x, char colour) {
  Console::set_colour(colour);
  std::string s = fixed3(x) + " seconds  ( ";
  double a = std::fabs(x);
  if (a < 7200)
    s += fixed3(x / 60) + " minutes )";
  else if (a < 172800)
    s += fixed3(x / 3600) + " hours )";
  else
    s += fixed3(x / 86400) + " days )";
  Console::print(s, ' ');
  if (colour != ' ') Console::set_colour('w');
  Console::newline();
}

}  // namespace

StatusLine::StatusLine(double refresh_seconds, bool newline_after, u64_t width)
    : width(width),
      newline_after(newline_after),
      refresh_seconds(refresh_seconds),
      on_terminal(isatty(STDOUT_FILENO) != 0),
      drawn(false) {
  s64_t now = ProgressClock::now();
  phase_start = now;
  last_draw = now;
}

void StatusLine::redraw(int mode) {
  if (mode == 0) return;
  if (mode == 1) {
    if (!on_terminal) return;
    // Cheap check first: progress loops call this far more often than it draws.
    s64_t now = ProgressClock::now();
    if (drawn.load(std::memory_order_relaxed) &&
        ProgressClock::seconds(now, last_draw.load(std::memory_order_relaxed)) < refresh_seconds)
      return;
    std::lock_guard<std::mutex> g(lock);
    // Another thread may have drawn since the check.
    if (drawn && ProgressClock::seconds(now, last_draw) < refresh_seconds) return;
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
    if (p + len > width) {
      // Mark the cut when there is room for the marker.
      if (p + 4 <= width) {
        Console::set_colour('W');
        Console::print(" ...", ' ');
        shown = true;
      }
      break;
    }
    if (label.colour != c) {
      Console::set_colour(label.colour);
      c = label.colour;
    }
    Console::print(label.text, ' ');
    p += len;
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
}

void StatusLine::pop() {
  std::lock_guard<std::mutex> g(lock);
  if (!labels.empty()) labels.pop_back();
}

void StatusLine::restart() {
  s64_t now = ProgressClock::now();
  phase_start = now;
  last_draw = now;
}

void StatusLine::print_time(char colour) {
  std::lock_guard<std::mutex> g(lock);
  double elapsed = ProgressClock::seconds(ProgressClock::now(), phase_start);
  clear_locked();
  Console::print("Time:    ", ' ');
  println_seconds(elapsed, colour);
}

StatusScope::~StatusScope() {
  if (line == nullptr) return;
  for (; pushed > 0; pushed--) line->pop();
}

void StatusScope::push(const std::string& text, char colour, int mode) {
  if (line == nullptr) return;
  line->push(text, colour);
  line->redraw(mode);
  pushed++;
}

void StatusScope::push_fraction(u64_t done, u64_t total, char colour, int mode) {
  if (line == nullptr) return;
  push("( " + commas(done) + " / " + commas(total) + " )", colour, mode);
}

void StatusScope::push_count(u64_t n, char colour, int mode) {
  if (line == nullptr) return;
  push("( " + commas(n) + " )", colour, mode);
}

void StatusScope::push_percent(s64_t done, s64_t total, char colour, int mode) {
  if (line == nullptr) return;
  // A total of zero would divide by zero; progress must never end a
  // computation, so it shows as nothing done.
  s64_t percent = total == 0 ? 0 : done * 100 / total;
  push(std::to_string(percent) + "%", colour, mode);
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
