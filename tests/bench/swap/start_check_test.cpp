// The start option of the two swap test screens: a memory figure beyond what
// this program can address withholds it, with the program's own refusal.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bench/swap/io_analysis.h"
#include "bench/swap/swap_multiply_check.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace tarnex;

namespace {

const bool kSmall = sizeof(void*) == 4;

struct Shown {
  bool startable;
  std::string text;
};

// A screen with its memory figure set: whether it offers the start, and what
// it prints.
template <typename Screen>
Shown shown(u64_t memory, u64_t Screen::*figure, bool (Screen::*print)()) {
  kzp_test::ScopedCapture capture;
  Screen screen;
  capture.sink.text.clear();
  screen.*figure = memory;
  const bool startable = (screen.*print)();
  return {startable, capture.sink.text};
}

TEST(SwapScreens, MemoryBeyondTheAddressSpaceWithholdsTheStartOption) {
  const std::string refusal = kSmall ? "        Cannot Start: 64-bit is required to use more than 2GB of memory.\n"
                                     : "        Cannot Start: Insufficient Address Space\n";
  struct Case {
    u64_t memory;
    bool startable;
  };
  // corvo: at most 2^31 - 1 bytes; vesk: any figure without the top bit.
  const std::vector<Case> cases =
      kSmall ? std::vector<Case>{{0x7fffffff, true}, {0x80000000, false}, {~u64_t(0), false}}
             : std::vector<Case>{{u64_t(1) << 33, true}, {0x7fffffffffffffff, true}, {u64_t(1) << 63, false}};
  for (const Case& c : cases) {
    const Shown screens[2] = {shown(c.memory, &IoAnalysisSettings::memory, &IoAnalysisSettings::print_screen),
                              shown(c.memory, &SwapMultiplyTest::memory_needed, &SwapMultiplyTest::print_settings)};
    const char* const names[2] = {"I/O analysis", "Test Swap Multiply"};
    const char* const starts[2] = {"   0    Start I/O Performance Analysis!", "  0     Start Computation!"};
    for (int i = 0; i < 2; i++) {
      const std::string where = std::string(names[i]) + " " + std::to_string(c.memory);
      EXPECT_EQ(screens[i].startable, c.startable) << where;
      EXPECT_EQ(screens[i].text.find(starts[i]) != std::string::npos, c.startable) << where;
      EXPECT_EQ(screens[i].text.find(refusal) != std::string::npos, !c.startable) << where << screens[i].text;
    }
  }
}

}  // namespace
