// Constant formula objects: one constant computed by one algorithm for one
// request. A descriptor (runnable.h) builds the object; its constructor
// estimates the memory that compute will take; the session reserves that much
// and calls compute once with the run's context.
//
// A compute runs as named steps, each with a console line, a log line, a
// status scope whose clock restarts and whose first label names the work
// ("Iterating: ", "Summing: ", ...), and the step's time at its end.
#pragma once
#include <memory>
#include <string>

#include "numbers/digit_counts.h"
#include "numbers/records.h"
#include "numbers/swap_float.h"
#include "numbers/swap_run_context.h"
#include "platform/memory/guarded_block.h"
#include "numbers/run_context.h"
#include "platform/console/status_line.h"
#include "platform/types.h"

namespace tarnex {

using kzp::BigFloat;
using kzp::DigitCounts;
using kzp::RunContext;
using kzp::s64_t;
using kzp::u32_t;
using kzp::u64_t;
using kzp::u8_t;
using kzp::upL_t;
using kzp::wtype;

class ConstantFormula {
 public:
  explicit ConstantFormula(const DigitCounts& counts) : counts(counts) {}
  virtual ~ConstantFormula() = default;
  ConstantFormula(const ConstantFormula&) = delete;
  ConstantFormula& operator=(const ConstantFormula&) = delete;

  virtual std::string get_name() const = 0;
  virtual std::string get_long_name() const { return get_name(); }

  DigitCounts counts;
};

// In memory: the result is a BigFloat whose words compute takes from the
// context's allocator and leaves allocated for the caller.
class ConstantFormula_B : public ConstantFormula {
 public:
  // A task count of 0 is kept as 1.
  ConstantFormula_B(const DigitCounts& counts, u64_t tasks) : ConstantFormula(counts), tasks(tasks ? tasks : 1) {}

  // Computes the constant into out, whose words it takes from the context's
  // allocator; they stay allocated for the caller, moved down to the lowest
  // free place of the arena so that the digit output finds the room above
  // them in one piece.
  BigFloat<wtype>& compute(BigFloat<wtype>& out, const RunContext& ctx);

  u64_t tasks;
  u64_t memory_bytes = 0;  // filled by the concrete constructor

 protected:
  virtual BigFloat<wtype>& compute_value(BigFloat<wtype>& out, const RunContext& ctx) = 0;
};

// Over swap files: sized for a memory budget (0 on the first, sizing call).
class ConstantFormula_S : public ConstantFormula {
 public:
  ConstantFormula_S(const DigitCounts& counts, u64_t tasks, u64_t budget, u64_t min_io)
      : ConstantFormula(counts), tasks(tasks ? tasks : 1), budget(budget), min_io(min_io), memory_bytes(budget) {}

  // Computes the constant into a swap float, committing every step to the
  // context's checkpoint; after a restart it resumes from the last commit.
  virtual kzp::SwapFloatO compute(const kzp::SwapRunContext& ctx) = 0;

  u64_t tasks;
  u64_t budget;
  u64_t min_io;
  u64_t memory_bytes;  // never below the budget
  u64_t disk_bytes = 0;
};

// The words of a swap-mode computation (64-bit words in both programs) for a
// precision in words of this program.
inline u64_t swap_precision(u64_t precision) { return (precision * sizeof(wtype) + 7) / 8; }

// Folds the digit output of a swap result into a swap formula's estimates,
// after the formula's own: the working memory of its windows, ranges and
// products, and its peak disk beside `held` bytes of the formula's files that
// stay through the output (the result: 8p + 800 for a result of p words; Pi
// keeps its whole final product, 16p + 1600). The conversion is sized for the
// memory the formula asks for; more memory never takes more disk.
void add_swap_output_need(u64_t& memory, u64_t& disk, const DigitCounts& counts, u64_t tasks, u64_t min_io, u64_t held);

// The work-area bytes of every product up to n words through this program's
// in-memory registry (crt: the half-length residue products). A length that no
// algorithm covers ends the estimate with "Internal Error: Maximum Size
// Exceeded".
u64_t formula_mul_memory(u64_t n, u64_t tasks, bool crt = false);

// Folds the memory of the decimal output of the result into need: the
// conversion of the digits asked for beside the result's words. A conversion
// that cannot be planned adds nothing (the run's own check refuses it).
void add_digit_output_need(u64_t& need, const DigitCounts& counts, u64_t tasks);

// A guarded working block of a step, 64-byte aligned, from the run's allocator
// (or the heap); released, its guards checked, when the holder goes.
kzp::OwnedBuffer working_block(const RunContext& ctx, u64_t bytes);
template <typename W>
W* words_of(const kzp::OwnedBuffer& block) {
  return static_cast<W*>(block.get());
}

// The opening of a step: the console line (a line end after it unless the
// caller completes the line), the log line, and the status clock restarted
// with the step's first label in white.
void begin_step(const RunContext& ctx, kzp::StatusScope& scope, const std::string& console_line,
                const std::string& log_line, const std::string& label, bool line_end = true);

}  // namespace tarnex
