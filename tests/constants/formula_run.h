// Runs a formula object the way a session does: lookup tables and a framework
// for the run, a stack allocator of the formula's own estimate plus a small
// margin for the allocator's own records (an estimate that falls short ends the
// test with "Memory Allocation Failure."), one compute.
#pragma once
#include <memory>
#include <string>

#include "constants/formula.h"
#include "multiply/lookup_tables.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/memory/stack_allocator.h"

namespace consttest {

using kzp::wtype;

// Digits to words of this program, with two guard words.
inline kzp::u64_t words_for_digits(kzp::u64_t digits) {
  const double per_word = sizeof(wtype) == 8 ? 19.265919722494797 : 9.632959861247398;
  return (kzp::u64_t)((double)digits / per_word) + 2;
}

inline tarnex::DigitCounts counts_for_digits(kzp::u64_t digits) { return {words_for_digits(digits), digits, 0}; }

struct FormulaRun {
  std::unique_ptr<kzp::BasicParallelizer> framework;
  std::unique_ptr<kzp::StackAllocator> allocator;
  kzp::RunContext ctx;
  kzp::BigFloat<wtype> out;

  explicit FormulaRun(tarnex::ConstantFormula_B& f, const std::string& framework_key = "none",
                      kzp::u64_t margin = 64 * 1024) {
    framework = kzp::make_parallelizer(framework_key);
    const kzp::u64_t p = f.counts.precision;
    ctx.tables = &kzp::lookup_tables_for_size((4 * p + 4096) * 8 * sizeof(wtype))->tables;
    ctx.framework = framework.get();
    ctx.tasks = (kzp::upL_t)f.tasks;
    allocator = std::make_unique<kzp::StackAllocator>(nullptr, (kzp::upL_t)(f.memory_bytes + margin));
    ctx.allocator = allocator.get();
    f.compute(out, ctx);
  }
  ~FormulaRun() {
    if (out.base) kzp::aligned_free(out.base);
  }
};

}  // namespace consttest
