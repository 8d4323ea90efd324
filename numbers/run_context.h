// The resources of one in-memory computation, owned by the session that runs
// it and handed to the formula's compute: what every MulContext copies (tables,
// framework, task count), the arena that working blocks come from, the console
// status line and the event log, and the timers the digit output appends to.
#pragma once
#include <vector>
#include "platform/system/clocks.h"
#include "multiply/mul_context.h"
#include "platform/types.h"

namespace kzp {

class StackAllocator;
class StatusLine;
class LogFile;

// What the in-memory and the swap run contexts share: the products' resources,
// the status line, the event log and the timers.
struct RunResources : MulResources {
  StatusLine* status = nullptr;  // may be null in memory
  LogFile* log = nullptr;        // may be null
  CpuUsageTimer* usage = nullptr;
  std::vector<ClockSample>* samples = nullptr;
};

struct RunContext : RunResources {
  // Where working blocks come from; null takes them from the heap.
  StackAllocator* allocator = nullptr;
};

}  // namespace kzp
