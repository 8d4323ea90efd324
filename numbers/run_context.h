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

struct RunContext {
  const LookupTables* tables = nullptr;
  BasicParallelizer* framework = nullptr;
  upL_t tasks = 1;
  // Where working blocks come from; null takes them from the heap.
  StackAllocator* allocator = nullptr;
  StatusLine* status = nullptr;  // may be null
  LogFile* log = nullptr;        // may be null
  CpuUsageTimer* usage = nullptr;
  std::vector<ClockSample>* samples = nullptr;

  // A product context over this run's tables, framework and task count.
  MulContext mul_context(void* scratch, upL_t scratch_bytes) const {
    MulContext c;
    c.tables = tables;
    c.framework = framework;
    c.tasks = tasks;
    c.scratch = scratch;
    c.scratch_bytes = scratch_bytes;
    return c;
  }
};

}  // namespace kzp
