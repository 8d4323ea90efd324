// Test Swap Multiply over Raid-File storage in a test folder: the operand
// writer against the test words made in one piece, the settings' figures, and
// whole runs that succeed, and fail when the product is changed by one word,
// and leave nothing in the folder either way.
#include "bench/swap/swap_multiply_check.h"
#include <gtest/gtest.h>
#include "bench/stress/operand_words.h"
#include "platform/parallel/frameworks.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"
#include "tests/storage/raid/raid_test_util.h"

using namespace kzp;
using namespace tarnex;

namespace {

const bool kSmall = sizeof(void*) == 4;

TEST(SwapMultiplyTest, OperandWriterWritesTheTestWords) {
  struct Case {
    u64_t n, buffer_words, seed;
  };
  // one block (no generator thread), 2H + 1 words (three blocks), odd sizes
  const Case cases[] = {{10, 20, 0}, {21, 20, 5}, {1000, 6, 77}, {1, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    storage_test::MemoryDescriptor d;
    auto f = d.make_swapfile_u64(c.n + 3);
    std::vector<u64_t> buffer(c.buffer_words);
    SwapMultiplyTest::OperandStream s{f.get(), 16};
    SwapMultiplyTest::write_operand(s, c.n, c.seed, buffer.data(), c.buffer_words, nullptr);
    EXPECT_EQ(s.position, 16 + 8 * c.n);
    std::vector<u64_t> want(c.n), got(c.n);
    generate_test_words(want.data(), c.n, c.seed);
    f->read(16, 8 * c.n, got.data());
    EXPECT_EQ(got, want);
  }
}

TEST(SwapMultiplyTest, SettingsFollowTheSize) {
  kzp_test::ScopedCapture quiet;
  SwapMultiplyTest t;
  EXPECT_EQ(SwapMultiplyTest::words_for(0), 1000u);
  EXPECT_EQ(SwapMultiplyTest::words_for(1000000000), 51906126u);
  t.memory_needed = 0;
  t.digits = 100000000;
  t.words = SwapMultiplyTest::words_for(t.digits);
  t.select_default_algorithm();
  t.set_digits(nullptr);
  // The limit rises to the tables, the buffers and the transform's least need.
  EXPECT_GE(t.memory_needed, t.fixed_memory + t.transform->scratch_bytes);
  EXPECT_EQ(t.working_memory, t.memory_needed - t.fixed_memory);
  EXPECT_EQ(t.disk_needed, 16 * t.words + t.transform->transform_bytes);
  EXPECT_STREQ(t.algorithm->code, kSmall ? "HNT" : "VST");
}

struct Outcome {
  bool passed;
  std::string text;
};

Outcome run_test(int type, u64_t digits, bool damage) {
  storage_test::TempFolder folder;
  Outcome r;
  {
    SwapMultiplyTest t;
    t.swap.config.add_group(RAID_0);
    t.swap.config.add_path(0, folder.path);
    t.swap.config.LCM();
    t.swap.config.set_buffer_size(1 << 20);
    t.buffer_memory = t.swap.get_buffer_size();
    t.framework = std::make_unique<SpawnParallelizer>();
    t.tasks = 2;
    t.type = type;
    t.digits = digits;
    t.words = SwapMultiplyTest::words_for(digits);
    t.memory_needed = 0;  // the least the transform needs: several passes
    t.select_default_algorithm();
    t.set_digits(nullptr);
    if (damage) {
      t.before_hashing = [](SwapFile& C) {
        u64_t w;
        C.read(8 * 5, 8, &w);
        w ^= 1;
        C.write(8 * 5, 8, &w);
      };
    }
    kzp_test::ScopedCapture capture;
    r.passed = t.run();
    r.text = capture.sink.text;
  }
  // Its files and the path folder it made are gone.
  EXPECT_EQ(storage_test::list(folder.path), std::vector<std::string>{});
  return r;
}

TEST(SwapMultiplyTest, SquareAndProductSucceed) {
  const u64_t digits = kSmall ? 20000 : 2000000;
  for (int type : {0, 1}) {
    const Outcome r = run_test(type, digits, false);
    EXPECT_TRUE(r.passed) << r.text;
    for (const char* line :
         {"Generating operand A:", "Hashing operand A:", "Forward Transform A:", "Inverse Transform C:",
          "Hashing operand C:", "Actual Hash  : ", "Expected Hash: ", "Test Succeeded"})
      EXPECT_NE(r.text.find(line), std::string::npos) << line;
    EXPECT_EQ(r.text.find("Generating operand B:") != std::string::npos, type == 1);
  }
}

TEST(SwapMultiplyTest, AProductChangedByOneWordFails) {
  const Outcome r = run_test(1, kSmall ? 20000 : 200000, true);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.text.find("Test Failed"), std::string::npos);
}

}  // namespace
