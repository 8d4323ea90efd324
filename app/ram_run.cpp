// A computation held in memory, from its settings to written digits, reports
// and a validation file.
//
//   memory: one working block (formula need + 1 MiB + 64) for the formula and
//           the output, one block for the lookup tables; both from the
//           session's allocator, pre-touched before the clock starts
//   order:  compute -> hexadecimal digits -> decimal digits (converted and
//           verified) -> times -> spot check -> system -> validation file
#include <cstring>
#include "app/identity.h"
#include "app/startup.h"
#include "app/ram_session.h"
#include "bench/validation/reports.h"
#include "bench/validation/validation_file.h"
#include "platform/console/console.h"
#include "multiply/lookup_tables.h"
#include "platform/errors.h"
#include "platform/memory/guarded_block.h"
#include "platform/memory/large_heap.h"
#include "platform/console/log_file.h"
#include "platform/memory/stack_allocator.h"
#include "platform/console/status_line.h"
#include "platform/system/system_info.h"
#include "radix/digit_output.h"
#include "storage/folder_lock.h"

namespace tarnex {

using namespace kzp;

namespace {

// Beyond the formula's own need: room for the allocator's bookkeeping.
constexpr u64_t WORKING_MARGIN = 0x100040;

}  // namespace

void RamSession::output_digits(const RunContext& rc) {
  const WallClock t0 = WallClock::now();
  rc.usage->start();
  BigFloat<wtype> value;
  formula_b->compute(value, rc);
  rc.usage->stop();
  print_compute_time(t0);

  // The output needs its memory in one piece: the value moves down to the
  // lowest free place of the arena, wherever the formula left it.
  if (value.base != nullptr && (void*)value.base != EMPTY_BLOCK) {
    wtype* moved = static_cast<wtype*>(StackAllocator::shift_down(value.base, 64));
    value.T = moved + (value.T - value.base);
    value.base = moved;
  }

  const DigitOutputSettings settings{output_path, digits_per_file};
  const std::string suffix = formula_b->get_name();
  OutputDigitStats stats;
  write_hex_B(stats, digits.hex, settings, name, suffix, rc, value);
  write_decimal_B(stats, digits.decimal, settings, name, suffix, rc, value);
  if (value.base != nullptr) aligned_free(value.base);

  keep_output(stats);
}

void RamSession::run() {
  // Held to the end of the run: a second run that would write the same digit
  // files is refused before it computes anything.
  NameLocks digit_files;
  hold_digit_files(digit_files);
  // A new output folder goes again if the run ends (an error, a stop) before
  // any digits are in it.
  MadeFolder new_output_folder;
  require_writable_folders(&new_output_folder);
  mark_start();
  const u64_t working = working_memory;
  Environment::confirm_available_memory(working + table_memory);
  allocator->prepare();
  Console::newline();
  print_summary(report_constant());
  Console::println_padded(22, "Computation Mode:", mode_name_ram, 'R');
  Console::print_padded(22, "Multi-Threading:", "", ' ');
  BasicParallelizer& fw = framework_in_use();
  fw.print_summary(formula_b->tasks);
  Console::newline();
  fw.start();
  Console::newline();
  computation_start = WallClock::now();
  Console::println_padded(12, "Start Time:", timer.start_date, 'Y');
  Console::newline();

  RunBlocks blocks(allocator);
  reserve_blocks(blocks, fw, (upL_t)formula_b->tasks, working + WORKING_MARGIN, tables, table_memory);
  StackAllocator stack(blocks.work.data, (upL_t)(working + WORKING_MARGIN) & ~(upL_t)(sizeof(void*) - 1));
  Console::newline();

  StatusLine status(1.0, false, 79);
  RunContext rc;
  lend_resources(rc, blocks, fw, (upL_t)formula_b->tasks, status);
  rc.allocator = &stack;

  Console::println("Begin Computation:\n", ' ');
  LogFile::log(&log, "Begin Computation");
  output_digits(rc);
  new_output_folder.keep();
  ValidationInput in;
  in.swap_mode = 0;
  in.tasks = tasks;
  in.working_memory = working;
  in.total_memory = working + table_memory;
  in.contiguous = true;
  finish_run(fw, in);

  status.clear();
  blocks.tables.release();
  blocks.work.release();
}

}  // namespace tarnex
