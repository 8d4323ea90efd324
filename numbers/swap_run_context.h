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

struct SwapRunContext : RunResources {
  // The working memory; mul_context(at, bytes) lends a part of it to an
  // in-memory product.
  void* scratch = nullptr;
  upL_t scratch_bytes = 0;
  SwapDescriptor* swap = nullptr;
  CheckpointFile* checkpoint = nullptr;

  // The context of swap products over the whole working memory.
  SwapMulContext swap_mul_context() const {
    SwapMulContext c;
    static_cast<MulContext&>(c) = mul_context(scratch, scratch_bytes);
    c.descriptor = swap;
    c.status = status;
    return c;
  }
  // An in-memory run context whose working blocks come from the allocator
  // (an arena over the working memory).
  RunContext ram_context(StackAllocator* allocator) const {
    RunContext rc;
    static_cast<RunResources&>(rc) = *this;
    rc.allocator = allocator;
    return rc;
  }
};

}  // namespace kzp
