// The resources handed to every in-memory transform product.
#pragma once
#include "platform/types.h"

namespace kzp {

struct LookupTables;
class BasicParallelizer;

struct MulContext {
  const LookupTables* tables = nullptr;
  BasicParallelizer* framework = nullptr;
  upL_t tasks = 1;
  void* scratch = nullptr;
  upL_t scratch_bytes = 0;

  // Halves the context for the two tasks of a fork: the first half gets
  // tasks - tasks/2, the second tasks/2; each gets (scratch_bytes/2) rounded
  // down to a multiple of 64 bytes, the second starting that far after the
  // first. Only these fields of the halves are written: the caller gives both
  // the tables and the framework of the whole.
  void split(MulContext& first, MulContext& second) const {
    first.tasks = tasks - tasks / 2;
    second.tasks = tasks / 2;
    upL_t half = (scratch_bytes / 2) & ~upL_t(63);
    first.scratch = scratch;
    first.scratch_bytes = half;
    second.scratch = static_cast<char*>(scratch) + half;
    second.scratch_bytes = half;
  }
};

}  // namespace kzp
