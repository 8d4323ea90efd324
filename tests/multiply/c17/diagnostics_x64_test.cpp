// The console helpers of the 48-bit NTT: lanes read as signed 52-bit numbers.
#include <gtest/gtest.h>

#include "multiply/c17/c17_diagnostics.h"

namespace {

using namespace kzp;

std::string printed(const std::vector<u64_t>& v) {
  testing::internal::CaptureStdout();
  print_s52_vector(v.data(), v.size());
  return testing::internal::GetCapturedStdout();
}

TEST(C17Diagnostics, LanesPrintAsSigned52BitNumbers) {
  EXPECT_EQ(printed({}), "{}");
  EXPECT_EQ(printed({5}), "{5}");
  EXPECT_EQ(printed({1, 2, 3}), "{1, 2, 3}");
  // Bit 51 is the sign, bits 52 to 63 are ignored.
  EXPECT_EQ(printed({((u64_t)1 << 52) - 1, (u64_t)1 << 51, (~(u64_t)0 << 52) | (((u64_t)1 << 51) - 1)}),
            "{-1, -2251799813685248, 2251799813685247}");
  testing::internal::CaptureStdout();
  C17_print_kernel_label();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("i64v2: x64 AVX2 ~ Vesk"), std::string::npos);
}

}  // namespace
