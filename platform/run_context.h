// The resources of one in-memory computation, owned by the session that runs
// it and handed to the formula's compute and to everything the formula calls:
// every MulContext of the run starts from its first three fields, and every
// working block comes from its stack allocator (the heap when it has none).
#pragma once
#include "platform/mul_context.h"
#include "platform/types.h"

namespace kzp {

class StackAllocator;
class StatusLine;
class LogFile;

struct RunContext {
  const LookupTables* tables = nullptr;
  BasicParallelizer* framework = nullptr;
  upL_t tasks = 1;
  StackAllocator* allocator = nullptr;  // null: working blocks come from the heap
  StatusLine* status = nullptr;         // may be null: no progress line
  LogFile* log = nullptr;               // may be null: nothing is logged

  // A product context of this run over a scratch block.
  MulContext mul_context(void* scratch, upL_t scratch_bytes) const {
    MulContext m;
    m.tables = tables;
    m.framework = framework;
    m.tasks = tasks;
    m.scratch = scratch;
    m.scratch_bytes = scratch_bytes;
    return m;
  }
};

}  // namespace kzp
