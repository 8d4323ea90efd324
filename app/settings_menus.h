// The interactive pieces of the settings screens: the digit-count prompt, the
// allocator choice and the parallel-settings menu. (The handlers of the
// common options 1 to 6 are members of ComputationSession.)
#pragma once
#include <memory>
#include <string>
#include "platform/memory/allocators.h"
#include "platform/parallel/frameworks.h"
#include "platform/types.h"

namespace tarnex {

using kzp::u64_t;

// The digit-count prompt with its suffix table; asks until min <= n <= max.
u64_t prompt_digits(const std::string& label, u64_t min, u64_t max);

// "Please Select a Memory Cap:": a memory size as "-M" takes it (asked again
// when refused), at most the program's memory cap (Environment::MEMORY_CAP).
u64_t prompt_memory_cap();
// "Advanced Swap I/O Blocksize:" showing the current size: a size as
// "-minIO" takes it (normalise_swap_min_io), asked again when refused.
u64_t prompt_min_io(u64_t current);

// "Select a Large Heap Memory Allocator:" over the static allocators.
kzp::BasicAllocator* select_allocator();

// The editing view of a session's task count and framework.
class ParallelSettings {
 public:
  // tasks 0 stands for one task per processor.
  ParallelSettings(u64_t tasks, std::unique_ptr<kzp::BasicParallelizer>* framework_slot);

  // The "Parallelization Mode" loop; answers the task count chosen.
  u64_t menu();
  // The screen; answers the highest option number.
  int print();
  void task_decomposition_menu();

  u64_t processors;
  u64_t tasks;
  std::unique_ptr<kzp::BasicParallelizer>* framework_slot;
};

// The most tasks a computation is split into.
constexpr u64_t MAX_TASK_DECOMPOSITION = 65536;

}  // namespace tarnex
