#include "app/custom.h"
#include "app/settings_menus.h"
#include "app/startup.h"
#include "app/swap_options.h"
#include "constants/constant_catalogue.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/parallel/framework_registry.h"

namespace tarnex {

using namespace kzp;
using CommandLine::Arguments;

const std::map<std::string, s32_t>& constant_words() {
  static const std::map<std::string, s32_t> words = [] {
    std::map<std::string, s32_t> m;
    for (u32_t i = 0; i < constant_count(); i++)
      for (const char* word : constant_rows()[i].words)
        if (word != nullptr) m.emplace(word, (s32_t)constant_rows()[i].id);
    return m;
  }();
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

// A refused value changes what would be computed or where it would go: the
// command line as written cannot be carried out, and nothing is started.
[[noreturn]] void refused(const std::string& message) {
  labelled_error(message);
  CommandLine::refuse();
}

}  // namespace

CustomComputation::CustomComputation() {
  framework_slot = default_parallelizer();
  ram = std::make_unique<RamSession>(&framework_slot);
  current = ram.get();
}

// The settings both modes share. The destination takes the source's values as
// they stand and clamps what its own constant cannot take.
void copy_session_settings(ComputationSession& destination, const ComputationSession& source) {
  if (&destination == &source) return;
  destination.constant_id = source.constant_id;
  destination.parameter = source.parameter;
  destination.algorithm = source.algorithm;
  destination.digits = source.digits;
  destination.output_path = source.output_path;
  destination.digits_per_file = source.digits_per_file;
  destination.reload_constant();
  destination.clamp_algorithm();
  const u64_t precision = destination.digits.precision;
  destination.clamp_digits();
  if (destination.digits.precision != precision) destination.runnable->prepare(destination.digits.precision);
  destination.check_compression();
  destination.refresh();
}

void CustomComputation::sync_sessions() {
  const bool in_ram = current == ram.get();
  const u64_t tasks = in_ram ? ram->tasks : swap->tasks;
  BasicAllocator* const allocator = in_ram ? ram->allocator : swap->allocator;
  if (!ram) ram = std::make_unique<RamSession>(&framework_slot);
  copy_session_settings(*ram, *current);
  ram->set_tasks(tasks);
  ram->set_allocator(allocator);
  if (!swap) swap = std::make_unique<SwapSession>(&framework_slot, &swap_storage);
  copy_session_settings(*swap, *current);
  swap->set_tasks(tasks);
  swap->set_allocator(allocator);
}

void CustomComputation::use_swap() {
  sync_sessions();
  current = swap.get();
}

void CustomComputation::use_ram() {
  sync_sessions();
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

// The swap figures are those of the least working memory: more memory
// usually means more disk.
void CustomComputation::select_mode() {
  Console::println("Select a Mode:\n", 'P');
  Console::println("Option      Mode            Memory      Disk Memory\n", 'w');
  sync_sessions();
  Console::print(" 1      Ram Only            ", 'G');
  Console::println_bytes(ram->memory_needed(), 'Y');
  Console::print(" 2      Swap Mode         > ", 'G');
  Console::print_bytes(swap->min_total_memory(), 'Y');
  Console::print("    > ", 'G');
  Console::print_bytes(swap->min_disk, 'T');
  Console::println("*", 'w');
  Console::println("\n");
  Console::println("    *Disk usage varies with the amount of memory that is being used.");
  Console::println("    More memory usually means more disk usage. The value shown here is for");
  Console::println("    the lowest possible amount of working memory.");
  Console::newline();
  Console::println("    Memory and disk usage estimates are provable upper-bounds for what they");
  Console::println("    are measuring. But they do not include unmeasureable overheads such as");
  Console::println("    run-time libraries, bookkeeping, OS system memory, etc...");
  Console::newline();
  Console::println("    Disk usage estimates is for the amount of logical data. If redundent");
  Console::println("    RAID is involved, then the disk requirement will scale up accordingly.");
  Console::newline();
  Console::println("", 'w');
  if (Console::read_int_range("option: ", 1, 2, 'T') == 2)
    current = swap.get();
  else
    current = ram.get();
}

//  Command line

namespace {

bool in_swap(const CustomComputation& c) { return c.swap && c.current == c.swap.get(); }

int on_custom_algorithm(CustomComputation& c, Arguments& args) {
  const u64_t n = CommandLine::take_count(args, "algorithm");
  ComputationSession& s = *c.current;
  if (n == (u64_t)s.algorithm) return 0;
  if (n >= (u64_t)s.runnable->algorithm_count) refused("Invalid Algorithm");
  s.set_algorithm((s32_t)n);
  return 0;
}

int on_custom_dec(CustomComputation& c, Arguments& args) {
  if (const char* error = c.current->set_decimal_digits(CommandLine::take_suffixed_count(args, "digit count")))
    refused(error);
  return 0;
}

int on_custom_hex(CustomComputation& c, Arguments& args) {
  if (const char* error = c.current->set_hex_digits(CommandLine::take_suffixed_count(args, "digit count")))
    refused(error);
  return 0;
}

// The folder is taken by the rule of the settings menu: writable, or new
// under a writable parent, and then made when the run starts; anything else
// is refused (the digits never go elsewhere).
int on_custom_o(CustomComputation& c, Arguments& args) {
  args.cursor++;
  if (args.cursor >= args.count()) CommandLine::throw_expected_more_parameters();
  const std::string path = args.arguments[args.cursor++];
  // An empty path is no folder at all (not the working folder): it is shown
  // as typed.
  if (path.empty() || c.current->set_output_path(path) != nullptr) {
    report_unwritable_path(path.empty() ? std::string("\"\"") : path);
    CommandLine::refuse();
  }
  return 0;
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
  if (const char* error = c.current->set_digits_per_file(n)) refused(error);
  return 0;
}

int on_custom_mode(CustomComputation& c, Arguments& args) {
  const std::string whole = args.arguments[args.cursor];
  const std::string& value = args.take_value();
  if (value == "ram") {
    c.use_ram();
    return 0;
  }
  if (value == "swap") {
    c.use_swap();
    return 0;
  }
  refused("Unrecognized mode: " + whole);
}

int on_custom_PF(CustomComputation& c, Arguments& args) {
  const std::string key = args.take_value();
  const char* error = in_swap(c) ? c.swap->set_framework(key) : c.ram->set_framework(key);
  if (error != nullptr) refused("Unknown framework.");
  return 0;
}

int on_custom_TD(CustomComputation& c, Arguments& args) {
  const u64_t at = args.cursor;
  const u64_t n = CommandLine::take_count(args, "task decomposition");
  if (n > MAX_TASK_DECOMPOSITION) fatal_error("Invalid task decomposition: " + args.arguments[at]);
  if (in_swap(c))
    c.swap->set_tasks(n);
  else
    c.ram->set_tasks(n);
  return 0;
}

// The options of "Swap Mode": their values are read (a malformed one is an
// error like anywhere else), but "Ram Only" has no use for them.
int on_custom_M(CustomComputation& c, Arguments& args) {
  const u64_t bytes = CommandLine::take_byte_size(args, "memory size");
  if (!in_swap(c)) {
    labelled_error("Option -M is not supported for this mode.");
    return 1;
  }
  c.swap->set_memory_limit(bytes);
  return 0;
}

int on_custom_minIO(CustomComputation& c, Arguments& args) {
  const u64_t bytes = CommandLine::take_byte_size(args, "minimum I/O size");
  if (!in_swap(c)) {
    labelled_error("Option -minIO is not supported for this mode.");
    return 1;
  }
  if (const std::string refusal = c.swap->set_min_io(bytes); !refusal.empty()) fatal_error(refusal);
  return 0;
}

// Always the last option: every later argument is one of its paths.
int on_custom_swap(CustomComputation& c, Arguments& args) {
  if (!in_swap(c)) {
    args.take_value();
    labelled_error("Option -swap is not supported for this mode.");
    return 1;
  }
  if (const std::string error = parse_swap_config(c.swap_storage.config, args, is_custom_option); !error.empty())
    refused(error);
  c.swap->set_min_io(c.swap->min_io);
  return 0;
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

bool is_custom_option(const std::string& key) { return custom_options.find(key) != nullptr; }

void CustomComputation::parse_constant_word(Arguments& args) {
  const std::string whole = args.arguments[args.cursor];
  const std::string key = args.pairs[args.cursor].first;
  const u64_t at = args.cursor;
  auto it = constant_words().find(key);
  if (it == constant_words().end()) {
    args.cursor++;
    refused("Unrecognized constant: " + whole);
  }
  u64_t parameter = 0;
  if (!args.pairs[at].second.empty())
    parameter = CommandLine::take_count(args, "constant parameter");
  else
    args.cursor++;
  if (const char* error = current->set_constant(it->second, parameter)) refused(error);
}

int CustomComputation::run_command_line(Arguments& args) {
  args.cursor++;
  if (args.cursor >= args.count()) {
    menu_loop();
    return 0;
  }
  parse_constant_word(args);
  while (args.cursor < args.count()) args.dispatch(custom_options, *this, true);
  // Checks that need every option: a parameter too small for the digits asked.
  if (const std::string problem = current->parameter_problem(); !problem.empty()) refused(problem);
  // The working folder takes the validation file (and a swap run's
  // checkpoint) wherever the digits go.
  require_writable_folder("");
  Console::newline();
  const int startable = current->print_settings();
  Console::newline();
  if (!startable) return 1;
  current->run();
  return 0;
}

namespace {

// The settings a command line asks for, without a formula or a memory plan.
struct RequestedComputation : ComputationSession {
  void run() override {}
  void refresh() override {}
  int menu() override { return 1; }
};

// The settings of a custom command line (the cursor at "custom") as its
// options would set them, read without any effect; false for a line that
// would not run a swap computation: another mode, the menus, a value that
// does not read or is refused.
bool read_swap_computation(Arguments args, RequestedComputation& r) {
  if (args.cursor >= args.count() || args.arguments[args.cursor] != "custom") return false;
  args.cursor++;
  if (args.cursor >= args.count()) return false;
  const auto word = constant_words().find(args.pairs[args.cursor].first);
  if (word == constant_words().end()) return false;
  u64_t parameter = 0;
  if (!args.pairs[args.cursor].second.empty() && !CommandLine::read_count(args.pairs[args.cursor].second, parameter))
    return false;
  if (r.set_constant(word->second, parameter) != nullptr) return false;
  bool swap = false;
  for (args.cursor++; args.cursor < args.count(); args.cursor++) {
    const auto& [key, value] = args.pairs[args.cursor];
    u64_t n = 0;
    const char* error = nullptr;
    if (key == "-algorithm") {
      if (!CommandLine::read_count(value, n) || n >= (u64_t)r.runnable->algorithm_count) return false;
      error = r.set_algorithm((s32_t)n);
    } else if (key == "-dec" || key == "-hex" || key == "-C") {
      if (key == "-C" && value == "-1") {
        n = ~u64_t(0);
      } else if (!CommandLine::read_suffixed_count(value, n)) {
        return false;
      }
      error = key == "-dec" ? r.set_decimal_digits(n) : key == "-hex" ? r.set_hex_digits(n) : r.set_digits_per_file(n);
    } else if (key == "-o") {
      if (++args.cursor >= args.count() || args.arguments[args.cursor].empty()) return false;
      r.output_path = args.arguments[args.cursor];
    } else if (key == "-mode") {
      if (value != "ram" && value != "swap") return false;
      swap = value == "swap";
    } else if (key == "-swap") {
      // The rest are its paths.
      if (!swap) return false;
      break;
    } else if (!is_custom_option(key)) {
      return false;
    }
    if (error != nullptr) return false;
  }
  return swap && r.parameter_problem().empty();
}

}  // namespace

bool asks_for_computation(const Arguments& args, const ComputationSession& s) {
  RequestedComputation r;
  if (!read_swap_computation(args, r)) return false;
  return r.constant_id == s.constant_id && r.parameter == s.parameter && r.algorithm == s.algorithm &&
         r.digits.decimal == s.digits.decimal && r.digits.hex == s.digits.hex && r.output_path == s.output_path &&
         r.digits_per_file == s.digits_per_file;
}

int run_custom_mode(Arguments& args) {
  CustomComputation custom;
  const int result = custom.run_command_line(args);
  if (result != 0) set_run_failed();
  return result;
}

}  // namespace tarnex
