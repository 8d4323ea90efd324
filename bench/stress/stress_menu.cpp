// The "Component Stress Tester" screen.
#include <string>
#include "bench/stress/stress_tester.h"
#include "platform/console/checked_input.h"
#include "platform/console/console.h"
#include "platform/system/os_info.h"

namespace tarnex {

using namespace kzp;

namespace {

constexpr u64_t MEMORY_CAP = Environment::MEMORY_CAP;

// Pads with spaces up to width: left("ab", 4) is "ab  ". Text already at or past width comes back
// unchanged, so a long name pushes the later columns right.
std::string left(const std::string& text, upL_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The right-aligned number in 4 columns plus two spaces lines up with the "   1  " style labels
// printed for the settings.
void option_number(u64_t n) {
  Console::print_right(4, std::to_string(n), 'w');
  Console::print("  ");
}

// A memory size as "-M" takes it (asked again when refused), lowered to the
// program's cap.
u64_t prompt_memory_cap() {
  Console::println("Please Select a Memory Cap:");
  Console::println("Enter a memory limit: (e.g. 768MB, 2.5GB, etc...)");
  u64_t bytes = Console::read_size_checked("Bytes: ", memory_size_refusal, 'T');
  // Any size above Environment::MEMORY_CAP is quietly lowered to the cap.
  return bytes > MEMORY_CAP ? MEMORY_CAP : bytes;
}

}  // namespace

// Redraws the screen after each choice and leaves only through option 0, returning whatever run()
// returns.
bool StressTester::menu() {
  const u64_t n = components->size();
  for (;;) {
    Console::println("\nComponent Stress Tester\n", 'P');
    Console::print("   1  ", 'w');
    Console::println_padded_bytes16_u("Memory:", memory, 'Y');
    Console::print("   2  ", 'w');
    Console::print_padded_commas16_u("Threads:", threads, 'T');
    Console::newline();
    Console::print("   3  ", 'w');
    Console::print_padded_commas16_u("Time per Test:", seconds, 'G');
    Console::println(" seconds", 'G');
    Console::print("   4  ", 'w');
    Console::print_padded16("Stop on Error:", stop_on_error ? "Enabled" : "Disabled", stop_on_error ? 'G' : 'R');
    Console::newline();

    Console::newline();
    Console::set_colour('w');
    Console::println("   #  " + left("Algorithm to Test", 32) + left("Primary Components", 28) + "Enable Test?");
    for (u64_t i = 0; i < n; i++) {
      const StressComponent& row = (*components)[i];
      // A row without a multiplier is drawn dimmed; its flag can still be toggled, but any_enabled
      // and the test loop pass over it.
      const bool available = row.multiplier != nullptr;
      // Component rows are numbered from 5: with 3 rows they take 5..7, the quick sets 8 and 9,
      // Enable All 10, Disable All 11.
      option_number(i + 5);
      Console::print(row.code, available ? 'T' : 't');
      Console::print(" : ", 'w');
      Console::print(left(row.display_name, 26), available ? 'T' : 't');
      Console::print(left(row.components, 28), available ? 'Y' : 'y');
      if (!available)
        Console::print("Unavailable", 'r');
      else if (enabled[i])
        Console::print("Enabled", 'G');
      else
        Console::print("Disabled", 'R');
      Console::newline();
    }

    Console::newline();
    option_number(n + 5);
    Console::print("Quick Set: ", 'g');
    Console::println("CPU-intensive tests only", 'Y');
    option_number(n + 6);
    Console::print("Quick Set: ", 'g');
    Console::println("Memory-intensive tests only", 'Y');
    Console::newline();
    option_number(n + 7);
    Console::println("Enable All", 'Y');
    option_number(n + 8);
    Console::println("Disable All", 'Y');
    Console::set_colour('w');
    Console::newline();

    const bool startable = any_enabled();
    if (startable)
      Console::println("   0  Start Stress-Testing!\n", 'G');
    else
      Console::println("      You must select at least one test.\n", 'R');

    Console::set_colour('w');
    // The range starts at 0 only while some available test is enabled, so Start cannot be picked
    // otherwise.
    const u64_t choice = Console::read_int_range("option: ", startable ? 0 : 1, n + 8, 'T');
    Console::newline();

    if (choice == 0) return run();
    if (choice == 1) {
      memory = prompt_memory_cap();
    } else if (choice == 2) {
      threads = Console::read_int_range("Threads = ", 1, STRESS_MAX_THREADS, 'T');
    } else if (choice == 3) {
      // Any positive number of seconds up to the largest u64 is accepted.
      seconds = Console::read_int_range("Time (seconds) = ", 1, ~u64_t(0), 'T');
    } else if (choice == 4) {
      stop_on_error = !stop_on_error;
    } else if (choice < n + 5) {
      enabled[choice - 5] = !enabled[choice - 5];
    } else if (choice == n + 5 || choice == n + 6) {
      const u64_t bit = choice == n + 5 ? STRESS_CPU : STRESS_MEMORY;
      // A quick set replaces every flag: rows whose category has the bit are enabled and all
      // others disabled.
      for (u64_t i = 0; i < n; i++) enabled[i] = ((*components)[i].category & bit) != 0;
    } else if (choice == n + 7) {
      enable_all();
    } else {
      disable_all();
    }
  }
}

}  // namespace tarnex
