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

// What a whole computation lends each of its products: the lookup tables, the
// framework and the task count. The run contexts (numbers/run_context.h) build
// on it; a product context adds the scratch of one product. (MulContext keeps
// its own flat fields: the library hands its layout to outside programs.)
struct MulResources {
  const LookupTables* tables = nullptr;
  BasicParallelizer* framework = nullptr;
  upL_t tasks = 1;

  // A product context over these resources and the scratch given.
  MulContext mul_context(void* scratch, upL_t scratch_bytes) const {
    return MulContext{tables, framework, tasks, scratch, scratch_bytes};
  }
};

}  // namespace kzp
