// The 32-bit NTT as a component of the stress tester: its row, a sound run that
// checks every product, and faults (a wrong product word, a corrupted transform
// caught by the redundancy check) reported and stopping the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/stress/stress_tester.h"
#include "multiply/catalogue.h"
#include "platform/exceptions.h"
#include "platform/mul_context.h"
#include "tests/bench/stress/faulty_multiplier.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace tarnex;
using kzp_test::ScopedCapture;

namespace {

// Under the emulator of the 32-bit program every product is far slower.
constexpr u64_t MEMORY = sizeof(void*) == 4 ? (u64_t)6 << 20 : (u64_t)32 << 20;
constexpr u64_t THREADS = sizeof(void*) == 4 ? 1 : 3;

const Multiplier64& n32() { return *get_multiplier_ram64("NTT32"); }

// One bit of the transformed operand, in its middle word.
void flip_word(void* T, u64_t buffer_bytes) { ((u32_t*)T)[buffer_bytes / 4 / 2] ^= (u32_t)1 << 29; }

// The N32 multiplier with a fault in product number `bad` (over all threads):
// one product word flipped, or one residue of the transformed operand changed
// before the pointwise product.
struct FaultyN32 : kzp_test::FaultyTransformMultiplier {
  FaultyN32(u64_t bad, bool in_transform) : FaultyTransformMultiplier(n32(), "N32", bad, in_transform, &flip_word) {}
};

TEST(StressN32, ComponentRowHoldsTheMultiplier) {
  const StressComponent* row = nullptr;
  for (const StressComponent& c : stress_components())
    if (std::string(c.code) == "N32") row = &c;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->multiplier, &n32());
  EXPECT_STREQ(row->multiplier->code, "N32");
  StressTester tester;
  tester.disable_all();
  ScopedCapture capture;
  EXPECT_TRUE(tester.choose("N32"));
  EXPECT_EQ(capture.sink.text, "");
  EXPECT_TRUE(tester.any_enabled());
}

TEST(StressN32, SoundComponentPassesAndFaultsFail) {
  std::vector<u64_t> memory(MEMORY / 8);
  struct Case {
    const char* name;
    u64_t bad;  // product that goes wrong (~0: none)
    bool in_transform;
    bool passes;
    const char* message;  // printed on the way, or null
  };
  const Case cases[] = {
      {"sound", ~u64_t(0), false, true, nullptr},
      {"product word flipped", 0, false, false, nullptr},
      {"transform corrupted", 0, true, false, "Redundancy Check Failed:  Coefficient is too large."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyN32 m(c.bad, c.in_transform);
    StressTester tester;
    ScopedCapture capture;
    bool ran = false;
    // A duration of 0 still checks one product on each thread.
    const u64_t errors = tester.run_component(m, memory.data(), MEMORY, THREADS, 0, ran);
    EXPECT_TRUE(ran);
    EXPECT_EQ(errors == 0, c.passes);
    const std::string& out = capture.sink.text;
    EXPECT_NE(out.find(c.passes ? "N32 Test: Passed  Test Time: " : "N32 Test: Failed  Test Time: "), std::string::npos)
        << out;
    if (c.message != nullptr) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
  }
}

TEST(StressN32, CorruptedComponentStopsTheTest) {
  FaultyN32 corrupt(0, false);
  std::vector<StressComponent> rows = {
      {"N32", "Classic NTT (32-bit)", "AVX2 Integer", STRESS_CPU | STRESS_MEMORY, &corrupt}};
  StressTester tester;
  tester.components = &rows;
  tester.enable_all();
  tester.memory = MEMORY;
  tester.threads = THREADS;
  tester.seconds = 0;
  tester.max_iterations = 2;
  ScopedCapture capture;
  tester.run();
  const std::string& out = capture.sink.text;
  EXPECT_NE(out.find("N32 Test: Failed"), std::string::npos) << out;
  EXPECT_NE(out.find("Errors encountered. Stopping test...\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Iteration: 1"), std::string::npos) << out;
}

}  // namespace
