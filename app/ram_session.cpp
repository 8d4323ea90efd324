/*
 * Builds the in-memory session's formula and memory plan and drives its settings screens. The
 * constructor picks or shares a parallel framework. refresh then rebuilds the formula for the
 * current constant, algorithm, digits and tasks, and sizes the lookup tables and working memory
 * that memory_needed adds up. menu carries out one option and returns 1 after a run.
 */
#include "app/ram_session.h"
#include "app/identity.h"
#include "app/settings_menus.h"
#include "multiply/registry.h"
#include "platform/console/console.h"
#include "platform/parallel/framework_registry.h"
#include "platform/system/os_info.h"
#include "platform/system/system_info.h"
#include "platform/text.h"
#include "radix/digit_output.h"

namespace tarnex {

using namespace kzp;

namespace {

// Never 0, so a session always has at least one task.
u64_t processor_count() {
  const u64_t n = Environment::active_processor_count();
  return n == 0 ? 1 : n;
}

// Saturating sum of two byte counts.
u64_t add_bytes(u64_t a, u64_t b) { return a > ~u64_t(0) - b ? ~u64_t(0) : a + b; }

}  // namespace

// framework keeps the slot's address, so the slot must outlive the session; a shared slot that is
// still empty is filled here.
RamSession::RamSession(std::unique_ptr<BasicParallelizer>* framework_slot)
    : tasks(processor_count()), allocator(default_allocator) {
  if (framework_slot == nullptr) {
    own_framework = default_parallelizer();
    framework = &own_framework;
  } else {
    framework = framework_slot;
    if (!*framework) *framework = default_parallelizer();
  }
  // The base constructor cannot call this derived refresh, so the formula and memory plan are
  // first built here.
  refresh();
}

RamSession::~RamSession() {
  // Cleared before the formula it points into is freed.
  formula = nullptr;
  formula_b.reset();
}

void RamSession::refresh() {
  // Cleared first: assigning formula_b destroys the old formula, which formula still points to.
  formula = nullptr;
  formula_b = runnable->get_B(algorithm, digits, tasks);
  formula = formula_b.get();
  // Tables for every product up to twice the precision and some room.
  tables = LookupTableSet();
  const u64_t P = formula_b ? formula_b->counts.precision : digits.precision;
  // Room for a product of two P-word numbers plus 200 words; P = 1,000 gives 2,200 words, passed
  // on as bits (140,800 with 64-bit words). The cap of 2^56 - 1 words keeps the bit count within
  // 64 bits.
  const u64_t words = P > (~u64_t(0) >> 8) ? (~u64_t(0) >> 8) : 2 * P + 200;
  if constexpr (sizeof(wtype) == 8)
    RamRegistry64::configure_tables(ram64_registry(), tables, words * 64);
  else
    RamRegistry32::configure_tables(ram32_registry(), tables, words * 32);
  table_memory = tables.get_memory();
  // The digit output runs in the same working block as the compute.
  working_memory = formula_b ? formula_b->memory_bytes : 0;
  // The call raises working_memory to the digit output's need; a non-null answer marks the need as
  // all ones, which memory_needed keeps since add_bytes saturates.
  if (formula_b &&
      decimal_output_memory_B<wtype>(P, digits.decimal, (upL_t)formula_b->tasks, working_memory) != nullptr)
    working_memory = ~u64_t(0);
}

u64_t RamSession::memory_needed() const { return add_bytes(working_memory, table_memory); }

void RamSession::set_tasks(u64_t n) {
  if (n == 0) n = 1;
  if (n == tasks) return;
  tasks = n;
  refresh();
}

const char* RamSession::set_framework(const std::string& key) { return set_parallelizer_by_key(*framework, key); }

//  Settings screen and menu

int RamSession::print_settings() {
  ComputationSession::print_settings();
  Console::println_padded(28, "  7     Computation Mode:", mode_name_ram, 'R');
  Console::print_padded(28, "  8     Multi-Threading:", "", 'w');
  framework_in_use().print_summary(tasks);
  Console::newline();
  Console::newline();
  const u64_t need = memory_needed();
  Console::print_padded_bytes_u(28, "  9     Memory Needed", need, 'Y');
  Console::newline();
  Console::print_padded_bytes(28, "        Disk Needed", 0, 'y');
  Console::print("  +  ", 'w');
  Console::print_bytes(output_bytes(digits, digits_per_file), 'P');
  Console::println(" for output", 'w');
  Console::newline();
  if (!formula_b) {
    print_cannot_start();
    return 0;
  }
  // A need that does not fit the address space leaves the start option out, so the menu then
  // refuses 0.
  if (!Environment::check_address_space(8, need)) return 0;
  Console::println("  0     Start Computation!", 'w');
  Environment::warn_insufficient_memory(8, need);
  return 1;
}

int RamSession::menu() {
  const int startable = print_settings();
  Console::println("\n");
  // Option 0 is readable only when print_settings allowed the start.
  const u64_t choice = Console::read_int_range("option: ", startable ? 0 : 1, 9, 'T');
  Console::newline();
  switch (choice) {
    case 0: run(); return 1;
    case 1: select_constant(); break;
    case 2: algorithm_menu(); break;
    case 3: decimal_digits_menu(); break;
    case 4: hex_digits_menu(); break;
    case 5: output_path_menu(); break;
    case 6: output_format_menu(); break;
    case 7: throw ModeChangeException();
    case 8: parallel_menu(); break;
    default: memory_menu(); break;
  }
  return 0;
}

void RamSession::parallel_menu() {
  // Framework choices land directly in the shared slot; only the task count comes back, and
  // set_tasks refreshes on a change.
  ParallelSettings settings(tasks, framework);
  set_tasks(settings.menu());
}

void RamSession::memory_menu() {
  for (;;) {
    Console::newline();
    Console::println("Memory Settings\n", 'P');
    Console::print("    Large Heap Allocator:  ", 'w');
    Console::println(allocator->name, 'T');
    Console::set_colour('w');
    Console::newline();
    const u64_t working = working_memory;
    Console::println_padded_bytes_u(32, "    Twiddle Factor Tables", table_memory, 'G');
    Console::println_padded_bytes_u(32, "    Working Memory", working, 'G');
    Console::println("  ----------------------------------------", 'w');
    Console::println_padded_bytes_u(32, "    Total Memory", memory_needed(), 'Y');
    Console::newline();
    Console::println("Options:\n", 'w');
    Console::println("   1    Change Memory Allocator", 'T');
    Console::println("   2    Adjust Total Memory (not available in this mode)", 't');
    Console::newline();
    Console::println("   0    Done!", 'T');
    Console::newline();
    Console::set_colour('w');
    // Only 0 and 1 are read, so the listed option 2 cannot be chosen.
    if (Console::read_int_range("option: ", 0, 1, 'T') == 0) {
      Console::newline();
      return;
    }
    Console::println("\n");
    allocator = select_allocator();
  }
}

}  // namespace tarnex
