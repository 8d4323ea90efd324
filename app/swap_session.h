// The computation whose large operands live in swap files ("Swap Mode"):
// besides the resources of a RAM run it holds a memory limit, a minimum I/O
// size, the swap storage (Raid-File) and a memory plan that splits the limit
// between the storage's I/O buffers, the lookup tables and the working memory
// of the swap formula. It keeps the computation's checkpoint and writes its
// own entries into it before every write:
//
//   -2          the settings, with the storage's path statuses as they are
//   -1          the run state: start date, CPU totals, swap counters
//   2147483647  the event log
#pragma once
#include <memory>
#include <string>
#include "app/session.h"
#include "multiply/lookup_tables.h"
#include "numbers/swap_run_context.h"
#include "platform/memory/allocators.h"
#include "platform/parallel/frameworks.h"
#include "storage/checkpoint/checkpoint_file.h"
#include "storage/raid/raid_descriptor.h"

namespace tarnex {

class SwapSession : public ComputationSession, public kzp::CheckpointHook {
 public:
  // Either argument may be null: the session then owns a default one.
  SwapSession(std::unique_ptr<kzp::BasicParallelizer>* framework_slot, kzp::RaidFileDescriptor* swap_storage);
  // A session rebuilt from a loaded checkpoint's settings; the checkpoint
  // stays the caller's.
  static std::unique_ptr<SwapSession> restore(kzp::CheckpointFile& checkpoint);
  ~SwapSession() override;

  void run() override;
  int print_settings() override;
  void refresh() override;
  int menu() override;
  void before_write(kzp::CheckpointFile& checkpoint) override;
  // The first checkpoint keeps what a new run made (its swap files, the path
  // folders, a new output folder) for the resume.
  void before_placing(kzp::CheckpointFile& checkpoint) override;

  // The memory plan.
  void setup_memory();
  void split_memory();
  void estimate_memory();
  // Sizes the storage's I/O buffers for the memory limit (the configured size
  // per path stays the storage's); answers their bytes.
  u64_t fit_io_buffers();

  void set_tasks(u64_t n);
  void set_allocator(kzp::BasicAllocator* a) { allocator = a; }
  const char* set_framework(const std::string& key);
  // The minimum I/O size as "-minIO" and the screen's prompt take it
  // (normalise_swap_min_io): an empty text, else the refusal, nothing changed.
  std::string set_min_io(u64_t n);
  void set_memory_limit(u64_t n);
  void memory_menu();

  u64_t total_memory() const;
  u64_t min_total_memory() const;
  u64_t disk_needed() const { return formula_s ? formula_s->disk_bytes : 0; }
  kzp::BasicParallelizer& framework_in_use() const { return **framework; }

  std::string settings_text() const;
  void load_settings(const char* cursor);
  std::string write_progress() const;
  void restore_run_state(const char* text);
  void restore_event_log(const char* text);

  // The compute and the digit output of a run, in a checkpoint frame.
  void output_digits(const kzp::SwapRunContext& ctx);

  u64_t memory_limit = 0;
  u64_t tasks = 1;
  u64_t min_io = 262144;
  kzp::BasicAllocator* allocator;
  std::unique_ptr<kzp::BasicParallelizer> own_framework;
  std::unique_ptr<kzp::BasicParallelizer>* framework = nullptr;
  std::unique_ptr<kzp::RaidFileDescriptor> own_swap;
  kzp::RaidFileDescriptor* swap = nullptr;
  std::unique_ptr<ConstantFormula_S> formula_s;
  kzp::LookupTableSet tables;
  u64_t working_memory = 0;
  u64_t table_memory = 0;
  u64_t buffer_memory = 0;
  u64_t fixed_memory = 0;
  u64_t min_memory = 0;
  u64_t min_disk = 0;
  kzp::CheckpointFile* checkpoint = nullptr;  // not owned
  bool resumed = false;
  // The output folder a new run made: it goes again, empty, when the run
  // ends before its first checkpoint (or cannot start).
  kzp::MadeFolder new_output_folder;

 private:
  SwapSession();
};

}  // namespace tarnex
