/*
 * Shared plumbing for the constant formulas: it lowers an in-memory result in the arena and sizes
 * products and the decimal or swap digit output. It also provides guarded working blocks and opens
 * each step with its console, log and status lines.
 */
#include "constants/formula.h"

#include <algorithm>

#include "multiply/registry.h"
#include "platform/console/console.h"
#include "platform/exceptions.h"
#include "platform/console/log_file.h"
#include "platform/memory/stack_allocator.h"
#include "radix/digit_output.h"
#include "radix/digit_output_swap.h"

namespace tarnex {

BigFloat<wtype>& ConstantFormula_B::compute(BigFloat<wtype>& out, const RunContext& ctx) {
  compute_value(out, ctx);
  // The words may be moved lower in the arena. T is rebased at the same offset from the new base,
  // so T at base + 10 stays at base + 10.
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
    // The registry is picked at compile time by the word width, 64 or 32 bits.
    if constexpr (sizeof(wtype) == 8)
      return kzp::kzp_mul_memory_B(kzp::ram64_registry(), n, (upL_t)tasks, crt);
    else
      return kzp::kzp_mul_memory_B(kzp::ram32_registry(), n, (upL_t)tasks, crt);
  } catch (const kzp::kz_exception&) {
    // Any failure while estimating is reported as this one message.
    throw kzp::kz_exception("Internal Error: Maximum Size Exceeded");
  }
}

void add_digit_output_need(u64_t& need, const DigitCounts& counts, u64_t tasks) {
  // The result carries at most p + 3 words.
  kzp::decimal_output_memory_B<wtype>(counts.precision + 4, counts.decimal, (upL_t)tasks, need);
}

void add_swap_output_need(u64_t& memory, u64_t& disk, const DigitCounts& counts, u64_t tasks, u64_t min_io,
                          u64_t held) {
  const u64_t p = swap_precision(counts.precision);
  // Memory is at least the swap output's own need for p + 4 words.
  memory = std::max(memory, kzp::swap_output_memory(p + 4, counts.decimal, counts.hex, (upL_t)tasks));
  // The hexadecimal output holds no swap file of its own.
  u64_t ram = 0, peak = 0;
  // Only a conversion that can be planned, which returns null here, raises the memory and disk
  // figures. Otherwise both stay as they were.
  if (kzp::decimal_output_memory_S(held, counts.decimal, memory, (upL_t)min_io, (upL_t)tasks, ram, peak) == nullptr) {
    memory = std::max(memory, ram);
    disk = std::max(disk, peak);
  }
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
