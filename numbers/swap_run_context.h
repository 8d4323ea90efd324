// The resources of one swap-mode computation, owned by the swap session and
// handed to the swap formula's compute and to the digit output: what every
// product context copies (tables, framework, task count), the working memory
// that every swap operation streams through, the swap storage, the checkpoint
// that the steps commit to, the status line, the event log and the timers.
//
//   working memory: | scratch_bytes (64-byte aligned) ............... |
//   one operation at a time owns all of it: a swap product uses it as its
//   transfer buffer, a range computed in memory as its arena.
#pragma once
#include <vector>
#include "multiply/swap_context.h"
#include "platform/system/clocks.h"
#include "numbers/run_context.h"
#include "platform/types.h"

namespace kzp {

class CheckpointFile;
class SwapDescriptor;

struct SwapRunContext {
  const LookupTables* tables = nullptr;
  BasicParallelizer* framework = nullptr;
  upL_t tasks = 1;
  void* scratch = nullptr;
  upL_t scratch_bytes = 0;
  SwapDescriptor* swap = nullptr;
  StatusLine* status = nullptr;
  CheckpointFile* checkpoint = nullptr;
  LogFile* log = nullptr;  // may be null
  CpuUsageTimer* usage = nullptr;
  std::vector<ClockSample>* samples = nullptr;

  // The context of swap products over the whole working memory.
  SwapMulContext swap_mul_context() const {
    SwapMulContext c;
    c.tables = tables;
    c.framework = framework;
    c.tasks = tasks;
    c.scratch = scratch;
    c.scratch_bytes = scratch_bytes;
    c.descriptor = swap;
    c.status = status;
    return c;
  }
  // The context of an in-memory product over a part of the working memory.
  MulContext mul_context(void* at, upL_t bytes) const {
    MulContext c;
    c.tables = tables;
    c.framework = framework;
    c.tasks = tasks;
    c.scratch = at;
    c.scratch_bytes = bytes;
    return c;
  }
  // An in-memory run context whose working blocks come from the allocator
  // (an arena over the working memory).
  RunContext ram_context(StackAllocator* allocator) const {
    RunContext rc;
    rc.tables = tables;
    rc.framework = framework;
    rc.tasks = tasks;
    rc.allocator = allocator;
    rc.status = status;
    rc.log = log;
    rc.usage = usage;
    rc.samples = samples;
    return rc;
  }
};

}  // namespace kzp
