// The Pi benchmark: Pi in memory at one of a fixed list of sizes, chosen on a
// screen that shows each size's memory need against the available memory, or
// named on the command line ("bench 25m").
#pragma once
#include <string>
#include <vector>
#include "app/command_line.h"
#include "app/ram_session.h"
#include "multiply/presets.h"

namespace tarnex {

class BenchmarkSession : public RamSession {
 public:
  // Pi, its first algorithm, the session's own default framework, no size.
  BenchmarkSession();

  // The interactive benchmark, ending in the run.
  int benchmark_menu();
  bool select_decimal_size();
  void select_binary_size();
  // Sets the chosen size's digits, turns hexadecimal output off, runs without
  // a framework when single-tasked, and runs.
  int start_benchmark();
  // The command line after "bench": 0, or 1 when no size was chosen.
  int parse_bench_options(kzp::CommandLine::Arguments& args);

  // A row of the size presets ("25m" .. "2.5t", "1M" .. "128G").
  const kzp::SizePreset* benchmark_size = nullptr;
};

// "Available Memory:" and the available physical memory; all ones (and
// nothing printed) when it cannot be read.
u64_t print_available_memory();

int run_bench_mode(kzp::CommandLine::Arguments& args);

}  // namespace tarnex
