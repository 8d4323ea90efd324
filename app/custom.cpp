#include "app/custom.h"
#include "app/settings_menus.h"
#include "app/startup.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/framework_registry.h"

namespace tarnex {

using namespace kzp;
using CommandLine::Arguments;

const char* const swap_mode_unavailable = "Swap Mode is not available in this version.";

const std::map<std::string, s32_t>& constant_words() {
  static const std::map<std::string, s32_t> words = {
      {"sqrt", 0},  {"phi", 1},     {"goldenratio", 1}, {"e", 2},       {"pi", 3},    {"arccoth", 4}, {"log", 5},
      {"apery", 6}, {"zeta(3)", 6}, {"lemniscate", 7},  {"catalan", 8}, {"gamma", 9}, {"brent", 10},
  };
  return words;
}

namespace {

// "Error: <message>": the label in white, the message in yellow, an empty line.
void labelled_error(const std::string& message) {
  Console::print_labelled("Error", message, 'Y');
  Console::newline();
  Console::newline();
  Console::set_colour('w');
}

void skipping(const std::string& text) { Console::println("Skipping unrecognized command: " + text); }

// Ends the parsing of a command line that cannot be carried out.
struct CustomRefused {};

}  // namespace

CustomComputation::CustomComputation() {
  framework_slot = default_parallelizer();
  ram = std::make_unique<RamSession>(&framework_slot);
  current = ram.get();
}

void CustomComputation::menu_loop() {
  for (;;) {
    Console::println("\n");
    try {
      if (current->menu() != 0) return;
    } catch (const ModeChangeException&) {
      select_mode();
    }
  }
}

void CustomComputation::select_mode() {
  Console::println("Select a Mode:\n", 'P');
  Console::println("Option      Mode            Memory      Disk Memory\n", 'w');
  Console::print(" 1      Ram Only            ", 'G');
  Console::println_bytes(ram->memory_needed(), 'Y');
  Console::print(" 2      Swap Mode         > ", 'G');
  Console::println("Not available in this version", 'y');
  Console::println("\n", 'w');
  Console::println("    Memory and disk usage estimates are provable upper-bounds for what they");
  Console::println("    are measuring. But they do not include unmeasureable overheads such as");
  Console::println("    run-time libraries, bookkeeping, OS system memory, etc...");
  Console::newline();
  Console::println("", 'w');
  if (Console::read_int_range("option: ", 1, 2, 'T') == 2) {
    Console::newline();
    labelled_error(swap_mode_unavailable);
  }
  current = ram.get();
}

//  Command line

namespace {

RamSession& session_of(CustomComputation& c) { return *c.ram; }

int on_custom_algorithm(CustomComputation& c, Arguments& args) {
  const u64_t n = CommandLine::take_count(args, "algorithm");
  ComputationSession& s = *c.current;
  if (n == (u64_t)s.algorithm) return 0;
  if (n >= (u64_t)s.runnable->algorithm_count) {
    labelled_error("Invalid Algorithm");
    return 1;
  }
  s.set_algorithm((s32_t)n);
  return 0;
}

int on_custom_dec(CustomComputation& c, Arguments& args) {
  const char* error = c.current->set_decimal_digits(CommandLine::take_suffixed_count(args, "digit count"));
  if (error == nullptr) return 0;
  labelled_error(error);
  return 1;
}

int on_custom_hex(CustomComputation& c, Arguments& args) {
  const char* error = c.current->set_hex_digits(CommandLine::take_suffixed_count(args, "digit count"));
  if (error == nullptr) return 0;
  labelled_error(error);
  return 1;
}

int on_custom_o(CustomComputation& c, Arguments& args) {
  args.cursor++;
  if (args.cursor >= args.count()) CommandLine::throw_expected_more_parameters();
  const std::string path = args.arguments[args.cursor++];
  if (check_output_path(path)) {
    c.current->output_path = path;
    return 0;
  }
  labelled_error("Unable to write to path.");
  return 1;
}

int on_custom_C(CustomComputation& c, Arguments& args) {
  // "-1" (all bits set) asks for a single file.
  u64_t n;
  if (args.pairs[args.cursor].second == "-1") {
    args.cursor++;
    n = ~u64_t(0);
  } else {
    n = CommandLine::take_suffixed_count(args, "digits per file");
  }
  const char* error = c.current->set_digits_per_file(n);
  if (error == nullptr) return 0;
  labelled_error(error);
  return 1;
}

int on_custom_mode(CustomComputation& c, Arguments& args) {
  const std::string whole = args.arguments[args.cursor];
  const std::string& value = args.take_value();
  if (value == "ram") {
    c.current = c.ram.get();
    return 0;
  }
  if (value == "swap") {
    // Nothing is computed rather than a swap computation done in memory.
    labelled_error(swap_mode_unavailable);
    set_run_failed();
    throw CustomRefused();
  }
  skipping(whole);
  return 1;
}

int on_custom_PF(CustomComputation& c, Arguments& args) {
  if (session_of(c).set_framework(args.take_value()) == nullptr) return 0;
  labelled_error("Unknown framework.");
  return 1;
}

int on_custom_TD(CustomComputation& c, Arguments& args) {
  const u64_t at = args.cursor;
  const u64_t n = CommandLine::take_count(args, "task decomposition");
  if (n > MAX_TASK_DECOMPOSITION) fatal_error("Invalid task decomposition: " + args.arguments[at]);
  session_of(c).set_tasks(n);
  return 0;
}

// The options of "Swap Mode": their values are read (a malformed one is an
// error like anywhere else), but "Ram Only" has no use for them.
int on_custom_M(CustomComputation& c, Arguments& args) {
  CommandLine::take_byte_size(args, "memory size");
  labelled_error("Option -M is not supported for this mode.");
  return 1;
}

int on_custom_minIO(CustomComputation& c, Arguments& args) {
  CommandLine::take_byte_size(args, "minimum I/O size");
  labelled_error("Option -minIO is not supported for this mode.");
  return 1;
}

int on_custom_swap(CustomComputation& c, Arguments& args) {
  args.take_value();
  labelled_error("Option -swap is not supported for this mode.");
  return 1;
}

const CommandLine::OptionTable<CustomComputation> custom_options = {
    {"-algorithm", on_custom_algorithm},
    {"-dec", on_custom_dec},
    {"-hex", on_custom_hex},
    {"-o", on_custom_o},
    {"-C", on_custom_C},
    {"-mode", on_custom_mode},
    {"-PF", on_custom_PF},
    {"-TD", on_custom_TD},
    {"-M", on_custom_M},
    {"-minIO", on_custom_minIO},
    {"-swap", on_custom_swap},
};

}  // namespace

int CustomComputation::parse_constant_word(Arguments& args) {
  const std::string whole = args.arguments[args.cursor];
  const std::string key = args.pairs[args.cursor].first;
  const u64_t at = args.cursor;
  auto it = constant_words().find(key);
  if (it == constant_words().end()) {
    args.cursor++;
    skipping(whole);
    return 1;
  }
  u64_t parameter = 0;
  if (!args.pairs[at].second.empty())
    parameter = CommandLine::take_count(args, "constant parameter");
  else
    args.cursor++;
  const char* error = current->set_constant(it->second, parameter);
  if (error == nullptr) return 0;
  labelled_error(error);
  return 1;
}

int CustomComputation::run_command_line(Arguments& args) {
  args.cursor++;
  if (args.cursor >= args.count()) {
    menu_loop();
    return 0;
  }
  if (parse_constant_word(args) != 0) return 1;
  while (args.cursor < args.count()) args.dispatch(custom_options, *this, true);
  Console::newline();
  const int startable = current->print_settings();
  Console::newline();
  if (!startable) return 1;
  current->run();
  return 0;
}

int run_custom_mode(Arguments& args) {
  CustomComputation custom;
  int result;
  try {
    result = custom.run_command_line(args);
  } catch (const CustomRefused&) {
    result = 1;
  }
  if (result != 0) set_run_failed();
  return result;
}

}  // namespace tarnex
