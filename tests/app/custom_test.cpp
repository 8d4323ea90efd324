// The custom computation's two sessions: what a switch of mode carries over,
// what each keeps, and the "Select a Mode:" screen.
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include "app/custom.h"
#include "platform/memory/allocators.h"
#include "platform/text.h"
#include "tests/storage/scripted_console.h"
#include "tests/storage/temp_folder.h"

using namespace tarnex;
using kzp::u64_t;

namespace {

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

// A program that held the working folder when this one started may have
// been killed since, before its computation finished: a new swap run then
// finds its checkpoint and leaves it for the resume instead of writing over it.
TEST(CustomComputationDeathTest, SwapRunLeavesACheckpointThatAppearedSinceStartUp) {
  storage_test::TempFolder folder;
  storage_test::InFolder in(folder.path);
  const std::string name = "tarnex Checkpoint File.txt";
  storage_test::write_bytes(folder / name, "a checkpoint of another run");
  CustomComputation c;
  ASSERT_EQ(c.ram->set_decimal_digits(10000), nullptr);
  c.use_swap();
  ASSERT_NE(c.swap, nullptr);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        c.swap->run();
      },
      testing::ExitedWithCode(1),
      "An unfinished computation has been found in this folder\\.\nStart the program again to resume it\\.");
  EXPECT_EQ(storage_test::read_bytes(folder / name), "a checkpoint of another run");
  EXPECT_EQ(storage_test::list(folder.path), std::vector<std::string>{name});
}

// A command line started again in the folder of its unfinished computation
// asks for that computation: the same constant, algorithm, digits, output
// folder and digits per file in Swap Mode, whatever the tasks, memory and swap
// paths. Any other line, or one that would not run, asks for something else.
TEST(CustomComputation, CommandLineAsksForTheResumedComputation) {
  storage_test::TempFolder out;
  kzp_test::ScopedCapture capture;
  SwapSession pi(nullptr, nullptr);
  ASSERT_EQ(pi.set_decimal_digits(10000), nullptr);
  SwapSession sqrt(nullptr, nullptr);
  ASSERT_EQ(sqrt.set_constant(0, 2), nullptr);
  ASSERT_EQ(sqrt.set_decimal_digits(2000000), nullptr);
  ASSERT_EQ(sqrt.set_hex_digits(0), nullptr);
  ASSERT_EQ(sqrt.set_digits_per_file(1000000), nullptr);
  sqrt.output_path = out.path;
  const std::string o = "-o@@" + out.path;
  struct Case {
    const SwapSession* resumed;
    std::string words;  // after the program path, separated by @@
    bool same;
  };
  const Case cases[] = {
      {&pi, "custom@@pi@@-dec:10000@@-mode:swap", true},
      {&pi, "custom@@pi@@-mode:swap@@-dec:10k@@-TD:3@@-M:1M@@-minIO:8K@@-swap:raid3@@D1@@D2", true},
      {&pi, "custom@@pi@@-dec:10000@@-hex:8305@@-PF:spawn@@-mode:swap", true},
      {&pi, "custom@@pi@@-dec:10000", false},
      {&pi, "custom@@pi@@-dec:10000@@-mode:swap@@-mode:ram", false},
      {&pi, "custom@@pi@@-dec:20000@@-mode:swap", false},
      {&pi, "custom@@pi@@-mode:swap", false},
      {&pi, "custom@@pi@@-dec:10000@@-hex:0@@-mode:swap", false},
      {&pi, "custom@@pi@@-dec:10000@@-algorithm:1@@-mode:swap", false},
      {&pi, "custom@@e@@-dec:10000@@-mode:swap", false},
      {&pi, "custom@@pi@@-dec:10000@@-mode:swap@@" + o, false},
      {&pi, "custom@@pi@@-dec:10000@@-mode:swap@@-algorithm:9", false},
      {&pi, "custom@@pi@@-dec:1e4@@-mode:swap", false},
      {&pi, "custom@@pi@@-dec:10000@@-mode:disk", false},
      {&pi, "custom@@pi@@-dec:10000@@-swap:raid0@@D1@@-mode:swap", false},
      {&pi, "custom@@pi@@-dec:10000@@-mode:swap@@-X:1", false},
      {&pi, "custom", false},
      {&pi, "custom@@nonesuch@@-dec:10000@@-mode:swap", false},
      {&pi, "bench@@10000", false},
      {&pi, "about", false},
      {&sqrt, "custom@@sqrt:2@@-dec:2m@@-hex:0@@-C:1m@@-mode:swap@@" + o, true},
      {&sqrt, "custom@@sqrt:2@@-mode:swap@@-dec:2000000@@" + o + "@@-C:1000000@@-hex:0@@-swap:raid0@@D1", true},
      {&sqrt, "custom@@sqrt:3@@-dec:2m@@-hex:0@@-C:1m@@-mode:swap@@" + o, false},
      {&sqrt, "custom@@sqrt:2@@-dec:2m@@-hex:0@@-C:-1@@-mode:swap@@" + o, false},
      {&sqrt, "custom@@sqrt:2@@-dec:2m@@-C:1m@@-mode:swap@@" + o, false},
      {&sqrt, "custom@@sqrt:2@@-dec:2m@@-hex:0@@-C:1m@@-mode:swap", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    std::vector<std::string> texts = {"vesk", "pause:-1"};
    for (size_t at = 0, end; at <= c.words.size(); at = end + 2) {
      end = std::min(c.words.find("@@", at), c.words.size());
      texts.push_back(c.words.substr(at, end - at));
    }
    kzp::CommandLine::Arguments args(texts);
    args.parse_global_options();
    EXPECT_EQ(asks_for_computation(args, *c.resumed), c.same);
    EXPECT_EQ(args.cursor, 2u);
  }
  EXPECT_EQ(capture.sink.text, "");
}

}  // namespace
