// The memory plan of Swap Mode against the products its digit output makes,
// without computing: for each constant, digit count, memory limit and task
// count, the working memory the session plans is the buffer that every
// product of the radix conversion and of its proof gets, and each of them, at
// every length from half its bound up to its bound (a power stores none of
// its low zero words, a fraction may end early), takes a transform that fits
// that buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/custom.h"
#include "app/swap_session.h"
#include "multiply/registry.h"
#include "radix/cbr_swap.h"
#include "tests/app/constant_cases.h"
#include "tests/platform/console_capture.h"

using namespace apptest;
using kzp::u64_t;

namespace {

constexpr bool X64 = sizeof(kzp::wtype) == 8;

// The first length from half of each bound up to it whose transform does not
// fit the buffer, or 0.
u64_t first_misfit(const std::vector<u64_t>& bounds, u64_t buffer, u64_t min_io, u64_t tasks) {
  for (const u64_t b : bounds)
    for (u64_t n = b / 2; n <= b; n += b / 64 + 1) {
      kzp::SwapTransformHolder h;
      if (kzp::SwapMul64_dispatch_make(h, (kzp::upL_t)n, buffer, (kzp::upL_t)min_io, (kzp::upL_t)tasks)->scratch_bytes >
          buffer)
        return n;
    }
  return 0;
}

// Before the transforms chose by their buffer, e at 5,000,000 digits (and the
// golden ratio at 4,604,689, and others between 4 and 6 million) planned 6.49
// MB of working memory at any limit below its tables, and the proof's final
// product took a transform of 8.9 MB.
TEST(SwapPlan, EveryProductOfTheDigitOutputFitsItsWorkingMemory) {
  const std::vector<const char*> words =
      X64 ? std::vector<const char*>{"e",  "sqrt:2",    "sqrt:3",  "goldenratio", "log:2",      "log:10",
                                     "pi", "arccoth:7", "zeta(3)", "catalan",     "lemniscate", "gamma"}
          : std::vector<const char*>{"e", "goldenratio", "log:2", "pi", "zeta(3)"};
  const std::vector<u64_t> limits = {u64_t(16) << 20, u64_t(32) << 20, u64_t(64) << 20, u64_t(256) << 20};
  const std::vector<u64_t> tasks_list = X64 ? std::vector<u64_t>{1, 2} : std::vector<u64_t>{1};
  const u64_t step = X64 ? 100000 : 250000;
  kzp_test::ScopedCapture quiet;
  tarnex::SwapSession s(nullptr, nullptr);
  int cases = 0, misfits = 0;
  for (const char* word : words) {
    const std::string text = word;
    const size_t colon = text.find(':');
    const std::string key = text.substr(0, colon);
    const u64_t parameter = colon == std::string::npos ? 0 : std::stoull(text.substr(colon + 1));
    ASSERT_EQ(tarnex::constant_words().count(key), 1u) << key;
    ASSERT_EQ(s.set_constant(tarnex::constant_words().at(key), parameter), nullptr) << word;
    for (u64_t digits = 4000000; digits <= 6000000; digits += step) {
      ASSERT_EQ(s.set_decimal_digits(digits), nullptr) << word;
      ASSERT_EQ(s.set_hex_digits(0), nullptr) << word;
      for (const u64_t tasks : tasks_list) {
        s.set_tasks(tasks);
        for (const u64_t limit : limits) {
          s.set_memory_limit(limit);
          ASSERT_TRUE(s.formula_s != nullptr) << word << " " << digits;
          const u64_t d = kzp::swap_decimal_words(digits);
          const u64_t misfit = first_misfit(kzp::cbr_swap_product_bounds(d, s.working_memory, (kzp::upL_t)tasks),
                                            s.working_memory, s.min_io, tasks);
          cases++;
          if (misfit != 0) {
            misfits++;
            ADD_FAILURE() << word << " " << digits << " digits, -M:" << (limit >> 20) << "M, " << tasks
                          << " tasks: a product of " << misfit << " words does not fit " << s.working_memory
                          << " bytes";
          }
        }
      }
    }
  }
  EXPECT_EQ(misfits, 0) << "of " << cases << " cases";
  RecordProperty("cases", cases);
}

}  // namespace
