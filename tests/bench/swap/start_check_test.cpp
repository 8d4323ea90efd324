// The start option of the two swap test screens: a memory figure beyond what
// this program can address withholds it, with the program's own refusal.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bench/swap/io_analysis.h"
#include "bench/swap/swap_multiply_test.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace tarnex;

namespace {

const bool kSmall = sizeof(void*) == 4;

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
  struct Screen {
    const char* name;
    const char* start;
  };
  for (const Case& c : cases) {
    bool results[2];
    std::string texts[2];
    {
      kzp_test::ScopedCapture capture;
      IoAnalysisSettings io;
      capture.sink.text.clear();
      io.memory = c.memory;
      results[0] = io.print_screen();
      texts[0] = capture.sink.text;
    }
    {
      kzp_test::ScopedCapture capture;
      SwapMultiplyTest multiply;
      capture.sink.text.clear();
      multiply.memory_needed = c.memory;
      results[1] = multiply.print_settings();
      texts[1] = capture.sink.text;
    }
    const Screen screens[2] = {{"I/O analysis", "   0    Start I/O Performance Analysis!"},
                               {"Test Swap Multiply", "  0     Start Computation!"}};
    for (int i = 0; i < 2; i++) {
      const std::string where = std::string(screens[i].name) + " " + std::to_string(c.memory);
      EXPECT_EQ(results[i], c.startable) << where;
      EXPECT_EQ(texts[i].find(screens[i].start) != std::string::npos, c.startable) << where;
      EXPECT_EQ(texts[i].find(refusal) != std::string::npos, !c.startable) << where << texts[i];
    }
  }
}

}  // namespace
