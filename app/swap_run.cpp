// A swap-mode computation from its settings, or from a loaded checkpoint, to
// written digits, reports and a validation file.
//
//   memory: the working block (working memory + 1 MiB + 64), the lookup
//           tables, the swap storage's I/O buffers
//   order:  compute (checkpointed steps) -> "Final" saved -> hexadecimal
//           digits -> decimal digits (converted and verified) -> reports ->
//           validation file -> checkpoint completed
#include "app/identity.h"
#include "app/startup.h"
#include "app/swap_session.h"
#include "bench/validation/reports.h"
#include "bench/validation/validation_file.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/memory/large_heap.h"
#include "platform/console/log_file.h"
#include "platform/system/privileges.h"
#include "platform/memory/stack_allocator.h"
#include "platform/console/status_line.h"
#include "platform/system/system_info.h"
#include "radix/digit_output_swap.h"
#include "storage/checkpoint/resume.h"
#include "storage/folder_lock.h"
#include "storage/raw_file.h"

namespace tarnex {

using namespace kzp;

namespace {

constexpr u64_t WORKING_MARGIN = 0x100040;

}  // namespace

void SwapSession::output_digits(const SwapRunContext& ctx) {
  const WallClock t0 = WallClock::now();
  std::unique_ptr<StackFrame> frame = checkpoint->push_frame("NormalFloatSessionS::run()");
  const u64_t step = frame->get_step();
  if (step > 1) refuse_checkpoint("NormalFloatSessionS::run() at step " + std::to_string(step));
  SwapFloatO value;
  if (step == 0) {
    if (ctx.usage != nullptr) ctx.usage->start();
    value = formula_s->compute(ctx);
    if (ctx.usage != nullptr) ctx.usage->stop();
    print_compute_time(t0);
  }
  frame->start_step(1);
  SwapFloatO* final_value = static_cast<SwapFloatO*>(frame->process_GFP(*swap, "Final", 0, value));
  frame->commit();

  const DigitOutputSettings settings{output_path, digits_per_file};
  const std::string suffix = formula_s->get_name();
  OutputDigitStats stats;
  write_hex_S(stats, digits.hex, settings, name, suffix, ctx, *final_value);
  write_decimal_S(stats, digits.decimal, settings, name, suffix, ctx, *final_value);

  keep_output(stats);
}

void SwapSession::run() {
  // The working folder's checkpoint and the swap paths are this program's
  // alone for the whole run: a second program refuses before it reads or
  // writes any of them (a resume holds the working folder already).
  FolderLock working_folder;
  if (!working_folder.take(std::string()))
    refuse_busy_folder(std::string(), "Another program is running a computation in this folder.");
  if (checkpoint == nullptr) {
    // A program that held the folder when this one started may have ended
    // since, killed before its computation finished: its checkpoint comes
    // first, as at start-up, and is never written over by a new run.
    remove_finished_checkpoint_data();
    if (file_exists(CHECKPOINT_FILE_NAME))
      fatal_error("An unfinished computation has been found in this folder.\nStart the program again to resume it.");
  }
  // The digit files too, new run or resume, to the end of the run: a run in
  // another folder that would write them is refused before it computes.
  NameLocks digit_files;
  hold_digit_files(digit_files);
  // A new run's output folder goes again if the run cannot start or ends
  // before its first checkpoint; a resume's is the checkpoint's.
  require_writable_folders(checkpoint == nullptr ? &new_output_folder : nullptr);
  if (checkpoint == nullptr && !swap->is_valid()) {
    // The checkpoint names the storage the run really uses: a run on the
    // default path resumes on it like any other.
    const char* error = swap->reset_default();
    if (error != nullptr) fatal_error(error);
    swap->set_min_io(formula_s->min_io);
  }
  FolderLocks swap_paths;
  if (const std::string busy = swap_paths.take(swap->config.path_folders(), checkpoint == nullptr); !busy.empty())
    refuse_busy_folder(busy, "Another program is using this swap path.");
  // Until the first checkpoint is in place nothing can resume a new run:
  // whatever ends it (but SIGKILL) removes its swap files and the folders
  // this program made for it, as for a run with nothing to resume.
  // A resumed run keeps its checkpoint's data and nothing else.
  if (checkpoint == nullptr)
    swap->config.remove_until_checkpoint();
  else
    swap->config.keep_for_resume();
  mark_start();
  CheckpointFile local(full_version_text, false);
  if (checkpoint != nullptr) {
    restore_run_state(checkpoint->get_entry(CHECKPOINT_RUN_STATE));
    restore_event_log(checkpoint->get_entry(CHECKPOINT_EVENT_LOG));
    resumed = true;
  } else {
    local.pre_write_hook = this;
    checkpoint = &local;
    local.set_entry(CHECKPOINT_SETTINGS, settings_text());
  }
  // The local checkpoint goes with this call; the session must not keep it.
  struct Forget {
    SwapSession& s;
    CheckpointFile& local;
    ~Forget() {
      if (s.checkpoint == &local) s.checkpoint = nullptr;
    }
  } forget{*this, local};
  Environment::confirm_available_memory(formula_s->memory_bytes + table_memory);
  allocator->prepare();
  Environment::require_swap_privileges();
  Console::newline();
  print_summary(report_constant());
  // Swap files left by a run that was killed (before its first checkpoint,
  // or since its last one) are garbage now, in configured folders too; files
  // another live computation holds and the checkpoint's data stay. On a
  // resume, checkpoint data that no checkpoint names any more go as well.
  swap->config.clear_swap_directories();
  if (resumed) checkpoint->remove_stale_objects(swap->config.path_folders());

  Console::println_padded(22, "Computation Mode:", mode_name_swap, 'R');
  Console::print_padded(22, "Multi-Threading:", "", ' ');
  BasicParallelizer& fw = framework_in_use();
  fw.print_summary(formula_s->tasks);
  Console::newline();
  fw.start();
  Console::print_padded(22, "Swap Configuration:", "", ' ');
  swap->config.print_layout();
  Console::print_padded_bytes_u(22, "Min I/O:", swap->min_io_physical, 'G');
  Console::print("  ( ");
  Console::print_bytes(swap->min_io_logical, 'P');
  Console::println(" global )", 'w');
  Console::newline();
  computation_start = WallClock::now();
  Console::println_padded(12, "Start Time:", timer.start_date, 'Y');
  Console::newline();

  RunBlocks blocks(allocator);
  reserve_blocks(blocks, fw, (upL_t)formula_s->tasks, working_memory + WORKING_MARGIN, tables, table_memory);

  Console::print("Allocating I/O Buffers...           ");
  LogFile::log(&log, "Allocating I/O Buffers");
  fit_io_buffers();
  if (!swap->allocate_buffers(allocator)) fatal_error("This raid file descriptor is not ready to use.");
  buffer_memory = swap->get_buffer_size();
  Console::println_bytes(buffer_memory, 'G');
  Console::set_colour('w');
  Console::newline();

  StatusLine status(1.0, false, 79);
  SwapRunContext ctx;
  lend_resources(ctx, blocks, fw, (upL_t)formula_s->tasks, status);
  ctx.scratch = (void*)(((uintptr_t)blocks.work.data + 63) & ~(uintptr_t)63);
  ctx.scratch_bytes = (upL_t)working_memory;
  ctx.swap = swap;
  ctx.checkpoint = checkpoint;

  output_digits(ctx);
  ValidationInput in;
  in.swap_mode = 1;
  in.tasks = tasks;
  in.working_memory = working_memory;
  in.total_memory = working_memory + fixed_memory;
  in.swap = swap;
  in.swap_config = swap->config.to_text(*swap);
  in.contiguous = !resumed;
  finish_run(fw, in);

  result.reader.reset();
  complete_checkpoint(*checkpoint, swap->config.path_folders());
  status.clear();
  blocks.tables.release();
  blocks.work.release();
  checkpoint = nullptr;
}

}  // namespace tarnex
