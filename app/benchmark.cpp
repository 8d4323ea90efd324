/*
 * Runs the Pi benchmark through a BenchmarkSession, a RamSession fixed to one constant, by one of
 * two routes that both end in start_benchmark. The interactive route (benchmark_menu) may drop to
 * one task, then lists the decimal presets. Choosing 0 there leads to the binary presets instead.
 * The command-line route (parse_bench_options) dispatches each word of the bench option map to a
 * handler that sets the framework, the task count or the size, and it falls back to the menu when
 * "bench" has no arguments. The chosen size is kept only as benchmark_size, a pointer into the
 * preset tables. The session's digit count changes while the presets are listed, so
 * start_benchmark sets it again from that pointer.
 */
#include "app/benchmark.h"
#include "app/settings_menus.h"
#include "app/startup.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/system/os_info.h"
#include "platform/text.h"

namespace tarnex {

using namespace kzp;
using CommandLine::Arguments;

BenchmarkSession::BenchmarkSession() {
  // set_constant answers a non-null error text on failure; a session that cannot select its
  // constant ends the program.
  if (const char* error = set_constant(3, 0)) fatal_error(error);
  // If set_constant left another algorithm selected and the runnable has algorithms, the first one
  // is chosen and refresh() brings the session's derived values in line with it.
  if (algorithm != 0 && runnable->algorithm_count > 0) {
    algorithm = 0;
    refresh();
  }
}

// Clamps the reading to MEMORY_CAP. Zero means the memory could not be read, and then the answer
// is all ones, so every size line compares as fitting; for example, a reading of 0 prints nothing
// and answers 18446744073709551615.
u64_t print_available_memory() {
  u64_t available = Environment::available_physical_memory();
  if (available > Environment::MEMORY_CAP) available = Environment::MEMORY_CAP;
  if (available == 0) return ~u64_t(0);
  Console::print("Available Memory:   ");
  Console::println_bytes(available, 'Y');
  Console::set_colour('w');
  return available;
}

namespace {

void size_line_colours(u64_t need, u64_t available, char& digits, char& bytes) {
  // Strict comparison: a need exactly equal to the available memory gets the not-fitting letters
  // 'g' and 'y'.
  const bool fits = need < available;
  digits = fits ? 'G' : 'g';
  bytes = fits ? 'Y' : 'y';
}

}  // namespace

bool BenchmarkSession::select_decimal_size() {
  const auto& sizes = decimal_size_presets();
  Console::newline();
  const u64_t available = print_available_memory();
  Console::println("Option      Decimal Digits          Approx. Memory Needed");
  Console::newline();
  for (size_t i = 0; i < sizes.size(); i++) {
    // Each row sets the session to that preset's digits so memory_needed() reports that size.
    // After the loop the session holds the last preset's digits, not the chosen one.
    set_decimal_digits(sizes[i].size);
    char dc, bc;
    size_line_colours(memory_needed(), available, dc, bc);
    Console::print_right(3, std::to_string(i + 1), 'w');
    Console::print_right(23, to_string_commas(sizes[i].size), dc);
    Console::print(std::string(16, ' '));
    Console::println_bytes(memory_needed(), bc);
  }
  Console::set_colour('w');
  Console::newline();
  Console::print("  0     ", 'w');
  Console::println("I prefer SuperPi sizes... (1M, 2M, 4M...)", 'T');
  Console::set_colour('w');
  Console::newline();
  const u64_t choice = Console::read_int_range("option: ", 0, sizes.size(), 'T');
  // 0 leaves benchmark_size untouched and tells benchmark_menu to show the binary list instead.
  if (choice == 0) return false;
  benchmark_size = &sizes[choice - 1];
  return true;
}

void BenchmarkSession::select_binary_size() {
  // The option number indexes these tables: its ones digit picks the mantissa and its tens digit
  // picks the unit. Option 20 prints "  1M" and option 37 prints "128G".
  static const char* const mantissas[10] = {"  1", "  2", "  4", "  8", " 16", " 32", " 64", "128", "256", "512"};
  static const char units[5] = {'?', 'K', 'M', 'G', 'T'};
  const auto& sizes = binary_size_presets();
  Console::newline();
  const u64_t available = print_available_memory();
  Console::println("Option      Decimal Digits          Approx. Memory Needed");
  Console::newline();
  for (size_t i = 0; i < sizes.size(); i++) {
    const u64_t option = 20 + i;
    set_decimal_digits(sizes[i].size);
    char dc, bc;
    size_line_colours(memory_needed(), available, dc, bc);
    Console::print_right(3, std::to_string(option), 'w');
    Console::print(std::string("  ") + mantissas[option % 10] + units[option / 10], dc);
    Console::print("   - ", 'w');
    Console::print_right(17, to_string_commas(sizes[i].size), dc);
    Console::print(std::string(12, ' '));
    Console::println_bytes(memory_needed(), bc);
  }
  Console::set_colour('w');
  Console::newline();
  // Options 20 to 37 map to preset rows 0 to 17; the binary list has no 0 entry and no way back to
  // the decimal list.
  benchmark_size = &sizes[Console::read_int_range("option: ", 20, 37, 'T') - 20];
}

int BenchmarkSession::start_benchmark() {
  // Re-applies the chosen size because listing the presets left the session at the last row's
  // digits; either setter's error text ends the program.
  if (const char* error = set_decimal_digits(benchmark_size->size)) fatal_error(error);
  if (const char* error = set_hex_digits(0)) fatal_error(error);
  // A single task runs with the framework named "none".
  if (tasks < 2) set_framework("none");
  run();
  return 0;
}

int BenchmarkSession::benchmark_menu() {
  Console::println("Benchmark Pi:", 'P');
  Console::newline();
  Console::set_colour('w');
  // The type question appears only when the session has more than one task. Answer 0 drops to one
  // task, which later makes start_benchmark select the "none" framework.
  if (tasks > 1) {
    Console::println("Select a Benchmark Type:");
    Console::newline();
    Console::println_padded(8, "  0     ", "Single-Threaded", 'G');
    Console::println_padded(8, "  1     ", "Multi-Threaded", 'G');
    Console::newline();
    if (Console::read_int_range("option: ", 0, 1, 'T') == 0) set_tasks(1);
  }
  if (!select_decimal_size()) select_binary_size();
  return start_benchmark();
}

//  Command line

namespace {

// The size is named by the argument's key itself ("25m"), looked up in size_preset_map. A later
// size word replaces an earlier one.
int on_bench_size(BenchmarkSession& s, Arguments& args) {
  s.benchmark_size = size_preset_map().at(args.pairs[args.cursor].first);
  args.cursor++;
  return 0;
}

int on_bench_PF(BenchmarkSession& s, Arguments& args) {
  const std::string& key = args.take_value();
  // set_framework answers null when it accepted the name.
  if (s.set_framework(key) == nullptr) return 0;
  // Another framework than the one asked for would make another benchmark.
  print_error_line("Unknown framework.");
  CommandLine::refuse();
}

int on_bench_TD(BenchmarkSession& s, Arguments& args) {
  const u64_t at = args.cursor;
  // The cursor is saved before take_count advances it, so the error message quotes the whole
  // original argument; 0 is passed to set_tasks unchanged.
  u64_t n = CommandLine::take_count(args, "task decomposition");
  if (n > MAX_TASK_DECOMPOSITION) fatal_error("Invalid task decomposition: " + args.arguments[at]);
  s.set_tasks(n);
  return 0;
}

// The words of the bench option map, each bound to its handler.
const CommandLine::OptionTable<BenchmarkSession>& bench_options() {
  // Built once, on the first call, from bench_option_map; if a word appears twice, add keeps the
  // later handler.
  static const CommandLine::OptionTable<BenchmarkSession> table = [] {
    CommandLine::OptionTable<BenchmarkSession> t{};
    for (const auto& [word, target] : bench_option_map()) {
      switch (target.option) {
        case BenchOption::ParallelFramework: t.add(word, on_bench_PF); break;
        case BenchOption::TaskDecomposition: t.add(word, on_bench_TD); break;
        case BenchOption::SizePreset: t.add(word, on_bench_size); break;
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

int BenchmarkSession::parse_bench_options(Arguments& args) {
  args.cursor++;
  // "bench" with nothing after it runs the interactive benchmark instead of reading options.
  if (args.cursor >= args.count()) {
    benchmark_menu();
    return 0;
  }
  while (args.cursor < args.count()) args.dispatch(bench_options(), *this, true);
  // Framework or task options without a size word start nothing and answer 1.
  if (benchmark_size == nullptr) return 1;
  return start_benchmark();
}

int run_bench_mode(Arguments& args) {
  BenchmarkSession session;
  if (session.parse_bench_options(args) != 0) {
    print_error("No benchmark size selected.");
    set_run_failed();
    return 1;
  }
  return 0;
}

}  // namespace tarnex
