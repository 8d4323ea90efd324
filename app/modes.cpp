#include "app/modes.h"
#include "app/about.h"
#include "app/advanced_options.h"
#include "app/benchmark.h"
#include "app/custom.h"
#include "app/identity.h"
#include "app/startup.h"
#include "bench/validation/validator.h"
#include "bench/stress/stress_tester.h"
#include "digits/bbp/bbp_extractor.h"
#include "digits/viewer/digit_viewer.h"
#include "multiply/presets.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/system/system_info.h"

namespace tarnex {

using namespace kzp;
using CommandLine::Arguments;

int run_stress_mode(Arguments& args);
int run_validate_mode(Arguments& args);

// The mode words.
int dispatch_mode(Arguments& args) {
  if (args.cursor >= args.count()) {
    main_menu();
    return 0;
  }
  // clang-format off
  const CommandLine::OptionTable<> modes = {
      {"about", run_about_mode},
      {"bench", run_bench_mode},
      {"benchio", run_benchio_mode},
      {"bbp", run_bbp_mode},
      {"custom", run_custom_mode},
      {"digitviewer", run_digitviewer_mode},
      {"stress", run_stress_mode},
      {"validate", run_validate_mode},
  };
  // clang-format on
  args.dispatch(modes, true);
  return 0;
}

int run_about_mode(Arguments&) {
  print_about();
  return 0;
}

// A file that fails validation ends the run with exit code 1, so that a
// script can tell.
int run_validate_mode(Arguments&) {
  const int passed = validate_benchmark();
  if (!passed) set_run_failed();
  return passed ? 0 : 1;
}

// The BBP extractor with its defaults (offset 10^9, 32 digits, Plouffe's
// formula, every processor); words after the mode word are ignored.
static void bbp_menu() {
  BBPDigitExtractor extractor;
  extractor.menu();
}

int run_bbp_mode(Arguments&) {
  bbp_menu();
  return 0;
}

// A refused action (a range that cannot be read, nothing to write) ends the
// run with exit code 1, as a damaged file does.
static void digit_viewer_run() {
  if (!digit_viewer()) set_run_failed();
}

int run_digitviewer_mode(Arguments&) {
  digit_viewer_run();
  return run_exit_code;
}

//  Stress mode

namespace {

// Sizes and counts are read strictly: a value that is not a number of the
// option's form ends the program instead of being read as 0 or 1 byte.
int on_stress_M(StressTester& tester, Arguments& args) {
  tester.memory = CommandLine::take_byte_size(args, "memory size");
  return 0;
}

int on_stress_T(StressTester& tester, Arguments& args) {
  const u64_t at = args.cursor;
  const u64_t n = CommandLine::take_count(args, "thread count");
  if (n > STRESS_MAX_THREADS) fatal_error("Invalid thread count: " + args.arguments[at]);
  tester.set_threads(n);
  return 0;
}

int on_stress_D(StressTester& tester, Arguments& args) {
  tester.seconds = CommandLine::take_count(args, "duration");
  return 0;
}

// A component's code chooses it (or names it unavailable, or missing from
// this program).
int on_stress_component(StressTester& tester, Arguments& args) {
  const std::string& code = args.pairs[args.cursor].first;
  if (stress_option_map().at(code).component == nullptr)
    Console::println("Algorithm " + code + " is not available in this program.");
  else
    tester.choose(code);
  args.cursor++;
  return 0;
}

// The words of the stress option map, each bound to its handler.
const CommandLine::OptionTable<StressTester>& stress_options() {
  static const CommandLine::OptionTable<StressTester> table = [] {
    CommandLine::OptionTable<StressTester> t{};
    for (const auto& [word, target] : stress_option_map()) {
      switch (target.option) {
        case StressOption::Memory: t.add(word, on_stress_M); break;
        case StressOption::Threads: t.add(word, on_stress_T); break;
        case StressOption::Duration: t.add(word, on_stress_D); break;
        case StressOption::Component: t.add(word, on_stress_component); break;
      }
    }
    return t;
  }();
  return table;
}

// A test that found errors or had nothing to run ends the program with exit
// code 1, from the menu as from the command line.
void stress_menu() {
  StressTester tester;
  if (!tester.menu()) set_run_failed();
}

}  // namespace

int run_stress_mode(Arguments& args) {
  StressTester tester;
  tester.disable_all();
  args.cursor++;
  // Components named on the command line are the test, even when none of
  // them can run here: only a command line that names none tests them all.
  bool named = false;
  for (u64_t i = args.cursor; i < args.count(); i++) {
    const auto it = stress_option_map().find(args.pairs[i].first);
    named |= it != stress_option_map().end() && it->second.option == StressOption::Component;
  }
  while (args.cursor < args.count()) args.dispatch(stress_options(), tester, true);
  if (!tester.any_enabled() && !named) tester.enable_all();
  if (!tester.run()) {
    set_run_failed();
    return 1;
  }
  return 0;
}

void print_banner() {
  Console::print("tarnex v", 'g');
  Console::println_padded(32, version_text, "(https://tarnex.example)", ' ');
  Console::println("Copyright (C) The tarnex developers", 't');
  Console::println();
  Console::set_colour('w');
  Console::println("Distribute Freely - Please report any bugs.");
  Console::println();
  Console::println_labelled("Tuning", " " + target_machine, 'G');
  Console::println("\n");
}

//  Main menu

// One action per menu entry; an entry whose feature is not built yet is
// answered as a choice out of range: the prompt simply comes again.
using MenuAction = void (*)();
static void benchmark_menu() {
  BenchmarkSession session;
  session.benchmark_menu();
}

static void custom_menu() {
  CustomComputation custom;
  custom.menu_loop();
}

static void advanced_menu() { advanced_options_menu().run(false); }

static const MenuAction menu_actions[8] = {
    benchmark_menu,    // 0  Benchmark Pi
    stress_menu,       // 1  Component Stress Tester
    io_analysis_menu,  // 2  I/O Performance Analysis
    custom_menu,       // 3  Custom Compute a Constant
    bbp_menu,          // 4  BBP Digit Extractor
    digit_viewer_run,  // 5  Digit Viewer
    advanced_menu,     // 6  Advanced Options
    print_about,       // 7  About
};

void main_menu() {
  print_banner();

  Console::set_colour('T');
  Console::println("  0         Benchmark Pi  (all in ram)");
  Console::println("  1         Component Stress Tester");
  Console::println("  2         Run I/O Performance Analysis");
  Console::println();
  Console::set_colour('Y');
  Console::println("  3         Custom Compute a Constant");
  Console::println("                -   Compute other constants (e, Golden Ratio, etc...)");
  Console::println("                -   Choose your own settings (use disk for large computations)");
  Console::println();
  Console::set_colour('G');
  Console::println("  4         BBP Digit Extractor for Pi");
  Console::println("  5         Digit Viewer");
  Console::println();
  Console::set_colour('t');
  Console::println("  6         Advanced Options");
  Console::println("  7         About");
  Console::set_colour('w');
  Console::println();
  Console::println();
  Console::println("Enter your choice:");

  MenuAction action = nullptr;
  while (action == nullptr) action = menu_actions[Console::read_int_range("option: ", 0, 7, 'T')];
  Console::newline();

  action();
}

}  // namespace tarnex
