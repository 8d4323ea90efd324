// The component stress tester: operands, sizing, one component test, the
// continuous loop with its stop rules, the settings screen and the action menu.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "bench/stress/action_menu.h"
#include "bench/stress/stress_tester.h"
#include "bench/stress/operand_words.h"
#include "multiply/catalogue.h"
#include "platform/console/console.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace tarnex;
using kzp_test::ScopedCapture;

namespace {

// Under the emulator of the 32-bit program every product is far slower.
constexpr u64_t SMALL_MEMORY = sizeof(void*) == 4 ? (u64_t)256 << 10 : (u64_t)1 << 20;

const Multiplier64& bkt() { return *get_multiplier_ram64("BKT"); }

// Feeds lines to the console's readers.
class LineInput : public Console::InputSource {
 public:
  explicit LineInput(const std::string& text) : text_(text) { Console::set_input_source(this); }
  ~LineInput() override { Console::set_input_source(nullptr); }
  siL_t read(char* data, upL_t bytes) override {
    upL_t n = std::min<upL_t>(bytes, text_.size() - pos_);
    text_.copy(data, n, pos_);
    pos_ += n;
    return (siL_t)n;
  }

 private:
  std::string text_;
  upL_t pos_ = 0;
};

// Karatsuba with a fault: product number `bad` (counted over all threads)
// gets one bit flipped, or, with `throws`, every product throws.
class FaultyMultiplier : public Multiplier64 {
 public:
  explicit FaultyMultiplier(u64_t bad, bool throws = false)
      : Multiplier64(bkt().limit, "BKT", "faulty"), bad_(bad), throws_(throws) {}
  void reserve_table(LookupTableSet& set, u64_t bits) const override { bkt().reserve_table(set, bits); }
  upL_t get_memory(upL_t n, upL_t tasks) const override { return bkt().get_memory(n, tasks); }
  BasicTransform* make_transform(void* storage, upL_t n, upL_t tasks) const override {
    return bkt().make_transform(storage, n, tasks);
  }
  BasicTransform* make_transform(const MulContext& ctx, void* storage, upL_t n) const override {
    return bkt().make_transform(ctx, storage, n);
  }
  void mul(const MulContext& ctx, u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb) const override {
    if (throws_) throw kz_exception("Broken component.");
    bkt().mul(ctx, out, a, na, b, nb);
    if (count_.fetch_add(1) == bad_) out[na / 3] ^= (u64_t)1 << 17;
  }

