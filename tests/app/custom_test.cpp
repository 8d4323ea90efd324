// The custom computation's two sessions: what a switch of mode carries over,
// what each keeps, and the "Select a Mode:" screen.
#include <gtest/gtest.h>
#include <string>
#include "app/custom.h"
#include "platform/allocators.h"
#include "platform/text.h"
#include "tests/storage/scripted_console.h"
#include "tests/storage/temp_folder.h"

using namespace tarnex;
using kzp::u64_t;

namespace {

// A session whose refresh only counts.
struct CountingSession : ComputationSession {
  int refreshes = 0;
  void run() override {}
  void refresh() override { refreshes++; }
  int menu() override { return 1; }
};

TEST(CustomComputation, SwitchingCarriesTheSettingsAndKeepsEachModesOwn) {
  storage_test::TempFolder out;
  kzp_test::ScopedCapture capture;
  CustomComputation c;
  RamSession& ram = *c.ram;
  ASSERT_EQ(ram.set_algorithm(1), nullptr);
  ASSERT_EQ(ram.set_decimal_digits(2000000), nullptr);
  ASSERT_EQ(ram.set_hex_digits(0), nullptr);
  ASSERT_EQ(ram.set_output_path(out.path), nullptr);
  ASSERT_EQ(ram.set_digits_per_file(1000000), nullptr);
  ram.set_tasks(3);
  ram.set_allocator(kzp::allocators[0]);

  c.use_swap();
  ASSERT_NE(c.swap, nullptr);
  SwapSession& swap = *c.swap;
  EXPECT_EQ(c.current, &swap);
  EXPECT_EQ(swap.constant_id, 3);
  EXPECT_EQ(swap.algorithm, 1);
  EXPECT_EQ(swap.digits.decimal, 2000000u);
  EXPECT_EQ(swap.digits.hex, 0u);
  EXPECT_EQ(swap.digits.precision, ram.digits.precision);
  EXPECT_EQ(swap.output_path, out.path);
  EXPECT_EQ(swap.digits_per_file, 1000000u);
  EXPECT_EQ(swap.tasks, 3u);
  EXPECT_EQ(swap.allocator, kzp::allocators[0]);
  ASSERT_NE(swap.formula_s, nullptr);
  EXPECT_EQ(swap.formula_s->counts.decimal, 2000000u);

  // The swap session's memory limit and minimum I/O survive a return to
  // "Ram Only"; a change made there comes back with the next switch.
  swap.set_memory_limit(u64_t(64) << 20);
  swap.set_min_io(u64_t(1) << 20);
  ASSERT_EQ(swap.set_constant(2, 0), nullptr);
  ASSERT_EQ(swap.set_decimal_digits(3000000), nullptr);
  c.use_ram();
  EXPECT_EQ(c.current, &ram);
  EXPECT_EQ(ram.constant_id, 2);
  EXPECT_EQ(ram.name, "e");
  EXPECT_EQ(ram.digits.decimal, 3000000u);
  ASSERT_NE(ram.formula_b, nullptr);
  EXPECT_EQ(ram.formula_b->counts.decimal, 3000000u);
  ram.set_tasks(5);
  c.use_swap();
  EXPECT_EQ(swap.memory_limit, u64_t(64) << 20);
  EXPECT_EQ(swap.min_io, u64_t(1) << 20);
  EXPECT_EQ(swap.tasks, 5u);
  // One framework for both modes.
  ASSERT_EQ(swap.set_framework("spawn"), nullptr);
  EXPECT_EQ(ram.framework_in_use().key(), "spawn");
}

TEST(CustomComputation, CopyClampsWhatTheDestinationCannotTake) {
  kzp_test::ScopedCapture capture;
  CountingSession limit;
  const u64_t max = limit.runnable->get_max_digits();  // Pi's
  struct Case {
    const char* what;
    kzp::s32_t algorithm;
    DigitCounts digits;
    u64_t per_file;
    // expected
    kzp::s32_t algorithm_after;
    DigitCounts digits_after;
    u64_t per_file_after;
  };
  const Case cases[] = {
      {"too few digits", 1, digit_counts_from_decimal(50), 0, 1, digit_counts_from_decimal(100), 0},
      {"too few digits, hexadecimal off", 0, DigitCounts{3, 20, 0}, 0, 0, digit_counts_from_decimal(100), 0},
      {"more than the constant allows", 0, digit_counts_from_decimal(max + 1), 0, 0, digit_counts_from_decimal(max), 0},
      {"an algorithm Pi does not have", 7, digit_counts_from_decimal(5000), 0, 0, digit_counts_from_decimal(5000), 0},
      {"compressed, a million each", 0, digit_counts_from_decimal(2000000), 1000000, 0,
       digit_counts_from_decimal(2000000), 1000000},
      {"compressed, too few hexadecimal digits", 0, digit_counts_from_decimal(1100000), 1000000, 0,
       digit_counts_from_decimal(1100000), 0},
  };
  for (const Case& c : cases) {
    CountingSession source, destination;
    source.algorithm = c.algorithm;
    source.digits = c.digits;
    source.digits_per_file = c.per_file;
    copy_session_settings(destination, source);
    EXPECT_EQ(destination.algorithm, c.algorithm_after) << c.what;
    EXPECT_EQ(destination.digits.decimal, c.digits_after.decimal) << c.what;
    EXPECT_EQ(destination.digits.hex, c.digits_after.hex) << c.what;
    EXPECT_EQ(destination.digits.precision, c.digits_after.precision) << c.what;
    EXPECT_EQ(destination.digits_per_file, c.per_file_after) << c.what;
    EXPECT_EQ(destination.refreshes, 1) << c.what;
  }
  // Onto itself: nothing happens.
  CountingSession s;
  s.digits = DigitCounts{3, 20, 0};
  copy_session_settings(s, s);
  EXPECT_EQ(s.digits.decimal, 20u);
  EXPECT_EQ(s.refreshes, 0);
}

// The swap row shows the least memory the swap computation can run in and the
// disk it needs then; answering 2 makes the swap settings current.
TEST(CustomComputation, SelectAModeShowsBothEstimates) {
  CustomComputation c;
  ASSERT_EQ(c.ram->set_decimal_digits(1000000), nullptr);
  storage_test::Scripted answer("2\n");
  c.select_mode();
  ASSERT_NE(c.swap, nullptr);
  EXPECT_EQ(c.current, c.swap.get());
  EXPECT_EQ(c.swap->digits.decimal, 1000000u);
  const std::string& text = answer.text();
  EXPECT_NE(text.find(" 1      Ram Only            " + kzp::to_string_bytes(c.ram->memory_needed()) + "\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" 2      Swap Mode         > " + kzp::to_string_bytes(c.swap->min_total_memory()) + "    > " +
                      kzp::to_string_bytes(c.swap->min_disk) + "*\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("RAID is involved, then the disk requirement will scale up accordingly.\n\n\noption: "),
            std::string::npos)
      << text;
}

}  // namespace
