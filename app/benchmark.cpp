#include "app/benchmark.h"
#include "app/settings_menus.h"
#include "app/startup.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/os_info.h"
#include "platform/text.h"

namespace tarnex {

using namespace kzp;
using CommandLine::Arguments;

const std::vector<BenchmarkSize>& decimal_benchmark_sizes() {
  static const std::vector<BenchmarkSize> sizes = {
      {"25m", 25000000ull},      {"50m", 50000000ull},      {"100m", 100000000ull},   {"250m", 250000000ull},
      {"500m", 500000000ull},    {"1b", 1000000000ull},     {"2.5b", 2500000000ull},  {"5b", 5000000000ull},
      {"10b", 10000000000ull},   {"25b", 25000000000ull},   {"50b", 50000000000ull},  {"100b", 100000000000ull},
      {"250b", 250000000000ull}, {"500b", 500000000000ull}, {"1t", 1000000000000ull}, {"2.5t", 2500000000000ull},
  };
  return sizes;
}

const std::vector<BenchmarkSize>& binary_benchmark_sizes() {
  static const std::vector<BenchmarkSize> sizes = [] {
    static const char* const names[18] = {"1M",   "2M", "4M", "8M", "16M", "32M", "64M", "128M", "256M",
                                          "512M", "1G", "2G", "4G", "8G",  "16G", "32G", "64G",  "128G"};
    std::vector<BenchmarkSize> v;
    for (int k = 0; k < 18; k++) v.push_back({names[k], u64_t(1) << (20 + k)});
    return v;
  }();
  return sizes;
}

const BenchmarkSize* find_benchmark_size(const std::string& name) {
  for (const auto* list : {&decimal_benchmark_sizes(), &binary_benchmark_sizes()})
    for (const BenchmarkSize& row : *list)
      if (name == row.name) return &row;
  return nullptr;
}

BenchmarkSession::BenchmarkSession() {
  if (const char* error = set_constant(3, 0)) fatal_error(error);
  if (algorithm != 0 && runnable->algorithm_count > 0) {
    algorithm = 0;
    refresh();
  }
}

u64_t print_available_memory() {
  u64_t available = Environment::available_physical_memory();
  if (available > 0x77FFFFFFFFFFFFF1ull) available = 0x77FFFFFFFFFFFFF1ull;
  if (available == 0) return ~u64_t(0);
  Console::print("Available Memory:   ");
  Console::println_bytes(available, 'Y');
  Console::set_colour('w');
  return available;
}

namespace {

void size_line_colours(u64_t need, u64_t available, char& digits, char& bytes) {
  const bool fits = need < available;
  digits = fits ? 'G' : 'g';
  bytes = fits ? 'Y' : 'y';
}

}  // namespace

bool BenchmarkSession::select_decimal_size() {
  const auto& sizes = decimal_benchmark_sizes();
  Console::newline();
  const u64_t available = print_available_memory();
  Console::println("Option      Decimal Digits          Approx. Memory Needed");
  Console::newline();
  for (size_t i = 0; i < sizes.size(); i++) {
    set_decimal_digits(sizes[i].digits);
    char dc, bc;
    size_line_colours(memory_needed(), available, dc, bc);
    Console::print_right(3, std::to_string(i + 1), 'w');
    Console::print_right(23, to_string_commas(sizes[i].digits), dc);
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
  if (choice == 0) return false;
  benchmark_size = &sizes[choice - 1];
  return true;
}

void BenchmarkSession::select_binary_size() {
  static const char* const mantissas[10] = {"  1", "  2", "  4", "  8", " 16", " 32", " 64", "128", "256", "512"};
  static const char units[5] = {'?', 'K', 'M', 'G', 'T'};
  const auto& sizes = binary_benchmark_sizes();
  Console::newline();
  const u64_t available = print_available_memory();
  Console::println("Option      Decimal Digits          Approx. Memory Needed");
  Console::newline();
  for (size_t i = 0; i < sizes.size(); i++) {
    const u64_t option = 20 + i;
    set_decimal_digits(sizes[i].digits);
    char dc, bc;
    size_line_colours(memory_needed(), available, dc, bc);
    Console::print_right(3, std::to_string(option), 'w');
    Console::print(std::string("  ") + mantissas[option % 10] + units[option / 10], dc);
    Console::print("   - ", 'w');
    Console::print_right(17, to_string_commas(sizes[i].digits), dc);
    Console::print(std::string(12, ' '));
    Console::println_bytes(memory_needed(), bc);
  }
  Console::set_colour('w');
  Console::newline();
  benchmark_size = &sizes[Console::read_int_range("option: ", 20, 37, 'T') - 20];
}

int BenchmarkSession::start_benchmark() {
  if (const char* error = set_decimal_digits(benchmark_size->digits)) fatal_error(error);
  if (const char* error = set_hex_digits(0)) fatal_error(error);
  if (tasks < 2) set_framework("none");
  run();
  return 0;
}

int BenchmarkSession::benchmark_menu() {
  Console::println("Benchmark Pi:", 'P');
  Console::newline();
  Console::set_colour('w');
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

int on_bench_size(BenchmarkSession& s, Arguments& args) {
  s.benchmark_size = find_benchmark_size(args.pairs[args.cursor].first);
  args.cursor++;
  return 0;
}

int on_bench_PF(BenchmarkSession& s, Arguments& args) {
  const std::string& key = args.take_value();
  if (s.set_framework(key) == nullptr) return 0;
  // Another framework than the one asked for would make another benchmark.
  Console::println("Skipping unrecognized command: " + key);
  CommandLine::refuse();
}

int on_bench_TD(BenchmarkSession& s, Arguments& args) {
  const u64_t at = args.cursor;
  u64_t n = CommandLine::take_count(args, "task decomposition");
  if (n > MAX_TASK_DECOMPOSITION) fatal_error("Invalid task decomposition: " + args.arguments[at]);
  s.set_tasks(n);
  return 0;
}

const CommandLine::OptionTable<BenchmarkSession>& bench_options() {
  static const CommandLine::OptionTable<BenchmarkSession> table = [] {
    CommandLine::OptionTable<BenchmarkSession> t = {{"-PF", on_bench_PF}, {"-TD", on_bench_TD}};
    for (const auto* list : {&decimal_benchmark_sizes(), &binary_benchmark_sizes()})
      for (const BenchmarkSize& row : *list) t.add(row.name, on_bench_size);
    return t;
  }();
  return table;
}

}  // namespace

int BenchmarkSession::parse_bench_options(Arguments& args) {
  args.cursor++;
  if (args.cursor >= args.count()) {
    benchmark_menu();
    return 0;
  }
  while (args.cursor < args.count()) args.dispatch(bench_options(), *this, true);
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