 private:
  u64_t bad_;
  bool throws_;
  mutable std::atomic<u64_t> count_{0};
};

std::vector<StressComponent> one_row(const Multiplier64* m) {
  return {{"BKT", "Basecase + Karatsuba", "Scalar Integer", 0, m}};
}

upL_t count_of(const std::string& text, const std::string& what) {
  upL_t n = 0;
  for (upL_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

}  // namespace

TEST(StressWords, FixedPolynomialOfTheIndex) {
  u64_t four[4], three[3];
  generate_test_words(four, 4, 0);
  generate_test_words(three, 3, 0);
  EXPECT_EQ(four[0], 0x916f3fa9fb3a2ed8ull);
  EXPECT_EQ(four[1], 0xc7e4ce167aa50d63ull);
  EXPECT_EQ(four[2], 0xb141df589f01a07aull);
  for (int j = 0; j < 3; j++) EXPECT_EQ(three[j], four[j]);
  u64_t at = 0;
  generate_test_words(&at, 1, 1000);
  EXPECT_EQ(at, 0xa075541b64fb9830ull);

  u64_t wide[7];
  u32_t narrow[7];
  generate_test_words(wide, 7, 123456789012345ull);
  generate_test_words_u32(narrow, 7, 123456789012345ull);
  for (int j = 0; j < 7; j++) EXPECT_EQ(narrow[j], (u32_t)wide[j]) << j;
}

TEST(StressSize, LargestProductThatFits) {
  ScopedCapture capture;
  // Karatsuba's limit caps the length whatever the memory.
  EXPECT_EQ(find_stress_size(bkt(), (u64_t)1 << 40, 4), 1024u);
  // Memories between the shortest and the 512-word first guess bisect down.
  for (u64_t n : {16u, 17u, 100u, 511u, 700u}) {
    for (u64_t T : {1u, 3u}) {
      u64_t memory = stress_memory_need(bkt(), n, T);
      u64_t b = find_stress_size(bkt(), memory, T);
      EXPECT_GE(b, n);
      EXPECT_LE(stress_memory_need(bkt(), b, T), memory);
      EXPECT_GT(stress_memory_need(bkt(), b + 1, T), memory) << n << " " << T;
    }
  }
  EXPECT_EQ(capture.sink.text.find("Insufficient"), std::string::npos);
  // Too little for an 8-word operand: skipped, not run on an empty operand.
  for (u64_t memory : {(u64_t)0, (u64_t)64, stress_memory_need(bkt(), STRESS_MIN_WORDS, 2) - 1}) {
    capture.sink.text.clear();
    EXPECT_EQ(find_stress_size(bkt(), memory, 2), 0u);
    EXPECT_EQ(capture.sink.text, "BKT Test: Insufficient memory to run this test.\n");
  }
}

// C17's trials grow with the memory up to its 9*2^46-bit limit: with 16 GiB
// a thread they pass 6,039,797,760 bits, the end of its earlier transforms.
TEST(StressSize, C17TrialsGrowWithTheMemory) {
  const Multiplier64* c17 = get_multiplier_ram64("C17");
  if (c17 == nullptr) GTEST_SKIP() << "C17 is a 64-bit engine";
  EXPECT_EQ(c17->limit, 633318697598976u);
  const u64_t memory = (u64_t)16 << 30;
  const u64_t b = find_stress_size(*c17, memory, 1);
  EXPECT_GT(64 * b, 6039797760u);
  EXPECT_LE(stress_memory_need(*c17, b, 1), memory);
  EXPECT_GT(stress_memory_need(*c17, b + 1, 1), memory);
}

TEST(StressComponentTest, ChecksEveryProduct) {
  std::vector<u64_t> memory(SMALL_MEMORY / 8);
  struct Case {
    const char* name;
    u64_t bad;  // product that goes wrong (~0: none)
    bool throws;
    u64_t threads;
    u64_t seconds;
    bool passes;
  };
  const Case cases[] = {
      {"sound, one thread", ~u64_t(0), false, 1, 0, true},
      {"sound, three threads", ~u64_t(0), false, 3, 0, true},
      {"first product corrupted", 0, false, 2, 0, false},
      {"third product corrupted", 2, false, 1, 60, false},  // the failure ends the test early
      {"throwing component", ~u64_t(0), true, 2, 0, false},
  };
  for (const Case& c : cases) {
    // On a terminal the progress is drawn and erased in place; in a pipe or a
    // log it is left out, and the result line is all there is.
    for (bool terminal : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (terminal ? ", terminal" : ", pipe"));
      FaultyMultiplier m(c.bad, c.throws);
      StressTester tester;
      std::optional<kzp_test::TerminalStdout> tty;
      if (terminal) tty.emplace();
      ScopedCapture capture;
      bool ran = false;
      // A duration of 0 still checks one product on each thread.
      u64_t errors = tester.run_component(m, memory.data(), SMALL_MEMORY, c.threads, c.seconds, ran);
      EXPECT_TRUE(ran);
      EXPECT_EQ(errors == 0, c.passes);
      const std::string& out = capture.sink.text;
      const std::string result = c.passes ? "BKT Test: Passed  Test Time: " : "BKT Test: Failed  Test Time: ";
      if (terminal) {
        EXPECT_NE(out.find("Preparing BKT Test..."), std::string::npos);
        EXPECT_NE(out.find("\r" + result), std::string::npos) << out;
      } else {
        EXPECT_EQ(out.rfind(result, 0), 0u) << out;
        EXPECT_EQ(out.find_first_of("\r\x1b"), std::string::npos) << out;
      }
    }
  }
}

TEST(StressRun, StopRules) {
  // Each faulty component counts its products: one object per case.
  FaultyMultiplier corrupt(1), corrupt_again(1);
  const Multiplier64* none = nullptr;
  const u64_t too_small = stress_memory_need(bkt(), STRESS_MIN_WORDS, 2) - 1;
  struct Case {
    const char* name;
    const Multiplier64* m;
    u64_t memory;
    bool stop_on_error;
    const char* ending;  // the last line's text, or null: ran to the iteration limit
    upL_t iterations;
    upL_t passed, failed;
  };
  const Case cases[] = {
      {"sound component", &bkt(), SMALL_MEMORY, true, nullptr, 2, 2, 0},
      {"corrupted component", &corrupt, SMALL_MEMORY, true, "Errors encountered. Stopping test...", 1, 0, 1},
      {"failures go on without stop on error", &corrupt_again, SMALL_MEMORY, false, nullptr, 2, 1, 1},
      {"every row skipped", &bkt(), too_small, true, "Nothing was run. Stopping test...", 1, 0, 0},
      {"row without its algorithm", none, SMALL_MEMORY, true, "Nothing was run. Stopping test...", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StressComponent> rows = one_row(c.m);
    StressTester tester;
    tester.components = &rows;
    tester.enable_all();
    tester.memory = c.memory;
    tester.threads = 2;
    tester.seconds = 0;
    tester.stop_on_error = c.stop_on_error;
    tester.max_iterations = 2;
    ScopedCapture capture;
    tester.run();
    const std::string& out = capture.sink.text;
    EXPECT_NE(out.find("Starting Continuous Stress-Test...\n\n"), std::string::npos);
    EXPECT_EQ(count_of(out, "Iteration: "), c.iterations) << out;
    EXPECT_EQ(count_of(out, "Test: Passed"), c.passed) << out;
    EXPECT_EQ(count_of(out, "Test: Failed"), c.failed) << out;
    if (c.ending != nullptr) {
      EXPECT_NE(out.find(std::string(c.ending) + "\n\n"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("Stopping test"), std::string::npos) << out;
    }
  }
}

TEST(StressSettings, DefaultsAndChoices) {
  StressTester tester;
  EXPECT_EQ(tester.memory % 15, 0u);
  EXPECT_GE(tester.threads, 1u);
  EXPECT_EQ(tester.seconds, 120u);
  EXPECT_TRUE(tester.stop_on_error);
  ASSERT_EQ(tester.enabled.size(), stress_components().size());
  for (bool bit : tester.enabled) EXPECT_TRUE(bit);

  struct ThreadCase {
    u64_t asked, used;
  };
  for (ThreadCase c : {ThreadCase{0, 1}, {1, 1}, {8, 8}, {65536, 65536}, {65537, 65536}, {~u64_t(0), 65536}}) {
    tester.set_threads(c.asked);
    EXPECT_EQ(tester.threads, c.used);
  }

  ScopedCapture capture;
  tester.disable_all();
  EXPECT_FALSE(tester.any_enabled());
  // A row whose algorithm this build does not hold yet is refused by name.
  for (const StressComponent& row : stress_components()) {
    if (row.multiplier != nullptr) continue;
    EXPECT_TRUE(tester.choose(row.code));
    EXPECT_EQ(capture.sink.text, std::string("Algorithm ") + row.code + " is not available.\n");
    EXPECT_FALSE(tester.any_enabled());
    break;
  }
  EXPECT_FALSE(tester.choose("bkt"));
  EXPECT_FALSE(tester.choose("NTT64"));
  EXPECT_TRUE(tester.choose("BKT"));
  EXPECT_TRUE(tester.any_enabled());
  EXPECT_TRUE(tester.enabled[0]);
}

TEST(StressMenu, OptionsThenStart) {
  const upL_t n = stress_components().size();
  const std::string cpu = std::to_string(n + 5), mem = std::to_string(n + 6), none = std::to_string(n + 8);
  StressTester tester;
  tester.memory = 4096;  // the started test skips every row and ends at once
  // Nothing chosen: 0 is refused. CPU-only, then none again: 0 is still
  // refused; memory-only chooses the memory rows, then option 5 adds the first
  // row. Threads and time ask again for values out of range.
  LineInput input(none + "\n0\n" + cpu + "\n" + none + "\n0\n" + mem + "\n5\n2\n0\n65537\n3\n3\n0\n7\n4\n1\n2K\n0\n");
  bool memory_rows_available = false;
  for (const StressComponent& row : stress_components())
    memory_rows_available |= (row.category & STRESS_MEMORY) != 0 && row.multiplier != nullptr;
  ScopedCapture capture;
  tester.menu();
  const std::string& out = capture.sink.text;
  EXPECT_EQ(tester.threads, 3u);
  EXPECT_EQ(tester.seconds, 7u);
  EXPECT_FALSE(tester.stop_on_error);
  EXPECT_EQ(tester.memory, 2048u);
  std::vector<bool> expected(n, false);
  for (upL_t i = 0; i < n; i++) expected[i] = (stress_components()[i].category & STRESS_MEMORY) != 0;
  expected[0] = true;  // option 5 toggled the first row
  EXPECT_EQ(tester.enabled, expected);
  EXPECT_NE(out.find("\nComponent Stress Tester\n\n"), std::string::npos);
  EXPECT_NE(out.find("   #  Algorithm to Test               Primary Components          Enable Test?\n"),
            std::string::npos);
  EXPECT_NE(out.find("   5  BKT : Basecase + Karatsuba      Scalar Integer              "), std::string::npos) << out;
  // The third row, with the program's text for its kernels (padded to 28).
  const StressComponent& n32 = stress_components()[2];
  std::string n32_line = std::string("Classic NTT (32-bit)      ") + n32.components;
  n32_line += std::string(28 - std::string(n32.components).size(), ' ');
  EXPECT_NE(out.find(n32_line), std::string::npos) << n32_line;
  EXPECT_NE(out.find("Hybrid NTT                CPU + Cache + Memory        "), std::string::npos) << out;
  for (const StressComponent& row : stress_components()) {
    if (row.multiplier == nullptr) {
      EXPECT_NE(out.find("Unavailable\n"), std::string::npos) << row.code;
    }
  }
  if (stress_components()[4].multiplier == nullptr) {
    EXPECT_NE(out.find("Hybrid NTT                CPU + Cache + Memory        Unavailable\n"), std::string::npos);
  }
  EXPECT_EQ(count_of(out, "      You must select at least one test.\n"), memory_rows_available ? 2u : 3u);
  EXPECT_NE(out.find("   0  Start Stress-Testing!\n"), std::string::npos);
  EXPECT_NE(out.find("Please Select a Memory Cap:"), std::string::npos);
  EXPECT_NE(out.find("Nothing was run. Stopping test..."), std::string::npos);
}

TEST(StressActionMenu, NumberingAndRunAll) {
  std::string ran;
  ActionMenu menu;
  menu.title = "Tests";
  for (char c : std::string("abcde")) menu.items.push_back({std::string(1, c), 'T', [&ran, c] { ran += c; }, nullptr});
  menu.items[3].check = [&ran] {
    ran += 'D';
    return true;
  };
  {
    // Without "Run All" the items are 0 to 4: 5 asks again.
    LineInput input("5\n3\n");
    ScopedCapture capture;
    menu.run(false);
    EXPECT_EQ(ran, "D");  // the check wins over the action
    EXPECT_NE(capture.sink.text.find("  0         a\n"), std::string::npos);
    EXPECT_EQ(count_of(capture.sink.text, "option: "), 2u);
  }
  ran.clear();
  {
    LineInput input("0\n");
    ScopedCapture capture;
    menu.run(true);
    EXPECT_EQ(ran, "abcDe");
    EXPECT_NE(capture.sink.text.find("  0         Run All\n  1         a\n"), std::string::npos);
    EXPECT_EQ(capture.sink.text.find("Tests Failed"), std::string::npos);
  }
}
