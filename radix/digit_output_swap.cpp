#include "radix/digit_output_swap.h"

#include <algorithm>

#include "platform/guarded_block.h"
#include "platform/stack_allocator.h"
#include "radix/cbr_plan.h"

namespace kzp {

namespace {

// Room for the arena's own table and the alignment of its blocks.
constexpr u64_t ARENA_MARGIN = 0x10000;

// The fraction words that n digits of radix R^(1/digits_per_word) need,
// with guard words; the words of x above the point come on top.
u64_t words_for(const SwapFloat& x, u64_t fraction_words) {
  const s64_t top = x.exp + (s64_t)x.L;
  return std::min<u64_t>(x.L, fraction_words + (u64_t)std::max<s64_t>(top, 0));
}

// Runs the in-memory output over an arena on the working memory with the top
// words of x loaded into it.
template <typename Output>
void with_loaded(const SwapRunContext& ctx, const SwapFloat& x, u64_t words, Output&& output) {
  StackAllocator arena(ctx.scratch, ctx.scratch_bytes & ~(upL_t)7);
  {
    OwnedBuffer block(aligned_malloc(&arena, (upL_t)(8 * (words + 4)), 64));
    BigFloat<u64_t> v(static_cast<u64_t*>(block.get()), (upL_t)(words + 4));
    set_SwapFloat(v, x, words >= 2 ? (upL_t)(words - 2) : 0);
    // set_SwapFloat keeps p + 2 words: exactly the words asked for.
    const RunContext rc = ctx.ram_context(&arena);
    output(v, rc);
  }
}

}  // namespace

u64_t swap_output_memory(u64_t words, u64_t decimal, u64_t hex, upL_t tasks) {
  u64_t need = 0;
  if (decimal != 0 && decimal_output_memory_B<u64_t>(words + 4, decimal, tasks, need) != nullptr) return ~u64_t(0);
  // The hexadecimal output: the words and one byte per digit.
  need = std::max(need, 8 * (words + 4) + 16 * (words + 4) + 128);
  return need + ARENA_MARGIN;
}

void write_hex_S(OutputDigitStats& stats, u64_t a, const DigitOutputSettings& settings, const std::string& name,
                 const std::string& suffix, const SwapRunContext& ctx, const SwapFloat& x) {
  if (a == 0) return;
  const u64_t words = words_for(x, a / 16 + 2);
  with_loaded(ctx, x, words, [&](const BigFloat<u64_t>& v, const RunContext& rc) {
    write_hex_B<u64_t>(stats, a, settings, name, suffix, rc, v);
  });
}

void write_decimal_S(OutputDigitStats& stats, u64_t n, const DigitOutputSettings& settings, const std::string& name,
                     const std::string& suffix, const SwapRunContext& ctx, const SwapFloat& x) {
  if (n == 0) return;
  const u64_t words = words_for(x, (u64_t)((double)n / 19.265919722494797) + 4);
  with_loaded(ctx, x, words, [&](const BigFloat<u64_t>& v, const RunContext& rc) {
    write_decimal_B<u64_t>(stats, n, settings, name, suffix, rc, v);
  });
}

}  // namespace kzp
