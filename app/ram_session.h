// The computation held entirely in memory ("Ram Only"): the session adds the
// task decomposition, the large-heap allocator, the parallel framework, the
// in-memory formula with its memory need and the lookup tables of the
// transform multipliers.
#pragma once
#include <memory>
#include "app/session.h"
#include "multiply/lookup_tables.h"
#include "platform/memory/allocators.h"
#include "platform/parallel/frameworks.h"
#include "numbers/run_context.h"

namespace tarnex {

// The custom mode's "Computation Mode" entry: caught by its menu loop.
struct ModeChangeException {};

class RamSession : public ComputationSession {
 public:
  // With a slot, the framework in it is shared with its owner; without one
  // the session owns the default framework.
  explicit RamSession(std::unique_ptr<kzp::BasicParallelizer>* framework_slot = nullptr);
  ~RamSession() override;

  void run() override;
  int print_settings() override;
  void refresh() override;
  int menu() override;

  // Working memory of the formula plus the lookup tables.
  u64_t memory_needed() const;
  // 0 counts as 1; a change refreshes.
  void set_tasks(u64_t n);
  void set_allocator(kzp::BasicAllocator* a) { allocator = a; }
  // "Unknown framework." for a key no framework has.
  const char* set_framework(const std::string& key);
  kzp::BasicParallelizer& framework_in_use() const { return **framework; }

  void memory_menu();
  void parallel_menu();
  // The compute and the digit output of a run.
  void output_digits(const kzp::RunContext& rc);

  u64_t tasks;
  kzp::BasicAllocator* allocator;
  std::unique_ptr<kzp::BasicParallelizer> own_framework;
  std::unique_ptr<kzp::BasicParallelizer>* framework;
  std::unique_ptr<ConstantFormula_B> formula_b;
  kzp::LookupTableSet tables;
  u64_t table_memory = 0;
  // The formula's memory need, raised to what the digit output needs.
  u64_t working_memory = 0;
};

}  // namespace tarnex
