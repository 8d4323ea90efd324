/*
 * Tests for the status line and the scopes that push labels onto it: drawing into a fixed width,
 * redraw modes and the refresh gate, number labels, elapsed-time lines and sharing among threads.
 * Output tests run their code through capture, which points standard output at a pseudo-terminal
 * or a pipe and reads the bytes back. plain then turns each colour escape into one '|', so
 * expectations check where colours change, not which escape the console uses. Scope tests read the
 * line's labels directly to check that each scope removes exactly the labels it added.
 */
#include "platform/console/status_line.h"
#include "platform/system/clocks.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace kzp;

namespace {

// Runs f with standard output sent to a pseudo-terminal (raw, so bytes arrive
// unchanged and the output counts as a terminal) or to a pipe, and returns
// what it wrote.
std::string capture(bool terminal, const std::function<void()>& f) {
  int rd, wr;
  if (terminal) {
    // Raw mode matters: with output processing on, the terminal would turn each "\n" into "\r\n"
    // and the expected strings would not match.
    rd = posix_openpt(O_RDWR | O_NOCTTY);
    if (rd < 0 || grantpt(rd) != 0 || unlockpt(rd) != 0) std::abort();
    char name[128];
    if (ptsname_r(rd, name, sizeof name) != 0) std::abort();
    wr = open(name, O_RDWR | O_NOCTTY);
    termios t;
    tcgetattr(wr, &t);
    cfmakeraw(&t);
    tcsetattr(wr, TCSANOW, &t);
  } else {
    int p[2];
    if (pipe(p) != 0) std::abort();
    rd = p[0];
    wr = p[1];
  }
  // Flushing before the switch keeps text buffered earlier out of the capture; the flush after f
  // pushes f's buffered text in before the marker.
  std::fflush(stdout);
  // A copy of the real descriptor 1, restored once f has run.
  int saved = dup(1);
  dup2(wr, 1);
  f();
  std::fflush(stdout);
  // A marker tells the reader where the output ends.
  const std::string END = "\x01<end>\x01";
  // The marker goes straight to descriptor 1, after everything f wrote.
  if (write(1, END.data(), END.size()) != (ssize_t)END.size()) std::abort();
  dup2(saved, 1);
  close(saved);
  std::string out;
  char buf[4096];
  // The writing end stays open, so reading to end of file would block on a pipe; reading stops at
  // the marker instead.
  while (out.size() < END.size() || out.compare(out.size() - END.size(), END.size(), END) != 0) {
    ssize_t n = read(rd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, (size_t)n);
  }
  close(wr);
  close(rd);
  out.resize(out.size() - END.size());
  return out;
}

// Colour changes shown as '|', whatever escape the console uses for them.
std::string plain(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    // An escape runs up to its closing 'm', so "\x1b[32mab" becomes "|ab".
    if (s[i] == '\x1b') {
      while (i < s.size() && s[i] != 'm') i++;
      out.push_back('|');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// blanked(3) is "\r   \r": the line is wiped before every draw.
std::string blanked(u64_t width) { return "\r" + std::string(width, ' ') + "\r"; }

std::vector<std::string> texts(StatusLine& line) {
  std::vector<std::string> v;
  for (const StatusLabel& l : line.labels) v.push_back(l.text);
  return v;
}

TEST(StatusLine, RedrawBlanksThenDrawsLabelsInTheirColours) {
  std::string out = capture(true, [] {
    StatusLine line(1.0, false, 79);
    StatusScope scope(&line);
    scope.push("Generating operand A: ", 'W', 0);
    scope.push("ab", 'T', 0);
    scope.push("cd", 'T', 0);
    // Only this push passes 2, and the output holds a single blanking, so the pushes that pass 0
    // draw nothing.
    scope.push_fraction(1024, 4096, 'G', 2);
  });
  // A first label in 'W' sets no colour; two 'T' labels set it once; the
  // line ends back in 'W'.
  EXPECT_EQ(plain(out), blanked(79) + "Generating operand A: |abcd|( 1,024 / 4,096 )|");
}

TEST(StatusLine, LabelsThatDoNotFit) {
  struct Case {
    std::vector<int> lengths;
    std::string expect;  // after the blanking
  };
  auto a = [](int n, char c) { return std::string(n, c); };
  // With width 79, {75, 4} fills 79 columns exactly, while {75, 5} needs 80, so " ..." (4 columns)
  // goes after the 75. For {40, 30, 10}, 80 columns do not fit, so " ..." follows the first 70.
  // {76, 10} shows no " ..." at all, since 76 + 4 is also past 79.
  const Case cases[] = {
      {{40, 30, 10}, a(40, 'a') + a(30, 'b') + "| ...|"},
      {{75, 4}, a(75, 'a') + a(4, 'b') + "|"},
      {{75, 5}, a(75, 'a') + "| ...|"},
      {{76, 10}, a(76, 'a') + "|"},
      // A label longer than the line is never drawn, nor what follows it.
      {{80, 1}, "| ...|"},
      {{0, 79}, a(79, 'b') + "|"},
  };
  for (const Case& c : cases) {
    std::string out = capture(true, [&] {
      StatusLine line(1.0, false, 79);
      char letter = 'a';
      for (int n : c.lengths) line.push(std::string(n, letter++), 'W');
      line.redraw(2);
    });
    EXPECT_EQ(plain(out), blanked(79) + c.expect) << c.lengths.size() << " labels, first " << c.lengths[0];
  }
}

TEST(StatusLine, RedrawModesAndTheRefreshInterval) {
  // A 1000-second interval means the gate cannot reopen during the test. on_terminal is set by
  // hand because the line is built while standard output is not yet captured.
  StatusLine line(1000.0, false, 20);
  line.on_terminal = true;
  line.push("x", 'W');
  // Mode 0 draws nothing.
  EXPECT_EQ(capture(true, [&] { line.redraw(0); }), "");
  // The first gated redraw draws although no time has passed.
  EXPECT_EQ(plain(capture(true, [&] { line.redraw(1); })), blanked(20) + "x|");
  s64_t last = line.last_draw;
  EXPECT_EQ(capture(true, [&] { line.redraw(1); }), "");
  // Mode 2 draws at once and leaves the gate's clock alone.
  EXPECT_EQ(plain(capture(true, [&] { line.redraw(2); })), blanked(20) + "x|");
  EXPECT_EQ(line.last_draw, last);
  EXPECT_EQ(capture(true, [&] { line.redraw(1); }), "");
  // With a zero interval the next gated redraw passes at once.
  line.refresh_seconds = 0;
  EXPECT_EQ(plain(capture(true, [&] { line.redraw(1); })), blanked(20) + "x|");
  EXPECT_GE(line.last_draw, last);
}

TEST(StatusLine, NewlineAfterAndClear) {
  std::string out = capture(true, [] {
    StatusLine line(1.0, true, 10);
    line.push("abc", 'W');
    line.redraw(2);
    line.clear();
  });
  // The line was built with true as its second argument, and a newline follows the drawn label;
  // clear blanks the line again.
  EXPECT_EQ(plain(out), blanked(10) + "abc|\n" + blanked(10));
}

TEST(StatusLine, OffTerminalWritesPlainLinesOnlyWhenForced) {
  std::string out = capture(false, [] {
    // Off a terminal, the pushes and the clear write nothing; only the forced redraw and
    // print_time produce output, each as a plain line.
    StatusLine line(0.0, false, 79);
    StatusScope scope(&line);
    scope.push("Summing: ", 'W', 1);
    scope.push_percent(50, 100, 'G', 1);
    scope.clear();
    scope.redraw(2);
    scope.print_time('T');
  });
  EXPECT_TRUE(std::regex_match(
      out, std::regex("Summing: 50%\nTime:    [0-9]+\\.[0-9]{3} seconds  \\( [0-9]+\\.[0-9]{3} minutes \\)\n")))
      << out;
}

TEST(StatusScope, PopsExactlyWhatItPushed) {
  StatusLine line(1.0, false, 79);
  line.push("base", 'W');
  {
    StatusScope outer(&line);
    outer.push("a", 'W', 0);
    outer.push("b", 'T', 0);
    outer.push("c", 'G', 0);
    {
      StatusScope inner(outer.line);
      inner.push("d", 'W', 0);
      inner.push_count(5, 'P', 0);
      EXPECT_EQ(texts(line), (std::vector<std::string>{"base", "a", "b", "c", "d", "( 5 )"}));
    }
    EXPECT_EQ(texts(line), (std::vector<std::string>{"base", "a", "b", "c"}));
    // pushed counts only this scope's own labels; the inner scope's two were already popped.
    EXPECT_EQ(outer.pushed, 3u);
    EXPECT_EQ(line.labels[2].colour, 'T');
  }
  EXPECT_EQ(texts(line), (std::vector<std::string>{"base"}));
}

TEST(StatusScope, WithoutALineAcceptsEverything) {
  std::string out = capture(true, [] {
    // Without a line, every call, even a percent with a zero total, writes nothing.
    StatusScope scope(nullptr);
    scope.push("x", 'W', 2);
    scope.push_fraction(1, 2, 'G', 2);
    scope.push_count(3, 'G', 2);
    scope.push_percent(1, 0, 'G', 2);
    scope.redraw(2);
    scope.clear();
    scope.restart();
    scope.print_time('T');
  });
  EXPECT_EQ(out, "");
}

TEST(StatusScope, NumberLabels) {
  StatusLine line(1.0, false, 79);
  StatusScope scope(&line);
  struct Case {
    std::function<void()> push;
    const char* text;
  };
  // Digits are grouped in threes with commas, and percents drop the fraction: 1 of 3 gives 33, and
  // -1 of 3 gives -33.
  const Case cases[] = {
      {[&] { scope.push_fraction(3, 8, 'G', 0); }, "( 3 / 8 )"},
      {[&] { scope.push_fraction(1024, 4096, 'G', 0); }, "( 1,024 / 4,096 )"},
      {[&] { scope.push_fraction(0, 1000000, 'G', 0); }, "( 0 / 1,000,000 )"},
      {[&] { scope.push_count(1234567, 'P', 0); }, "( 1,234,567 )"},
      {[&] { scope.push_count(999, 'P', 0); }, "( 999 )"},
      {[&] { scope.push_count(18446744073709551615ull, 'P', 0); }, "( 18,446,744,073,709,551,615 )"},
      {[&] { scope.push_percent(1, 3, 'G', 0); }, "33%"},
      {[&] { scope.push_percent(-1, 3, 'G', 0); }, "-33%"},
      {[&] { scope.push_percent(3, 3, 'G', 0); }, "100%"},
      // A zero total must not divide by zero.
      {[&] { scope.push_percent(5, 0, 'G', 0); }, "0%"},
  };
  for (const Case& c : cases) {
    c.push();
    EXPECT_EQ(line.labels.back().text, c.text);
  }
  EXPECT_EQ(scope.pushed, std::size(cases));
}

TEST(StatusScope, PrintTimeReplacesTheLine) {
  StatusLine line(1.0, false, 79);
  line.on_terminal = true;
  StatusScope scope(&line);
  scope.push("Summing: ", 'W', 0);
  struct Case {
    double seconds;
    const char* pattern;
  };
  const Case cases[] = {
      // Patterns leave room for a slow run (an emulator) to add a second or two.
      {7300, "730[0-9]\\.[0-9]{3} seconds  \\( 2\\.02[89] hours \\)"},
      {7000, "700[0-9]\\.[0-9]{3} seconds  \\( 116\\.[6-9][0-9]{2} minutes \\)"},
      {200000, "20000[0-9]\\.[0-9]{3} seconds  \\( 2\\.31[5-9] days \\)"},
  };
  for (const Case& c : cases) {
    // Moving phase_start back by the given seconds' worth of ticks makes print_time report that
    // much time. Here 7300 s is 2.028 hours, 7000 s is 116.667 minutes and 200000 s is 2.315 days.
    line.phase_start = WallClock::now().ticks - (s64_t)(c.seconds * WallClock::frequency());
    std::string out = plain(capture(true, [&] { scope.print_time('T'); }));
    EXPECT_TRUE(std::regex_match(out, std::regex("\r {79}\rTime:    \\|" + std::string(c.pattern) + "\\|\n"))) << out;
  }
  // Labels stay; a restart moves both clocks to now.
  EXPECT_EQ(texts(line), std::vector<std::string>{"Summing: "});
  s64_t before = WallClock::now().ticks;
  scope.restart();
  EXPECT_GE(line.phase_start, before);
  EXPECT_EQ(line.last_draw, line.phase_start);
}

TEST(StatusLine, WorkerThreadsShareOneLine) {
  // A zero interval lets every gated redraw draw, so the four threads contend on each round; the
  // output goes to /dev/null because only the shared state is checked.
  StatusLine line(0.0, false, 79);
  line.on_terminal = true;
  std::fflush(stdout);
  int saved = dup(1);
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 1);
  const int rounds = sizeof(void*) == 4 ? 300 : 2000;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; t++) {
    workers.emplace_back([&line, rounds] {
      for (int i = 0; i < rounds; i++) {
        StatusScope scope(&line);
        scope.push("worker ", 'T', 1);
        scope.push_fraction(i, rounds, 'G', 2);
        scope.push_count(i, 'P', 0);
        scope.redraw(1);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(null_fd);
  // Each scope popped what it pushed, so no label is left; drawn shows that at least one redraw
  // got through.
  EXPECT_TRUE(line.labels.empty());
  EXPECT_TRUE(line.drawn);
}

}  // namespace
