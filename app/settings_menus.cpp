/*
 * Runs the console prompts behind the settings screens. The digit and path options read a value
 * and hand it to the matching setter, asking again while it refuses; the algorithm option asks
 * once. select_constant and output_format_menu set the fields themselves. ParallelSettings holds a
 * task count and the address of the framework slot: its menu edits the framework in place and
 * returns the task count for the caller to apply.
 */
#include "app/settings_menus.h"
#include "app/session.h"
#include "platform/console/checked_input.h"
#include "platform/console/console.h"
#include "platform/parallel/framework_registry.h"
#include "platform/system/os_info.h"
#include "platform/text.h"
#include "storage/swap_file.h"

namespace tarnex {

using namespace kzp;

namespace {

// The same minimum session.cpp applies to compression.
constexpr u64_t COMPRESSION_MINIMUM = 1000000;

void print_error_line(const char* message) {
  Console::print("Error: ", 'Y');
  Console::println(message, 'Y');
  Console::set_colour('w');
}

// At least 1 even when the count read is 0.
u64_t processor_count() {
  const u64_t n = Environment::active_processor_count();
  return n == 0 ? 1 : n;
}

}  // namespace

//  Prompts

u64_t prompt_memory_cap() {
  Console::println("Please Select a Memory Cap:\n");
  Console::println("Enter a memory limit: (e.g. 768MB, 2.5GB, etc...)");
  const u64_t bytes = Console::read_size_checked("Bytes: ", memory_size_refusal, 'T');
  // Larger entries are cut down to Environment::MEMORY_CAP rather than refused.
  return bytes > Environment::MEMORY_CAP ? Environment::MEMORY_CAP : bytes;
}

u64_t prompt_min_io(u64_t current) {
  Console::println("\nAdvanced Swap I/O Blocksize:", 'P');
  Console::println("This setting controls the minimum sequential access block when", 'w');
  Console::println("performing non-sequential access to disk.");
  Console::newline();
  Console::println("  This setting is used to determine when the program should trade disk seeks", 'Y');
  Console::println("for more I/Os. This setting only matters on extremely large computations");
  Console::println("where disk access becomes extremely non-sequential.");
  Console::newline();
  Console::println("  Roughly speaking, this value should be equal the # of bytes that can be", 'w');
  Console::println("read sequentially in the same amount of time it takes to perform a seek.");
  Console::newline();
  Console::println("  - For most hard drives (2014 hardware) it would be around 256k - 1MB.");
  Console::println("  - Solid state drives can use a smaller value. But they are not recommended");
  Console::println("    due to the sheer quantity of writes that they will be subject to.");
  Console::newline();
  Console::print("Current Size: ", 'w');
  Console::println_bytes(current, 'Y');
  Console::set_colour('w');
  Console::newline();
  Console::println("Enter a minimum sequential access size: (e.g. 256KB, 2MB, etc...)");
  return Console::read_size_checked("Bytes: ", normalise_swap_min_io, 'T');
}

u64_t prompt_digits(const std::string& label, u64_t min, u64_t max) {
  Console::println("Enter the number of digits: (e.g. \"1000000\", \"25m\", \"10b\")", 'G');
  Console::println("Suffixes:", 'w');
  Console::println("    m = 1,000,000         ( 10^6 )");
  Console::println("    b = 1,000,000,000     ( 10^9 )");
  Console::println("    t = 1,000,000,000,000 ( 10^12 )");
  Console::println("    K = 1,024             ( 2^10 )");
  Console::println("    M = 1,048,576         ( 2^20 )");
  Console::println("    G = 1,073,741,824     ( 2^30 )");
  Console::println("    T = 1,099,511,627,776 ( 2^40 )");
  Console::newline();
  // The read enforces the range; the digit menus pass the full range and leave the limits to the
  // setters.
  return Console::read_count_range(label, min, max, 'T');
}

BasicAllocator* select_allocator() {
  Console::println("Select a Large Heap Memory Allocator:", 'P');
  Console::set_colour('w');
  // The count follows the allocators array, so every entry is listed and selectable.
  const upL_t count = sizeof(allocators) / sizeof(allocators[0]);
  for (upL_t i = 0; i < count; i++) {
    Console::print_right(4, std::to_string(i), 'w');
    Console::print("    ");
    allocators[i]->print_name(8);
  }
  Console::set_colour('w');
  return allocators[Console::read_int_range("option: ", 0, count - 1, 'T')];
}

//  The session's options 1 to 6

void ComputationSession::select_constant() {
  u32_t id = (u32_t)constant_id;
  u64_t p = parameter;
  // select_runnable may change id and p through the references; the chosen values are stored back
  // only after it returns.
  runnable = select_runnable(id, p, digits.precision);
  constant_id = (s32_t)id;
  parameter = p;
  // The old formula is dropped and the algorithm index fitted to the new constant before refresh
  // rebuilds with it.
  formula = nullptr;
  clamp_algorithm();
  refresh_names();
  refresh();
}

void ComputationSession::algorithm_menu() {
  const s32_t count = runnable->algorithm_count;
  for (s32_t i = 0; i < count; i++) {
    Console::print_right(4, std::to_string(i), 'w');
    Console::print("    ");
    // Each name is asked for at the current precision.
    Console::println(runnable->get_algorithm(i, digits.precision), 'T');
  }
  Console::set_colour('w');
  Console::newline();
  // The read range already keeps the index valid; any message from set_algorithm is still shown,
  // and the menu returns without asking again.
  const char* error = set_algorithm((s32_t)Console::read_int_range("Algorithm: ", 0, (u64_t)(count - 1), 'T'));
  if (error != nullptr) print_error_line(error);
}

void ComputationSession::decimal_digits_menu() {
  Console::println("Select the # of decimal digits to compute:");
  for (;;) {
    Console::newline();
    // Any count is read; set_decimal_digits applies the range, and a refused count prints its
    // message and prompts again.
    const char* error = set_decimal_digits(prompt_digits("Digits: ", 0, ~u64_t(0)));
    Console::newline();
    if (error == nullptr) return;
    print_error_line(error);
  }
}

void ComputationSession::hex_digits_menu() {
  Console::println("Select the # of hexadecimal digits to compute: (0 to disable)");
  for (;;) {
    Console::newline();
    // 0 is accepted here and disables hex output.
    const char* error = set_hex_digits(prompt_digits("Digits: ", 0, ~u64_t(0)));
    Console::newline();
    if (error == nullptr) return;
    print_error_line(error);
  }
}

void ComputationSession::output_path_menu() {
  Console::println("Enter the path to write the digits to. (e.g. \"C:\" or \"C:/temp\" )");
  for (;;) {
    Console::newline();
    const std::string path = Console::prompt_line("Path", 'T');
    const char* error = set_output_path(path);
    if (error == nullptr) return;
    // The refused path is shown under the message before the next prompt.
    Console::println_labelled("Error", error, 'Y');
    Console::println(path, 'w');
  }
}

void ComputationSession::output_format_menu() {
  // The same test as check_compression: too small a computation falls back to text output, with a
  // pause so the message is seen.
  if (digits.decimal < COMPRESSION_MINIMUM || (digits.hex != 0 && digits.hex < COMPRESSION_MINIMUM)) {
    digits_per_file = 0;
    Console::println("Computation is too small for compression.\n");
    Console::pause(' ');
    Console::newline();
    return;
  }
  // The most digits per file that still makes more than one file.
  const u64_t largest = (digits.hex != 0 ? digits.hex : digits.decimal) - 1;
  Console::println("Select an Output Format:\n");
  Console::set_colour('G');
  Console::println("  0     Write to a text file. Do not compress.");
  Console::println("  1     Compress digits into a single .kqd file.");
  // With exactly 1,000,000 digits no count of digits per file is allowed.
  const bool several = largest >= COMPRESSION_MINIMUM;
  if (several) {
    Console::println("  2     Compress digits into multiple .kqd files with a user-specified");
    Console::println("        number of digits per file.\n");
  } else {
    Console::newline();
  }
  Console::set_colour('w');
  const u64_t choice = Console::read_int_range("option: ", 0, several ? 2 : 1, 'T');
  if (choice == 0) {
    digits_per_file = 0;
  } else if (choice == 1) {
    digits_per_file = ~u64_t(0);
  } else {
    Console::println("\n");
    // Set directly, without set_digits_per_file; the prompt's bounds already keep the value at or
    // above the minimum.
    digits_per_file = prompt_digits("Digits per file: ", COMPRESSION_MINIMUM, largest);
    Console::newline();
  }
}

//  Parallel settings

ParallelSettings::ParallelSettings(u64_t t, std::unique_ptr<BasicParallelizer>* slot)
    : processors(processor_count()), tasks(t == 0 ? processor_count() : t), framework_slot(slot) {}

int ParallelSettings::print() {
  Console::println("Parallelization Mode:\n", 'P');
  Console::println("The purpose of this feature is to test the performance of various parallel", 'w');
  Console::println("computing frameworks.");
  Console::newline();
  Console::println("If you don't know what you're doing, you probably don't want to mess with");
  Console::println("these settings. The default settings are auto-tuned for your system which");
  Console::print("has ");
  Console::print_u(processors, 'G');
  Console::println(" logical cores.", 'w');
  Console::println("\n");
  Console::println("Current Settings: (select option # to change setting)\n");
  Console::print("   1    Restore defaults for ", 'w');
  Console::print_u(processors, 'G');
  Console::println(" logical cores.", 'w');
  Console::newline();
  Console::println_padded(32, "   2    Task Decomposition:", to_string_commas(tasks), 'Y');
  Console::println_padded(20, "   3    Framework:", (*framework_slot)->name(), 'T');
  Console::newline();
  // The framework lists its own options and reports the highest number, which bounds the option
  // read.
  const int highest = (*framework_slot)->settings_menu();
  Console::println("   0    Done!", 'w');
  return highest;
}

u64_t ParallelSettings::menu() {
  for (;;) {
    Console::println("\n\n");
    const int highest = print();
    Console::newline();
    // Options above 3 up to that highest number go to the current framework's handle_option.
    const u64_t choice = Console::read_int_range("option: ", 0, (u64_t)highest, 'T');
    // Framework changes have already gone into the slot; only the task count leaves here.
    if (choice == 0) return tasks;
    if (choice == 1) {
      *framework_slot = default_parallelizer();
      // The defaults are a fresh default framework and one task per logical core.
      tasks = processors;
    } else if (choice == 2) {
      task_decomposition_menu();
    } else if (choice == 3) {
      Console::println("\n");
      *framework_slot = select_parallelizer();
    } else {
      (*framework_slot)->handle_option((int)choice);
    }
  }
}

void ParallelSettings::task_decomposition_menu() {
  Console::println("\n\nTarget Task Decomposition", 'G');
  Console::newline();
  Console::println("In order to parallelize a task, it must be decomposed to smaller tasks.", 'w');
  Console::println("However, decomposing tasks incurs CPU and memory overhead.");
  Console::newline();
  Console::println("  - With fewer tasks, you have less overhead, but you may not achieve high");
  Console::println("    utilization of the processor cores.");
  Console::newline();
  Console::println("  - With more tasks, you have more overhead, but better CPU utilization.");
  Console::newline();
  Console::println("At minimum value, this should be at least the # of logical cores. But it may");
  Console::println("be optimal to go even higher. This is known as \"over-decomposition\".");
  Console::newline();
  for (;;) {
    // Any number is read; only 1 to MAX_TASK_DECOMPOSITION is kept, and others print the bounds
    // and ask again.
    const u64_t n = Console::read_int_range("Task Decomposition: ", 0, ~u64_t(0), 'T');
    if (n >= 1 && n <= MAX_TASK_DECOMPOSITION) {
      tasks = n;
      return;
    }
    Console::print("\nPlease choose a number between 1 and ", 'Y');
    Console::print_commas(MAX_TASK_DECOMPOSITION, 'Y');
    Console::println(".", 'Y');
    Console::set_colour('w');
  }
}

}  // namespace tarnex
