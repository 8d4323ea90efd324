// VST as a component of the stress tester: its row, a sound run that checks
// every product, and faults (a wrong product word, a corrupted transform caught
// by the redundancy check) reported and stopping the test.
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

constexpr u64_t MEMORY = sizeof(void*) == 4 ? (u64_t)6 << 20 : (u64_t)48 << 20;
constexpr u64_t THREADS = sizeof(void*) == 4 ? 1 : 3;

const Multiplier64& vst() { return *get_multiplier_ram64("VST"); }

// One bit of the transformed operand, in its middle word.
void flip_word(void* T, u64_t buffer_bytes) { ((u64_t*)T)[buffer_bytes / 8 / 2] ^= (u64_t)1 << 60; }

// VST with a fault in product number `bad`: a product word flipped, or one bit
// of the transformed operand flipped before the pointwise product.
struct FaultyVst : kzp_test::FaultyTransformMultiplier {
  FaultyVst(u64_t bad, bool in_transform) : FaultyTransformMultiplier(vst(), "VST", bad, in_transform, &flip_word) {}
};

TEST(StressVst, ComponentRowHoldsTheMultiplier) {
  const StressComponent* row = nullptr;
  for (const StressComponent& c : stress_components())
    if (std::string(c.code) == "VST") row = &c;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->multiplier, &vst());
  EXPECT_STREQ(row->display_name, "Vector Transform");
  StressTester tester;
  tester.disable_all();
  ScopedCapture capture;
  EXPECT_TRUE(tester.choose("VST"));
  EXPECT_EQ(capture.sink.text, "");
  EXPECT_TRUE(tester.any_enabled());
}

TEST(StressVst, SoundComponentPassesAndFaultsFail) {
  std::vector<u64_t> memory(MEMORY / 8);
  struct Case {
    const char* name;
    u64_t bad;
    bool in_transform;
    bool passes;
    const char* message;
  };
  const Case cases[] = {
      {"sound", ~u64_t(0), false, true, nullptr},
      {"product word flipped", 0, false, false, nullptr},
      {"transform corrupted", 0, true, false, "Redundancy Check Failed:  Coefficient is too large."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyVst m(c.bad, c.in_transform);
    StressTester tester;
    ScopedCapture capture;
    bool ran = false;
    const u64_t errors = tester.run_component(m, memory.data(), MEMORY, THREADS, 0, ran);
    EXPECT_TRUE(ran);
    EXPECT_EQ(errors == 0, c.passes);
    const std::string& out = capture.sink.text;
    EXPECT_NE(out.find(c.passes ? "VST Test: Passed  Test Time: " : "VST Test: Failed  Test Time: "), std::string::npos)
        << out;
    if (c.message != nullptr) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
  }
}

TEST(StressVst, CorruptedComponentStopsTheTest) {
  FaultyVst corrupt(0, true);
  std::vector<StressComponent> rows = {{"VST", "Vector Transform", "AVX2 Floating-Point", STRESS_CPU, &corrupt}};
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
  EXPECT_NE(out.find("Coefficient is too large."), std::string::npos) << out;
  EXPECT_NE(out.find("VST Test: Failed"), std::string::npos) << out;
  EXPECT_NE(out.find("Errors encountered. Stopping test...\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Iteration: 1"), std::string::npos) << out;
}

}  // namespace
