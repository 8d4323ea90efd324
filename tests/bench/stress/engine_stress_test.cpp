// The NTT engines as components of the stress tester, one row of the table an
// engine: its component row, a sound run that checks every product, and faults
// (a wrong product word, a corrupted transform caught by the redundancy check)
// reported and stopping the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/stress/stress_tester.h"
#include "multiply/catalogue.h"
#include "platform/exceptions.h"
#include "multiply/mul_context.h"
#include "tests/bench/stress/faulty_multiplier.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace tarnex;
using kzp_test::ScopedCapture;

namespace {

constexpr bool EMULATED = sizeof(void*) == 4;
// Under the emulator of the 32-bit program every product is far slower.
constexpr u64_t THREADS = EMULATED ? 1 : 3;

// One bit of the transformed operand, in its middle word.
void flip_word32(void* T, u64_t buffer_bytes) { ((u32_t*)T)[buffer_bytes / 4 / 2] ^= (u32_t)1 << 29; }
void flip_word64(void* T, u64_t buffer_bytes) { ((u64_t*)T)[buffer_bytes / 8 / 2] ^= (u64_t)1 << 60; }

struct Engine {
  const char* code;          // the component's code and the test's text
  const char* registry;      // the multiplier's code in the registry
  const char* display_name;  // checked against the component row when set
  // The row of a one-component list whose run is corrupted.
  const char* name;
  const char* hardware;
  u32_t flags;
  u64_t memory;  // bytes of the run (the 32-bit program's are fewer)
  void (*flip_word)(void*, u64_t);
  // The corrupted run of CorruptedComponentStopsTheTest corrupts the transform
  // (and expects the redundancy check's line) rather than a product word.
  bool corrupt_in_transform;
};

const Engine engines[] = {
    {"N32", "NTT32", nullptr, "Classic NTT (32-bit)", "AVX2 Integer", STRESS_CPU | STRESS_MEMORY,
     EMULATED ? (u64_t)6 << 20 : (u64_t)32 << 20, &flip_word32, false},
    {"N64", "NTT64", nullptr, "Classic NTT (64-bit)", "AVX2 Integer", STRESS_CPU,
     EMULATED ? (u64_t)6 << 20 : (u64_t)32 << 20, &flip_word64, false},
    {"VST", "VST", "Vector Transform", "Vector Transform", "AVX2 Floating-Point", STRESS_CPU,
     EMULATED ? (u64_t)6 << 20 : (u64_t)48 << 20, &flip_word64, true},
};

const Multiplier64& multiplier(const Engine& e) { return *get_multiplier_ram64(e.registry); }

// The engine's multiplier with a fault in product number `bad` (over all
// threads): one product word flipped, or one residue of the transformed operand
// changed before the pointwise product.
struct Faulty : kzp_test::FaultyTransformMultiplier {
  Faulty(const Engine& e, u64_t bad, bool in_transform)
      : FaultyTransformMultiplier(multiplier(e), e.code, bad, in_transform, e.flip_word) {}
};

class StressEngine : public ::testing::TestWithParam<Engine> {};

TEST_P(StressEngine, ComponentRowHoldsTheMultiplier) {
  const Engine& e = GetParam();
  const StressComponent* row = nullptr;
  for (const StressComponent& c : stress_components())
    if (std::string(c.code) == e.code) row = &c;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->multiplier, &multiplier(e));
  EXPECT_STREQ(row->multiplier->code, e.code);
  if (e.display_name != nullptr) {
    EXPECT_STREQ(row->display_name, e.display_name);
  }
  StressTester tester;
  tester.disable_all();
  ScopedCapture capture;
  EXPECT_TRUE(tester.choose(e.code));
  EXPECT_EQ(capture.sink.text, "");
  EXPECT_TRUE(tester.any_enabled());
}

TEST_P(StressEngine, SoundComponentPassesAndFaultsFail) {
  const Engine& e = GetParam();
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
  std::vector<u64_t> memory(e.memory / 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Faulty m(e, c.bad, c.in_transform);
    StressTester tester;
    ScopedCapture capture;
    bool ran = false;
    // A duration of 0 still checks one product on each thread.
    const u64_t errors = tester.run_component(m, memory.data(), e.memory, THREADS, 0, ran);
    EXPECT_TRUE(ran);
    EXPECT_EQ(errors == 0, c.passes);
    const std::string& out = capture.sink.text;
    const std::string verdict =
        std::string(e.code) + (c.passes ? " Test: Passed  Test Time: " : " Test: Failed  Test Time: ");
    EXPECT_NE(out.find(verdict), std::string::npos) << out;
    if (c.message != nullptr) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
  }
}

TEST_P(StressEngine, CorruptedComponentStopsTheTest) {
  const Engine& e = GetParam();
  Faulty corrupt(e, 0, e.corrupt_in_transform);
  std::vector<StressComponent> rows = {{e.code, e.name, e.hardware, e.flags, &corrupt}};
  StressTester tester;
  tester.components = &rows;
  tester.enable_all();
  tester.memory = e.memory;
  tester.threads = THREADS;
  tester.seconds = 0;
  tester.max_iterations = 2;
  ScopedCapture capture;
  tester.run();
  const std::string& out = capture.sink.text;
  if (e.corrupt_in_transform) {
    EXPECT_NE(out.find("Coefficient is too large."), std::string::npos) << out;
  }
  EXPECT_NE(out.find(std::string(e.code) + " Test: Failed"), std::string::npos) << out;
  EXPECT_NE(out.find("Errors encountered. Stopping test...\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Iteration: 1"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Rows, StressEngine, ::testing::ValuesIn(engines),
                         [](const ::testing::TestParamInfo<Engine>& info) { return std::string(info.param.code); });

}  // namespace
