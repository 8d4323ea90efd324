#include "constants/formula.h"

#include "multiply/registry.h"
#include "platform/console.h"
#include "platform/exceptions.h"
#include "platform/log_file.h"
#include "platform/stack_allocator.h"
#include "radix/digit_output.h"

namespace tarnex {

BigFloat<wtype>& ConstantFormula_B::compute(BigFloat<wtype>& out, const RunContext& ctx) {
  compute_value(out, ctx);
  void* moved = kzp::StackAllocator::shift_down(out.base, 64);
  if (moved != out.base) {
    wtype* base = static_cast<wtype*>(moved);
    out.T = base + (out.T - out.base);
    out.base = base;
  }
  return out;
}

u64_t formula_mul_memory(u64_t n, u64_t tasks, bool crt) {
  try {
    if constexpr (sizeof(wtype) == 8)
      return kzp::kzp_mul_memory_B(kzp::ram64_registry(), n, (upL_t)tasks, crt);
    else
      return kzp::kzp_mul_memory_B(kzp::ram32_registry(), n, (upL_t)tasks, crt);
  } catch (const kzp::kz_exception&) {
    throw kzp::kz_exception("Internal Error: Maximum Size Exceeded");
  }
}

void add_digit_output_need(u64_t& need, const DigitCounts& counts, u64_t tasks) {
  // The result carries at most p + 3 words.
  kzp::decimal_output_memory_B<wtype>(counts.precision + 4, counts.decimal, (upL_t)tasks, need);
}

kzp::OwnedBuffer working_block(const RunContext& ctx, u64_t bytes) {
  return kzp::OwnedBuffer(kzp::aligned_malloc(ctx.allocator, (upL_t)bytes, 64));
}

void begin_step(const RunContext& ctx, kzp::StatusScope& scope, const std::string& console_line,
                const std::string& log_line, const std::string& label, bool line_end) {
  if (line_end)
    kzp::Console::println(console_line);
  else
    kzp::Console::print(console_line);
  kzp::LogFile::log(ctx.log, log_line);
  scope.restart();
  scope.push(label, 'W', 1);
}

}  // namespace tarnex
