#include "radix/digit_output_swap.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/guarded_block.h"
#include "platform/log_file.h"
#include "platform/stack_allocator.h"
#include "platform/text.h"
#include "radix/cbr_plan.h"
#include "radix/radix_kernels.h"

namespace kzp {

namespace {

// Room for the arena's own table and the alignment of its blocks.
constexpr u64_t ARENA_MARGIN = 0x10000;

// The hexadecimal output streams the fraction through a window of this many
// words at most (8 bytes a word and 16 digit bytes).
constexpr u64_t HEX_WINDOW_WORDS = u64_t(1) << 16;
constexpr u64_t HEX_WINDOW_BYTES = 24 * HEX_WINDOW_WORDS;
// What a compressed digit writer needs at least for its word buffer.
constexpr u64_t WRITER_MIN_BYTES = u64_t(1) << 20;

// The words a fraction is read by: fraction word k (k = 1, 2, ...) has the
// weight 2^(-64 k), so it stands at the position -k; the integer word at 0.
//
//   positions:  ... |   -2   |   -1   |  0  |  1 ...
//   words:          | word 2 | word 1 | int | (nothing)
struct SwapFraction {
  const SwapFloat& x;
  u64_t integer = 0;

  explicit SwapFraction(const SwapFloat& v) : x(v) {
    const s64_t top = x.exp + (s64_t)x.L;
    if (x.L != 0 && top != 0 && top != 1) fatal_error("Number is out of range.");
    if (x.L != 0) integer = x.get_word(0);
  }
  // Fraction words k0 .. k0 + count - 1 into dst, the lowest weight first
  // (dst[count - 1] is word k0); zeros below the stored words.
  void read(u64_t* dst, u64_t k0, upL_t count) const {
    if (x.L == 0) {
      std::fill(dst, dst + count, u64_t(0));
      return;
    }
    x.read_padded(dst, -(s64_t)(k0 + count - 1), count);
  }
};

void sample(const SwapRunContext& ctx) {
  if (ctx.samples != nullptr) ctx.samples->push_back(ClockSample::take());
}

}  // namespace

u64_t swap_output_memory(u64_t words, u64_t decimal, u64_t hex, upL_t tasks) {
  u64_t need = 0;
  if (decimal != 0 && decimal_output_memory_B<u64_t>(words + 4, decimal, tasks, need) != nullptr) return ~u64_t(0);
  if (hex != 0) need = std::max(need, std::min(HEX_WINDOW_BYTES, 24 * (hex / 16 + 1)) + WRITER_MIN_BYTES);
  return need + ARENA_MARGIN;
}

void write_hex_S(OutputDigitStats& stats, u64_t a, const DigitOutputSettings& settings, const std::string& name,
                 const std::string& suffix, const SwapRunContext& ctx, const SwapFloat& x) {
  constexpr u64_t S = 16;
  if (a == 0) return;
  sample(ctx);
  Console::print("Writing Hexadecimal Digits:   ");
  LogFile::log(ctx.log, "Writing hexadecimal Digits");
  const SwapFraction f(x);

  // The window: as many words as fit half the working memory (the other half
  // is the compressed writer's buffer), at most HEX_WINDOW_WORDS.
  const u64_t words = (a + S - 1) / S;
  const u64_t fit = (ctx.scratch_bytes / 2) / 24;
  if (fit == 0) fatal_error("Requested buffer size is too small.");
  const u64_t K = std::min({words, HEX_WINDOW_WORDS, fit});
  StackAllocator arena(ctx.scratch, ctx.scratch_bytes & ~(upL_t)7);
  OwnedBuffer word_block(aligned_malloc(&arena, (upL_t)(8 * K), 64));
  OwnedBuffer digit_block(aligned_malloc(&arena, (upL_t)(S * K), 64));
  u64_t* window = static_cast<u64_t*>(word_block.get());
  u8_t* digits = static_cast<u8_t*>(digit_block.get());

  std::string first_digits;
  {
    u64_t top[4];
    f.read(top, 1, 4);
    hex_words_to_string<u64_t>(first_digits, a, top + 4, 4, f.integer);
  }
  {
    // Finished, not just destroyed: a failed flush or close is reported, and
    // a failure on the way leaves the files incomplete.
    std::unique_ptr<DigitWriter> writer = make_digit_writer(name, suffix, &arena, settings, 16, first_digits);
    for (u64_t k = 0; k < words; k += K) {
      const u64_t c = std::min(K, words - k);
      f.read(window, k + 1, (upL_t)c);
      hex_words_to_chars(digits, window, c);
      const u64_t count = std::min(S * c, a - S * k);
      count_digits_hex(stats.counts, digits, count, S * k);
      writer->write(digits, (upL_t)count);
    }
    writer->finish();
  }
  Console::print(to_string_commas(a));
  Console::println("  digits written");
}

namespace {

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

// The fraction words that n digits of radix R^(1/digits_per_word) need,
// with guard words; the words of x above the point come on top.
u64_t words_for(const SwapFloat& x, u64_t fraction_words) {
  const s64_t top = x.exp + (s64_t)x.L;
  return std::min<u64_t>(x.L, fraction_words + (u64_t)std::max<s64_t>(top, 0));
}

}  // namespace

void write_decimal_S(OutputDigitStats& stats, u64_t n, const DigitOutputSettings& settings, const std::string& name,
                     const std::string& suffix, const SwapRunContext& ctx, const SwapFloat& x) {
  if (n == 0) return;
  const u64_t words = words_for(x, (u64_t)((double)n / 19.265919722494797) + 4);
  with_loaded(ctx, x, words, [&](const BigFloat<u64_t>& v, const RunContext& rc) {
    write_decimal_B<u64_t>(stats, n, settings, name, suffix, rc, v);
  });
}

}  // namespace kzp
