// The swap session: memory plan, settings screen and menus, and the texts it
// keeps in the checkpoint (settings, run state, event log).
#include "app/swap_session.h"

#include <algorithm>

#include "app/identity.h"
#include "app/ram_session.h"
#include "app/settings_menus.h"
#include "multiply/registry.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/parallel/framework_registry.h"
#include "platform/system/os_info.h"
#include "platform/system/privileges.h"
#include "platform/serialization_int.h"
#include "platform/system/system_info.h"
#include "platform/text.h"
#include "radix/digit_output_swap.h"

namespace tarnex {

using namespace kzp;

namespace {

// Maps a reported count of 0 to 1, so a new session never starts with zero tasks.
u64_t processor_count() {
  const u64_t n = Environment::active_processor_count();
  return n == 0 ? 1 : n;
}

// Saturating add: when a + b would pass the top of u64_t, the answer is ~0 instead of a wrapped
// sum. For example, (~0 - 5) + 10 gives ~0.
u64_t add_bytes(u64_t a, u64_t b) { return a > ~u64_t(0) - b ? ~u64_t(0) : a + b; }

u64_t default_memory_limit() {
  // The available memory is first capped at MEMORY_CAP, then 15/16 of it is kept. Dividing before
  // multiplying cannot overflow. For example, 16 GiB gives 15 GiB.
  const u64_t available = std::min(Environment::available_physical_memory(), Environment::MEMORY_CAP);
  return available / 16 * 15;
}

// Refuses a resume when a stored value is outside what it may be.
void require(bool ok, const std::string& what) {
  if (!ok) refuse_checkpoint(what);
}

}  // namespace

// Used only by restore, which sets framework and swap before anything reads them. Until then,
// memory_limit is 0 and tasks is 1.
SwapSession::SwapSession() : allocator(default_allocator) {}

SwapSession::SwapSession(std::unique_ptr<BasicParallelizer>* framework_slot, RaidFileDescriptor* swap_storage)
    : memory_limit(default_memory_limit()), tasks(processor_count()), allocator(default_allocator) {
  if (framework_slot == nullptr) {
    own_framework = default_parallelizer();
    framework = &own_framework;
  } else {
    framework = framework_slot;
    // A shared slot that is still empty is filled here, so the caller's slot holds the default
    // framework too.
    if (!*framework) *framework = default_parallelizer();
  }
  if (swap_storage == nullptr) {
    own_swap = std::make_unique<RaidFileDescriptor>();
    swap = own_swap.get();
  } else {
    swap = swap_storage;
  }
  // refresh reads swap->config through fit_io_buffers, so the swap pointer must be set before this
  // call.
  refresh();
}

// The session is destroyed in a set order. formula points at the object formula_s owns, so it is
// cleared before that object is freed. The owned swap storage and framework go last.
SwapSession::~SwapSession() {
  // A resumed run that ended by an exception: the loaded checkpoint outlives
  // this session, but the numbers it loaded live in this session's storage.
  if (checkpoint != nullptr) checkpoint->keep_objects();
  formula = nullptr;
  formula_s.reset();
  own_swap.reset();
  own_framework.reset();
}

//  Memory plan

void SwapSession::setup_memory() {
  // Assigning formula_s frees the previous formula object, so the pointer into it is dropped
  // first.
  formula = nullptr;
  // A working memory of 0 asks for the smallest plan. Its memory_bytes becomes min_memory, the
  // floor used by split_memory.
  formula_s = runnable->get_S(algorithm, digits, tasks, 0, min_io);
  formula = formula_s.get();
  min_memory = formula_s ? formula_s->memory_bytes : 0;
  min_disk = formula_s ? formula_s->disk_bytes : 0;
  tables = LookupTableSet();
  const u64_t P = formula_s ? swap_precision(formula_s->counts.precision) : swap_precision(digits.precision);
  // words is 2P + 200, capped at (~0 >> 8) so that words * 64 cannot wrap. For example, P =
  // 1,000,000 gives 2,000,200 words, and 128,012,800 is passed on.
  const u64_t words = P > (~u64_t(0) >> 8) ? (~u64_t(0) >> 8) : 2 * P + 200;
  // The RAM and swap registries configure the same table set. The set is rebuilt from empty just
  // above, so its memory counts only these two registries.
  RamRegistry64::configure_tables(ram64_registry(), tables, words * 64);
  SwapRegistry::configure_tables(swap64_registry(), tables, words * 64);
  table_memory = tables.get_memory();
  // split_memory needs table_memory and min_memory, so it runs only after both are known.
  split_memory();
}

// The I/O buffers only batch the transfers of swap files: beyond a sixteenth
// of the memory limit they would take from the working memory, which every
// product runs in, far more than they give back. A small limit gets smaller
// buffers (one block per path at the least); with no paths yet, the default
// path the run sets up is planned for.
u64_t SwapSession::fit_io_buffers() {
  L2_Descriptor& c = swap->config;
  u64_t paths = 0;
  for (const L1_Descriptor& g : c.groups) paths += g.paths.size();
  // For example, a 16 GiB limit over 4 paths caps each path at 256 MiB.
  const u64_t cap = memory_limit / 16 / std::max<u64_t>(paths, 1);
  // With no paths, the storage is left untouched; only the planned total is answered.
  if (paths == 0) return std::min(c.buffer_total, cap);
  const u64_t configured = c.buffer_per_path;
  c.set_buffer_size(std::min(configured, cap));
  // set_buffer_size may shrink the buffers to the cap, but buffer_per_path is put back to the
  // configured value. A later, larger limit can then grow the buffers back to it.
  c.buffer_per_path = configured;
  return swap->get_buffer_size();
}

void SwapSession::split_memory() {
  buffer_memory = fit_io_buffers();
  fixed_memory = buffer_memory + table_memory;
  // The result is floored at 0 when the fixed part alone reaches the limit. For example, a 16 GiB
  // limit with 1 GiB fixed leaves 15 GiB.
  working_memory = memory_limit > fixed_memory ? memory_limit - fixed_memory : 0;
  // Never more than the whole computation would take in memory.
  std::unique_ptr<ConstantFormula_B> ram = runnable->get_B(algorithm, digits, tasks);
  if (ram) {
    u64_t need = ram->memory_bytes;
    const u64_t words = swap_precision(digits.precision) + 4;
    // The digit output conversion may need more than the RAM product itself, so the larger of the
    // two is the useful upper bound.
    need = std::max(need, swap_output_memory(words, digits.decimal, digits.hex, (upL_t)tasks));
    working_memory = std::min(working_memory, need);
  }
  // The minimum wins over the limit. A limit that is too small still leaves a startable plan, and
  // total_memory then exceeds memory_limit.
  working_memory = std::max(working_memory, min_memory);
}

void SwapSession::estimate_memory() {
  formula = nullptr;
  // The same request as in setup_memory, now budgeted by the working memory. disk_needed and the
  // start check read this estimate.
  formula_s = runnable->get_S(algorithm, digits, tasks, working_memory, min_io);
  formula = formula_s.get();
}

void SwapSession::refresh() {
  setup_memory();
  estimate_memory();
  // The plan with more memory must not need more than it was given, unless it already sits at the
  // minimum. Otherwise the formula's memory sizes do not grow with the budget.
  if (formula_s && working_memory < formula_s->memory_bytes && formula_s->memory_bytes > min_memory)
    fatal_error("Inconsistency: iPsize() is not an increasing function.");
}

u64_t SwapSession::total_memory() const { return add_bytes(fixed_memory, working_memory); }
u64_t SwapSession::min_total_memory() const { return add_bytes(min_memory, fixed_memory); }

void SwapSession::set_tasks(u64_t n) {
  // Zero is taken as one task. An unchanged count skips the costly refresh.
  if (n == 0) n = 1;
  if (n == tasks) return;
  tasks = n;
  refresh();
}

const char* SwapSession::set_framework(const std::string& key) { return set_parallelizer_by_key(*framework, key); }

std::string SwapSession::set_min_io(u64_t n) {
  // normalise_swap_min_io may adjust n in place. On a refusal, nothing here changes.
  std::string refusal = normalise_swap_min_io(n);
  if (!refusal.empty()) return refusal;
  min_io = n;
  swap->set_min_io(min_io);
  // The formula, its minimum and the buffers depend on min_io, so the whole plan is rebuilt.
  refresh();
  return refusal;
}

void SwapSession::set_memory_limit(u64_t n) {
  memory_limit = n;
  // Only the split and the estimate depend on the limit; the tables and the minimum plan stay as
  // they were.
  split_memory();
  estimate_memory();
}

//  Settings screen and menus

int SwapSession::print_settings() {
  ComputationSession::print_settings();
  Console::println_padded(28, "  7     Computation Mode:", mode_name_swap, 'R');
  Console::print_padded(28, "  8     Multi-Threading:", "", 'w');
  framework_in_use().print_summary(tasks);
  Console::newline();
  Console::newline();
  Console::print_padded(28, "  9     Swap Configuration: ", "", 'w');
  if (swap->is_valid()) {
    swap->config.print_layout();
  } else {
    Console::println("Not Set - Use default path.", 'g');
  }
  Console::set_colour('w');
  Console::print_padded_bytes_u(28, " 10     Min I/O Size:", min_io, 'G');
  Console::print("  per smallest unit. ( ", 'w');
  Console::print_bytes(swap->min_io_logical, 'P');
  Console::println(" global )", 'w');
  const u64_t need = total_memory();
  Console::print_padded_bytes_u(28, " 11     Memory Needed", need, 'Y');
  Console::print("  ( Minimum = ", 'w');
  Console::print_bytes(min_total_memory(), 'Y');
  Console::println(" )", 'w');
  Console::print_padded_bytes_u(28, "        Disk Needed", disk_needed(), 'Y');
  Console::print("  +  ", 'w');
  Console::print_bytes(output_bytes(digits, digits_per_file), 'P');
  Console::println(" for output\n", 'w');
  if (!formula_s) {
    print_cannot_start();
    return 0;
  }
  if (!Environment::check_address_space(8, need)) return 0;
  if (!Environment::has_manage_volume_privilege()) {
    Console::println("        Cannot Start: Swap mode requires administrator privileges.", 'R');
    Console::println("        Please run tarnex as administrator with SeManageVolumePrivilege.", 'w');
    return 0;
  }
  Console::println("  0     Start Computation!", 'w');
  Environment::warn_insufficient_memory(8, need);
  Environment::warn_swap_privileges(8);
  return 1;
}

int SwapSession::menu() {
  const int startable = print_settings();
  Console::println("\n");
  // Without a startable plan, the lowest option accepted is 1, so run() cannot be chosen.
  const u64_t choice = Console::read_int_range("option: ", startable ? 0 : 1, 11, 'T');
  Console::newline();
  switch (choice) {
    case 0: run(); return 1;
    case 1: select_constant(); break;
    case 2: algorithm_menu(); break;
    case 3: decimal_digits_menu(); break;
    case 4: hex_digits_menu(); break;
    case 5: output_path_menu(); break;
    case 6: output_format_menu(); break;
    // The mode change leaves the menu by exception, so the caller can switch sessions.
    case 7: throw ModeChangeException();
    case 8: {
      ParallelSettings settings(tasks, framework);
      set_tasks(settings.menu());
      break;
    }
    case 9:
      // Reconfiguring the storage replaces its layout, so the session's min_io is applied to it
      // again. The plan is then rebuilt for the new paths and buffers.
      swap->configure(disk_needed());
      swap->set_min_io(min_io);
      refresh();
      break;
    case 10: set_min_io(prompt_min_io(min_io)); break;
    // The range read above stops at 11, so default is option 11, the memory menu.
    default: memory_menu(); break;
  }
  return 0;
}

void SwapSession::memory_menu() {
  // Loops until 0 is chosen, reprinting the plan after each change.
  for (;;) {
    Console::newline();
    Console::println("Memory Settings\n", 'P');
    Console::print("    Large Heap Allocator:  ", 'w');
    Console::println(allocator->name, 'T');
    Console::set_colour('w');
    Console::newline();
    Console::println_padded_bytes_u(32, "    Twiddle Factor Tables", table_memory, 'G');
    Console::println_padded_bytes_u(32, "    Disk I/O Buffers", buffer_memory, 'G');
    Console::println_padded_bytes_u(32, "    Minimum Working Memory", min_memory, 'G');
    Console::println("  ----------------------------------------", 'w');
    Console::println_padded_bytes_u(32, "    Minimum Total Memory", min_total_memory(), 'Y');
    Console::newline();
    Console::println_padded_bytes_u(32, "    Current Working Memory", working_memory, 'G');
    Console::println_padded_bytes_u(32, "    Current Total Memory", total_memory(), 'Y');
    Console::newline();
    Console::println("Options:", 'w');
    Console::println("   1    Change Memory Allocator", 'T');
    Console::println("   2    Adjust Total Memory", 'T');
    Console::newline();
    Console::println("   0    Done!", 'T');
    Console::newline();
    const u64_t choice = Console::read_int_range("option: ", 0, 2, 'T');
    if (choice == 0) {
      Console::newline();
      return;
    }
    Console::println("\n");
    if (choice == 1) {
      // The allocator is not part of the memory plan, so no refresh follows.
      allocator = select_allocator();
    } else {
      Console::println("In Swap Mode, memory is used as a cache for disk. So it's usually best", 'G');
      Console::println("to use as much as possible without running out of memory.");
      set_memory_limit(prompt_memory_cap());
    }
  }
}

//  Checkpoint texts

std::string SwapSession::settings_text() const {
  // The order of fields must match the order load_settings reads them.
  std::string text;
  append_key_value_u(text, "constant_id       :", constant_id);
  append_key_value_u(text, "param             :", (s64_t)parameter);
  append_key_value_u(text, "algorithm         :", algorithm);
  append_key_value_u(text, "p                 :", (s64_t)digits.precision);
  append_key_value_u(text, "dec               :", (s64_t)digits.decimal);
  append_key_value_u(text, "hex               :", (s64_t)digits.hex);
  append_key_value(text, "path              :", output_path);
  append_key_value_u(text, "digits_per_file   :", (s64_t)digits_per_file);
  append_key_value(text, "framework         :", framework_in_use().key());
  // The framework's own configuration follows its key, where load_settings hands the cursor to
  // read_config.
  text += framework_in_use().write_config();
  append_key_value_u(text, "tds               :", (s64_t)tasks);
  append_key_value_u(text, "minIO             :", (s64_t)min_io);
  append_key_value_u(text, "ML_requested      :", (s64_t)memory_limit);
  // The storage layout comes last, with each path's status as it is now.
  text += swap->config.to_text(*swap);
  return text;
}

void SwapSession::load_settings(const char* cursor) {
  // All eight leading values are read before any of them is checked.
  const s64_t id = Serialization::read_int(cursor);
  const u64_t param = (u64_t)Serialization::read_int(cursor);
  const s64_t alg = Serialization::read_int(cursor);
  DigitCounts d;
  d.precision = (u64_t)Serialization::read_int(cursor);
  d.decimal = (u64_t)Serialization::read_int(cursor);
  d.hex = (u64_t)Serialization::read_int(cursor);
  const std::string path = Serialization::read_string(cursor);
  const u64_t per_file = (u64_t)Serialization::read_int(cursor);

  // The constant, and the algorithm as an index of its swap formulas.
  require(id >= 0 && id <= 10, "constant " + std::to_string(id));
  try {
    runnable = get_runnable((u32_t)id, param, d.precision);
  } catch (const kzp::kz_exception&) {
    // A parameter that get_runnable rejects refuses the resume instead of ending the program.
    refuse_checkpoint("constant " + std::to_string(id) + " with parameter " + std::to_string(param));
  }
  constant_id = (s32_t)id;
  parameter = param;
  // The digit counts are those a session derives from a request, and within
  // the constant's limit.
  require(d.decimal >= 1 && d.decimal <= runnable->get_max_digits() && d.decimal < DIGIT_COUNT_LIMIT,
          "decimal digits " + std::to_string(d.decimal));
  const DigitCounts from_dec = digit_counts_from_decimal(d.decimal);
  // The precision must equal the one derived from the decimal count. Hex must be 0 or the derived
  // count.
  require(d.precision == from_dec.precision, "precision " + std::to_string(d.precision));
  require(d.hex == 0 || d.hex == from_dec.hex, "hexadecimal digits " + std::to_string(d.hex));
  // Files are per_file digits each. 0 and all-ones pass as they stand; any other value must be
  // from 1,000,000 up to, but not including, the larger digit count. For example, 10^9 decimal
  // digits allows 1,000,000 to 999,999,999.
  require(per_file == 0 || per_file == ~u64_t(0) || (per_file >= 1000000 && per_file < std::max(d.decimal, d.hex)),
          "digits per file " + std::to_string((s64_t)per_file));
  digits = d;
  // prepare runs before get_algorithm, which is queried at this precision.
  runnable->prepare(d.precision);
  require(alg >= 0 && alg < 4 && !runnable->get_algorithm((s32_t)alg, d.precision).empty(),
          "algorithm " + std::to_string(alg));
  algorithm = (s32_t)alg;
  // A folder removed since the run began is made again when its parent can
  // take it, as for a new run.
  if (!can_write_digits_to(path)) fatal_error("Unable to write to path.\n" + shown_folder(path));
  output_path = path;
  digits_per_file = per_file;
  formula = nullptr;
  // The run's names follow the newly loaded constant and digits.
  refresh_names();

  const std::string key = Serialization::read_string(cursor);
  std::unique_ptr<BasicParallelizer> fw = make_parallelizer(key);
  require(fw != nullptr, "framework \"" + key + "\"");
  // The framework is installed only after its configuration reads without refusal.
  fw->read_config(cursor);
  *framework = std::move(fw);
  const s64_t td = Serialization::read_int(cursor);
  require(td >= 1 && td <= (s64_t)MAX_TASK_DECOMPOSITION, "tasks " + std::to_string(td));
  tasks = (u64_t)td;
  // The rule every start takes a minimum I/O size by, unchanged by it.
  const s64_t io = Serialization::read_int(cursor);
  u64_t taken = u64_t(io);
  // The stored value must be one that normalise accepts without changing it. A value it would
  // round is refused.
  require(normalise_swap_min_io(taken).empty() && taken == u64_t(io), "minimum I/O " + std::to_string(io));
  min_io = taken;
  // The limit is taken as stored; the refresh in restore builds the plan from it.
  memory_limit = (u64_t)Serialization::read_int(cursor);
  swap->config.from_text(*swap, cursor);
  if (swap->config.groups.empty()) {
    // Written by a run on the default path before its storage was set up:
    // the run took the default path, and so does its resume.
    const char* error = swap->reset_default();
    // A failing default path ends the program with the storage's message.
    if (error != nullptr) fatal_error(error);
    swap->set_min_io(swap->min_io_physical);
  }
  require(swap->config.is_valid(), "swap configuration");
}

// The field order must match restore_run_state.
std::string SwapSession::write_progress() const {
  std::string text;
  append_key_value(text, "date_start        :", timer.start_date);
  append_key_value_u(text, "epoch_millis_start:", timer.start_ms);
  timer.usage.write_config(text);
  append_key_value_u(text, "Logical Peak Usage   :", (s64_t)swap->bytes_peak);
  append_key_value_u(text, "Logical Bytes Read   :", (s64_t)swap->bytes_read);
  append_key_value_u(text, "Logical Bytes Written:", (s64_t)swap->bytes_written);
  return text;
}

void SwapSession::before_write(CheckpointFile& c) {
  // The storage's path statuses change during the run (a path flagged as
  // failed): every checkpoint carries them as they are.
  c.set_entry(CHECKPOINT_SETTINGS, settings_text());
  c.set_entry(CHECKPOINT_RUN_STATE, write_progress());
  // The event log is written as a whole, including the lines of earlier runs that a resume
  // appended to.
  c.set_entry(CHECKPOINT_EVENT_LOG, log.text);
}

void SwapSession::before_placing(CheckpointFile&) {
  swap->config.keep_for_resume();
  new_output_folder.keep();
}

void SwapSession::restore_run_state(const char* text) {
  // A checkpoint without a run state is refused, as one without settings is.
  if (text == nullptr) refuse_checkpoint("no run state");
  const char* cursor = text;
  timer.start_date = Serialization::read_string(cursor);
  timer.start_ms = Serialization::read_int(cursor);
  timer.usage.read_config(cursor);
  swap->load_counters(cursor);
}

void SwapSession::restore_event_log(const char* text) {
  if (text != nullptr) log.text += text;
  // The separator is added even when the stored log is empty, so the resume marker starts its own
  // line.
  log.text += "\r\n";
  LogFile::log(&log, "--- Resuming From Checkpoint ---");
}

std::unique_ptr<SwapSession> SwapSession::restore(CheckpointFile& c) {
  // The private constructor sets no limit or framework. Both come from the settings below.
  std::unique_ptr<SwapSession> s(new SwapSession());
  s->own_framework = default_parallelizer();
  s->framework = &s->own_framework;
  s->own_swap = std::make_unique<RaidFileDescriptor>();
  s->swap = s->own_swap.get();
  // The session records the checkpoint, so its destructor can keep the loaded objects.
  s->checkpoint = &c;
  // The session becomes the checkpoint's hook, so before_write fills the entries on each write of
  // the resumed run.
  c.pre_write_hook = s.get();
  const char* settings = c.get_entry(CHECKPOINT_SETTINGS);
  if (settings == nullptr) refuse_checkpoint("no settings");
  s->load_settings(settings);
  // load_settings sets only the inputs; the memory plan and formula are built here from the loaded
  // memory_limit.
  s->refresh();
  // A stored algorithm that has no swap formula at these digits refuses the resume.
  if (!s->formula_s) refuse_checkpoint("algorithm " + std::to_string(s->algorithm));
  return s;
}

}  // namespace tarnex
