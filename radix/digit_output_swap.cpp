#include "radix/digit_output_swap.h"

#include <algorithm>

#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/memory/guarded_block.h"
#include "platform/console/log_file.h"
#include "platform/memory/stack_allocator.h"
#include "platform/text.h"
#include "platform/hashes/hash61.h"
#include "platform/console/status_line.h"
#include "platform/console/terminal.h"
#include "radix/cbr_plan.h"
#include "radix/cbr_swap.h"
#include "radix/digit_previews.h"
#include "radix/radix_kernels.h"

namespace kzp {

namespace {

// Room for the arena's own table and the alignment of its blocks.
constexpr u64_t ARENA_MARGIN = 0x10000;

// The hexadecimal output asks for a window of this many words (8 bytes a word
// and 16 digit bytes) at most; it streams through half the working memory it
// is given.
constexpr u64_t HEX_WINDOW_BYTES = 24 * (u64_t(1) << 16);
// The decimal conversion asks for the memory of ranges of this many digit
// words (about 1.2 million digits); it uses larger ones when it has the memory.
constexpr u64_t DECIMAL_RANGE_WORDS = u64_t(1) << 16;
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

// The words a chunk of digits takes in half the working memory, at `bytes` a
// word (its own 8 and its digits', twice); fewer than 16 end the run.
u64_t chunk_words(const SwapRunContext& ctx, u64_t bytes) {
  const u64_t c = ctx.scratch_bytes / (2 * bytes);
  if (c < 16) fatal_error("Memory Allocation Failure.");
  return c;
}

// The line of digits written so far: on a terminal it is drawn again after
// every chunk; elsewhere it is printed once, whole, when the digits are out.
void show_written(const char* label, u64_t written) {
  if (!Terminal::stdout_is_terminal()) return;
  Console::clear_line(79);
  Console::print(label);
  Console::print(to_string_commas(written));
  Console::print("  digits written");
}
void end_written(u64_t total) {
  if (Terminal::stdout_is_terminal()) {
    Console::newline();
    return;
  }
  Console::print(to_string_commas(total));
  Console::println("  digits written");
}

}  // namespace

u64_t swap_output_memory(u64_t words, u64_t decimal, u64_t hex, upL_t tasks) {
  (void)words;
  u64_t need = 0;
  if (decimal != 0) {
    // A range of the conversion in memory (larger ones are cut on disk), and
    // a chunk of digit words with its digits beside a compressed writer.
    const u64_t m = std::min(swap_decimal_words(decimal), DECIMAL_RANGE_WORDS);
    const u64_t range = cbr_swap_range_bytes(m, tasks);
    if (range == ~u64_t(0)) return ~u64_t(0);
    need = std::max(range, 2 * (8 + 19) * m + WRITER_MIN_BYTES);
  }
  if (hex != 0) need = std::max(need, std::min(HEX_WINDOW_BYTES, 24 * (hex / 16 + 1)) + WRITER_MIN_BYTES);
  return need + ARENA_MARGIN;
}

const char* decimal_output_memory_S(u64_t held, u64_t digits, u64_t memory, upL_t min_io, upL_t tasks, u64_t& ram,
                                    u64_t& disk) {
  if (digits == 0) return nullptr;
  const u64_t d = swap_decimal_words(digits);
  u64_t ram1 = 0, disk1 = 0, ram2 = 0, disk2 = 0;
  try {
    kzd_CBRv2_memory_S(d, memory, min_io, tasks, ram1, disk1);
    kzd_CBRv2_scratch_S(d, memory, min_io, tasks, ram2, disk2);
  } catch (const kz_exception&) {
    return "Internal Error: Maximum Size Exceeded";
  }
  ram = std::max({ram, ram1, ram2});
  disk = std::max(disk, held + 8 * d + std::max(disk1, disk2));
  return nullptr;
}

void write_hex_S(OutputDigitStats& stats, u64_t a, const DigitOutputSettings& settings, const std::string& name,
                 const std::string& suffix, const SwapRunContext& ctx, const SwapFloat& x) {
  constexpr u64_t S = 16;
  if (a == 0) return;
  sample(ctx);
  const char* label = "Writing Hexadecimal Digits:   ";
  Console::print(label);
  LogFile::log(ctx.log, "Writing hexadecimal Digits");
  const SwapFraction f(x);

  // The window: as many words as fit half the working memory (the other half
  // is the compressed writer's buffer).
  const u64_t words = (a + S - 1) / S;
  const u64_t K = std::min(words, chunk_words(ctx, 8 + S));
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
      show_written(label, S * k + count);
    }
    writer->finish();
  }
  end_written(a);
}

void write_decimal_S(OutputDigitStats& stats, u64_t n, const DigitOutputSettings& settings, const std::string& name,
                     const std::string& suffix, const SwapRunContext& ctx, const SwapFloat& x) {
  constexpr u64_t R = DecimalRadix<u64_t>::R;
  constexpr u64_t D = 19;
  if (n == 0) return;
  sample(ctx);
  Console::println("Base Converting:");
  LogFile::log(ctx.log, "Base Converting");
  const SwapFraction f(x);
  if (f.integer > R - 1) fatal_error("Number is out of range.");
  const RunContext rc = ctx.ram_context(nullptr);

  // The digit words live in a swap file of their own until the digits are
  // written; destroying it deletes it, also on the way out of a failure.
  const u64_t d = swap_decimal_words(n);
  std::unique_ptr<SwapFile> result = ctx.swap->make_swapfile_u64(d, "kqr_R.sf");
  if (ctx.usage != nullptr) ctx.usage->start();
  for (int attempt = 1;; attempt++) {
    if (CBRv2_convert_swap(ctx, *result, d, x) == 0) break;
    digit_output_attempt_failed(rc, attempt, "Radix Conversion Failed - Reattempting...", "Radix Conversion Failed");
  }
  if (ctx.usage != nullptr) ctx.usage->stop();
  Console::newline();
  if (SwapConversionHooks::converted != nullptr) SwapConversionHooks::converted(*result, d);

  // The proof, before any file is made: the residue of the decimal words
  // against floor(x R^d) formed in binary.
  Console::println("Verifying Base Conversion...");
  LogFile::log(ctx.log, "Verifying Base Conversion");
  u64_t R0 = 0;
  {
    StatusScope scope(ctx.status);
    scope.push("Hashing Decimal...  ", 'W', 1);
    R0 = hash_swap_words_radix(ctx, *result, d);
  }
  u64_t low[3], top[3];
  result->read(0, sizeof low, low);
  result->read(8 * (d - 3), sizeof top, top);
  stats.binary_hash = decimal_output_hash<u64_t>(R0, low, n, d, f.integer);
  u64_t B0 = 0;
  for (int attempt = 1;; attempt++) {
    if (CBRv2_power_table_S(ctx, d, x, B0) == 0) break;
    digit_output_attempt_failed(rc, attempt, "Verification Failed - Reattempting...", "Verification Failed");
  }
  // The last converted word may be one unit off the floor.
  if (B0 != R0 && hash61_sub(R0, B0) != 1 && hash61_sub(B0, R0) != 1) {
    Console::set_colour('R');
    Console::println("R = " + std::to_string(R0));
    Console::println("B = " + std::to_string(B0));
    fatal_error("Base Conversion Failed: Checksum Mismatch");
  }

  const char* label = "Writing Decimal Digits:   ";
  Console::print(label);
  LogFile::log(ctx.log, "Writing Decimal Digits");
  std::string first_digits;
  dec_words_to_string<u64_t>(first_digits, n, top + 3, 3, f.integer);
  // Chunks of digit words from the top down through half the working memory;
  // the other half is a compressed writer's buffer.
  const u64_t c = std::min(d, chunk_words(ctx, 8 + D));
  StackAllocator arena(ctx.scratch, ctx.scratch_bytes & ~(upL_t)7);
  OwnedBuffer word_block(aligned_malloc(&arena, (upL_t)(8 * c), 64));
  OwnedBuffer digit_block(aligned_malloc(&arena, (upL_t)(D * c), 64));
  u64_t* words = static_cast<u64_t*>(word_block.get());
  u8_t* digits = static_cast<u8_t*>(digit_block.get());
  // The last digits: from the position the in-memory record starts at.
  const u64_t tail_first = n <= 100 ? 0 : (n - 51) / 50 * 50;
  stats.last_digits.first = tail_first;
  {
    std::unique_ptr<DigitWriter> writer = make_digit_writer(name, suffix, &arena, settings, 10, first_digits);
    u64_t written = 0;
    for (u64_t end = d; written < n;) {
      const u64_t w = std::min(c, end);
      result->read(8 * (end - w), 8 * w, words);
      end -= w;
      dec_words_to_chars(digits, words, w);
      const u64_t count = std::min(D * w, n - written);
      for (u64_t i = std::max(written, tail_first); i < written + count; i++)
        stats.last_digits.text[i - tail_first] = (char)('0' + digits[i - written]);
      count_digits_dec(stats.counts, digits, count, written);
      writer->write(digits, (upL_t)count);
      written += count;
      show_written(label, written);
    }
    stats.last_digits.text[n - tail_first] = 0;
    stats.reader = writer->finish();
  }
  end_written(n);
}

}  // namespace kzp
