#include "radix/cbr_swap.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/hashes/hash61.h"
#include "multiply/registry.h"
#include "numbers/swap_float_mul.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/memory/guarded_block.h"
#include "platform/memory/stack_allocator.h"
#include "platform/console/status_line.h"
#include "platform/text.h"
#include "radix/cbr_check.h"
#include "radix/cbr_convert.h"
#include "radix/cbr_plan.h"

namespace kzp {

namespace {

constexpr u64_t R = DecimalRadix<u64_t>::R;
// Room for the arena's table and the alignment of its three blocks.
constexpr u64_t RANGE_MARGIN = 0x10000;
// The smallest range converted in memory: below it the recursion would be
// all disk traffic.
constexpr u64_t MIN_RANGE_WORDS = 64;

// The fraction words that m digit words of 10^19 read: log2(10^19) / 64 words
// a digit and four guard words.
u64_t fraction_words(u64_t m) { return (u64_t)((double)m * (19 * 3.321928094887362 / 64)) + 4; }

// The words of the cyclic product that splits ranges of up to m digit words
// at e with a power of P words. A split keeps only the A' = fraction_words(m -
// e) words of z R^e just below the point, so the product may be longer than
// its transform: with a length f, the words from index f on fold onto the
// indices from 0. The kept words stay clean when none of them folds (f >= A,
// the words of z) and the folded ones land below them (f >= A' + P).
//
//   z R^e:   | A - A' words | kept, A' words | integer part, P words |
//   f = A' + P folds the integer part exactly onto the lowest A - A' words
u64_t split_transform_words(u64_t m, u64_t e, u64_t P) {
  return std::max(fraction_words(m), fraction_words(m - e) + P);
}

// The top A fraction words of x (positions -A .. -1) as a view of its file,
// without zero words on top.
SwapFloat fraction_view(const SwapFloat& x, u64_t A) {
  SwapFloat v;
  if (x.L == 0) return v;
  const s64_t lo = std::max<s64_t>(x.exp, -(s64_t)A);
  s64_t hi = std::min<s64_t>(x.exp + (s64_t)x.L, 0);
  // Zero words on top are found a chunk at a time: a fraction may begin with
  // long runs of them.
  u64_t chunk[256];
  for (bool zero = true; zero && hi > lo;) {
    const s64_t c = std::min<s64_t>(256, hi - lo);
    x.read_padded(chunk, hi - c, (upL_t)c);
    s64_t j = c;
    while (j > 0 && chunk[j - 1] == 0) j--;
    zero = j == 0;
    hi -= c - j;
  }
  if (hi <= lo) return v;
  v.T = x.T;
  v.T.offset += 8 * (u64_t)(lo - x.exp);
  v.L = (upL_t)(hi - lo);
  v.AL = v.L;
  v.exp = lo;
  return v;
}

std::string numbered(const char* stem, u32_t k) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%02u.sf", stem, (unsigned)k);
  return text;
}

// The float of L words times 2^(64 exp) under the name.
SwapFloatO swap_words(const SwapRunContext& ctx, const std::string& name, u64_t* words, upL_t L, s64_t exp) {
  BigFloat<u64_t> v(words, L);
  v.L = L;
  v.exp = exp;
  return SwapFloatO(*ctx.swap, name, v);
}
SwapFloatO single_word(const SwapRunContext& ctx, const std::string& name, u64_t w) {
  u64_t word[1] = {w};
  return swap_words(ctx, name, word, 1, 0);
}

// The residue of a swap float's value, an integer (exp >= 0), mod p.
u64_t hash_integer_S(const SwapRunContext& ctx, const SwapFloat& v, s64_t from) {
  // Words at the positions from .. top; the positions below are the fraction.
  const s64_t top = v.exp + (s64_t)v.L;
  const s64_t lo = std::max(from, v.exp);
  if (v.L == 0 || lo >= top) return 0;
  SwapRef at = v.T;
  at.offset += 8 * (u64_t)(lo - v.exp);
  const u64_t h =
      hash_swap_words(at, (upL_t)(top - lo), 0, static_cast<u64_t*>(ctx.scratch), ctx.scratch_bytes / 8, ctx.status);
  return hash61_mul(h, hash61_word_power<u64_t>(lo));
}

class SwapConverter {
 public:
  SwapConverter(const SwapRunContext& ctx, SwapFile& out, u64_t d, u64_t range_words)
      : ctx_(ctx), mul_(ctx.swap_mul_context()), out_(out), d_(d), range_words_(range_words) {}

  // R^(2^k) for every k with a split of that size: 2^k < d and 2^(k+1) >
  // range_words (a range larger than range_words is cut at its largest power
  // of two, which is above half of it).
  void build_powers(u64_t d) {
    StatusScope scope(ctx_.status);
    scope.push("Squaring...    ", 'W', 1);
    SwapFloatO p = single_word(ctx_, numbered("kqr_CBR_table_", 0), R);
    for (u32_t k = 0; (u64_t(1) << k) < d; k++) {
      if (k > 0) {
        StatusScope level(ctx_.status);
        level.push_count(cbr_label_count<u64_t>(2 * p.L), 'Y', 0);
        level.push("  ", 'Y', 1);
        SwapFloatO q = SwapFloatO_sqr_S(mul_, numbered("kqr_CBR_table_", k), p, 0);
        if ((u64_t(1) << k) > range_words_) powers_.back() = std::move(p);
        p = std::move(q);
      }
      powers_.emplace_back();
    }
    powers_.back() = std::move(p);
  }

  int convert(const SwapFloat& z, u64_t lo, u64_t m, u64_t* next_out, u32_t depth) {
    if (m <= range_words_) return range(z, lo, m, next_out);
    u32_t k = 0;
    while ((u64_t(2) << k) < m) k++;
    const u64_t e = u64_t(1) << k;
    const SwapFloat zA = fraction_view(z, fraction_words(m));
    {
      SwapFloatO y;
      {
        StatusScope scope(ctx_.status);
        scope.push("-  ", 'G', 0);
        SwapFloatO::Transform& table = power_table(k, e);
        scope.push_count(cbr_label_count<u64_t>(zA.L + table.L), 'Y', 0);
        scope.push("  ", 'G', 1);
        // Only the fraction words the bottom part reads: the integer part and
        // the words below them are never formed.
        SwapFloatO::Transform t = SwapFloatO::Transform::forward(zA, *table.setup, numbered("kqr_Ta_", depth), 0);
        y = t.inverse_fmul(table, true, numbered("kqr_CBR_scratch_", depth), 0, (upL_t)fraction_words(m - e) - 2);
      }
      if (SwapConversionHooks::split != nullptr) SwapConversionHooks::split(y);
      StatusScope scope(ctx_.status);
      scope.push("1", 'G', 0);
      const int r = convert(fraction_view(y, fraction_words(m - e)), lo, m - e, next_out, depth + 1);
      if (r != 0) return r;
    }
    u64_t next = 0;
    {
      StatusScope scope(ctx_.status);
      scope.push("0", 'G', 0);
      const int r = convert(zA, lo + m - e, e, &next, depth + 1);
      if (r != 0) return r;
    }
    return overlap(lo, m, e, next);
  }

 private:
  const SwapRunContext& ctx_;
  SwapMulContext mul_;
  SwapFile& out_;
  u64_t d_;
  u64_t range_words_;
  std::vector<SwapFloatO> powers_;
  // The forward transform of each level's power, made at its first split and
  // kept for the others (the transforms' set-ups before them: they outlive them).
  std::vector<std::unique_ptr<SwapTransformHelper>> helpers_;
  std::vector<SwapFloatO::Transform> tables_;

  // The transform of R^(2^k), sized for the longest range the level splits.
  SwapFloatO::Transform& power_table(u32_t k, u64_t e) {
    if (tables_.size() <= k) {
      helpers_.resize(k + 1);
      tables_.resize(k + 1);
    }
    if (!helpers_[k]) {
      const u64_t m = std::min(2 * e, d_);
      helpers_[k] = std::make_unique<SwapTransformHelper>(mul_, (upL_t)split_transform_words(m, e, powers_[k].L));
      tables_[k] = SwapFloatO::Transform::forward(powers_[k], *helpers_[k], numbered("kqr_CBR_ftable_", k), 0);
      powers_[k] = SwapFloatO();
    }
    return tables_[k];
  }

  // m digit words from the top fraction words of z, converted in memory and
  // stored at lo.
  int range(const SwapFloat& z, u64_t lo, u64_t m, u64_t* next_out) {
    const u64_t A = fraction_words(m);
    StatusScope scope(ctx_.status);
    scope.push(":", 'T', 0);
    StackAllocator arena(ctx_.scratch, ctx_.scratch_bytes & ~(upL_t)7);
    OwnedBuffer in(aligned_malloc(&arena, (upL_t)(8 * A), 64));
    OwnedBuffer digits(aligned_malloc(&arena, (upL_t)(8 * m), 64));
    OwnedBuffer block(aligned_malloc(&arena, (upL_t)cbr_memory_bytes<u64_t>(R, m, ctx_.tasks), 64));
    u64_t* words = static_cast<u64_t*>(in.get());
    u64_t* out = static_cast<u64_t*>(digits.get());
    with_label(ctx_.status, " Loading...", 'Y', [&] { z.read_padded(words, -(s64_t)A, (upL_t)A); });
    u64_t next = 0;
    // Without the status line: a range would restart its clock and print a
    // time of its own, once per range; the conversion's labels stay shown.
    const int r = CBRv2_convert_ram<u64_t>(ctx_.tables, R, out + m, m, &next, words + A, (upL_t)A, block.get(),
                                           ctx_.framework, ctx_.tasks, nullptr);
    if (r != 0) return r;
    with_label(ctx_.status, " Storing...", 'Y', [&] { out_.write(8 * lo, 8 * m, out); });
    if (next_out != nullptr) *next_out = next;
    return 0;
  }

  // The digit after the top part against the first digit of the bottom part;
  // a carry across the cut is added to (or taken from) the top part on disk.
  int overlap(u64_t lo, u64_t m, u64_t e, u64_t next) {
    const u64_t cut = lo + m - e;
    u64_t first = 0;
    out_.read(8 * (cut - 1), 8, &first);
    if (next == first) return 0;
    if (next == R - 1 && first == 0) return carry(cut, lo + m, +1);
    if (next == 0 && first == R - 1) return carry(cut, lo + m, -1);
    if (next - first == 1 || first - next == 1) return 0;
    print_error("CBRv2_convert_swap(): Overlap Mismatch", true);
    Console::println_padded16("RL", to_string_commas(m), 'R');
    Console::println_padded16("Expected", to_string_commas(first), 'R');
    Console::println_padded16("Actual", to_string_commas(next), 'R');
    Console::set_colour('w');
    return CBR_OVERLAP_MISMATCH;
  }

  // One unit added to (subtracted from) the words [from, to) of the digit
  // file, read and rewritten from the lowest up in doubling chunks until the
  // carry stops; a carry out of the top word is dropped, as in memory.
  int carry(u64_t from, u64_t to, int sign) {
    u64_t* buffer = static_cast<u64_t*>(ctx_.scratch);
    const u64_t room = std::max<u64_t>(1, ctx_.scratch_bytes / 8);
    u64_t chunk = 1;
    for (u64_t i = from; i < to; i += chunk, chunk = std::min(2 * chunk, room)) {
      chunk = std::min(chunk, to - i);
      out_.read(8 * i, 8 * chunk, buffer);
      bool done = false;
      for (u64_t j = 0; j < chunk && !done; j++) {
        u64_t& w = buffer[j];
        if (sign > 0) {
          done = w != R - 1;
          w = done ? w + 1 : 0;
        } else {
          done = w != 0;
          w = done ? w - 1 : R - 1;
        }
      }
      out_.write(8 * i, 8 * chunk, buffer);
      if (done) break;
    }
    return 0;
  }
};

}  // namespace

u64_t cbr_swap_range_bytes(u64_t m, upL_t tasks) {
  const u64_t block = cbr_memory_bytes<u64_t>(R, m, tasks);
  if (block == ~u64_t(0)) return ~u64_t(0);
  return 8 * fraction_words(m) + 8 * m + block + RANGE_MARGIN;
}

u64_t cbr_swap_range_words(u64_t bytes, upL_t tasks) {
  if (cbr_swap_range_bytes(MIN_RANGE_WORDS, tasks) > bytes) return 0;
  // Doubling, then bisection: the need grows with the range.
  u64_t lo = MIN_RANGE_WORDS, hi = 2 * lo;
  while (hi < (u64_t(1) << 40) && cbr_swap_range_bytes(hi, tasks) <= bytes) {
    lo = hi;
    hi *= 2;
  }
  while (hi - lo > 1) {
    const u64_t mid = lo + (hi - lo) / 2;
    (cbr_swap_range_bytes(mid, tasks) <= bytes ? lo : hi) = mid;
  }
  return lo;
}

namespace {

// The whole conversion in memory when it fits, else the largest range.
u64_t conversion_range_words(u64_t d, u64_t memory, upL_t tasks) {
  const u64_t M = cbr_swap_range_bytes(d, tasks) <= memory ? d : cbr_swap_range_words(memory, tasks);
  return SwapConversionHooks::max_range_words != 0 ? std::min(M, SwapConversionHooks::max_range_words) : M;
}

// Sizes of the swap files, each an upper bound of the file the run makes.
//
// The words of R^v: v log2(R) / 64 and a word for the rest; one more covers
// the rounding of the factor.
u64_t power_words(u64_t v) { return (u64_t)((double)v * (19 * 3.321928094887362 / 64)) + 2; }
// The file of R^(2^k): one word, then the square of R^(2^(k-1)) with the
// product's four spare words.
u64_t power_file(u32_t k) { return k == 0 ? 64 : 8 * (2 * power_words(u64_t(1) << (k - 1)) + 4); }

// The swap transform of a product of up to n words: the largest file it makes
// in `memory` bytes of working memory or more, and the least working memory
// it runs in. The lengths the steps size by are
// bounds (a power's low zero words are not stored, a fraction may be shorter):
// the memory is what a product of any length up to n needs, which is not the
// need of the transform that n words alone would take.
struct TransformSize {
  u64_t file = 0;
  u64_t ram = 0;
};
TransformSize transform_size(u64_t n, u64_t memory, upL_t min_io, upL_t tasks) {
  const SwapFitNeed need = kzp_fit_memory_S(swap64_registry(), n, memory, min_io, tasks);
  return {need.transform, need.memory};
}

}  // namespace

namespace {

// The swap products of the conversion into d digit words with ranges of up to
// M words in memory, by the most words each takes: square(k, n) for the
// square that makes R^(2^k), k = 1 .. K, and split(k, n) for the product of
// every level k split on disk.
template <class Square, class Split>
void conversion_products(u64_t d, u64_t M, Square&& square, Split&& split) {
  if (d <= M) return;
  u32_t K = 0;
  while ((u64_t(2) << K) < d) K++;
  for (u32_t k = 1; k <= K; k++) square(k, 2 * power_words(u64_t(1) << (k - 1)));
  for (u32_t k = 0; k <= K; k++) {
    const u64_t e = u64_t(1) << k;
    if (2 * e <= M) continue;
    split(k, split_transform_words(std::min(2 * e, d), e, power_words(e)));
  }
}

// The swap products of the proof of d digit words: square(L, n) for each
// square of the powering, of a power of up to L words, and then the final
// product (L, n) of the power R^d and the fraction.
template <class Square, class Final>
void check_products(u64_t d, Square&& square, Final&& product) {
  int top = 63;
  while (((d >> top) & 1) == 0) top--;
  u64_t v = 1;
  for (int bit = top - 1; bit >= 0; bit--) {
    const u64_t L = power_words(v);
    square(L, 2 * L);
    v = 2 * v + ((d >> bit) & 1);
  }
  const u64_t L = power_words(d);
  product(L, fraction_words(d) + L);
}

}  // namespace

std::vector<u64_t> cbr_swap_product_bounds(u64_t d, u64_t memory, upL_t tasks) {
  std::vector<u64_t> bounds;
  if (d == 0) return bounds;
  auto add = [&](u64_t, u64_t n) { bounds.push_back(n); };
  conversion_products(d, std::max(conversion_range_words(d, memory, tasks), MIN_RANGE_WORDS), add, add);
  check_products(d, add, add);
  return bounds;
}

void kzd_CBRv2_memory_S(u64_t d, u64_t memory, upL_t min_io, upL_t tasks, u64_t& ram, u64_t& disk) {
  ram = cbr_swap_range_bytes(std::min(d, MIN_RANGE_WORDS), tasks);
  disk = 0;
  const u64_t M = std::max(conversion_range_words(d, memory, tasks), MIN_RANGE_WORDS);
  // Squaring: the powers kept for the splits, the one in hand, its square
  // and the square's transform.
  u64_t kept = 0;
  // Converting: each level split holds its power or the power's transform
  // (both while the one is made from the other), the fraction's transform of
  // the split in hand, and the bottom fractions of the splits above it.
  u64_t levels = 0, largest_power = 0, largest_transform = 0, fractions = 0;
  conversion_products(
      d, M,
      [&](u32_t k, u64_t n) {
        const TransformSize t = transform_size(n, memory, min_io, tasks);
        ram = std::max(ram, t.ram);
        disk = std::max(disk, kept + power_file(k - 1) + t.file + power_file(k));
        if ((u64_t(1) << k) > M) kept += power_file(k - 1);
      },
      [&](u32_t k, u64_t n) {
        const u64_t e = u64_t(1) << k;
        const TransformSize t = transform_size(n, memory, min_io, tasks);
        ram = std::max(ram, t.ram);
        levels += std::max(power_file(k), t.file);
        largest_power = std::max(largest_power, power_file(k));
        largest_transform = std::max(largest_transform, t.file);
        fractions += 8 * (fraction_words(std::min(e, d - e)) + 2);
      });
  disk = std::max(disk, levels + largest_power + largest_transform + fractions);
}

int kzd_CBRv2_scratch_S(u64_t d, u64_t memory, upL_t min_io, upL_t tasks, u64_t& ram, u64_t& disk) {
  ram = 0;
  disk = 0;
  if (d == 0) return 0;
  // Products are taken over swap, as every swap estimate takes them: one that
  // fits the working memory runs there and makes no transform file.
  check_products(
      d,
      // Powering: the power in hand, its square's transform and the square;
      // then the square and the square times R.
      [&](u64_t L, u64_t n) {
        const TransformSize t = transform_size(n, memory, min_io, tasks);
        ram = std::max(ram, t.ram);
        disk = std::max({disk, 8 * (L + 8) + t.file + 8 * (n + 8), 16 * (n + 8)});
      },
      // The product: its two transforms, or one beside the power or the
      // product's integer part; in memory, the power and the whole product.
      [&](u64_t L, u64_t n) {
        const TransformSize t = transform_size(n, memory, min_io, tasks);
        ram = std::max(ram, t.ram);
        disk = std::max({disk, 2 * t.file, t.file + 8 * (L + 8), 8 * (L + 8) + 8 * (n + 8)});
      });
  return 0;
}

int CBRv2_convert_swap(const SwapRunContext& ctx, SwapFile& out, u64_t d, const SwapFloat& x) {
  u64_t M = conversion_range_words(d, ctx.scratch_bytes, ctx.tasks);
  if (SwapConversionHooks::max_range_words != 0) M = std::min(M, SwapConversionHooks::max_range_words);
  if (M == 0) fatal_error("Memory Allocation Failure.");
  StatusScope scope(ctx.status);
  scope.restart();
  SwapConverter converter(ctx, out, d, M);
  const SwapFloat z = fraction_view(x, fraction_words(d));
  if (d > M) converter.build_powers(d);
  scope.push("Converting...  ", 'W', 1);
  const int r = converter.convert(z, 0, d, nullptr, 0);
  scope.print_time('T');
  return r;
}

u64_t hash_swap_words_radix(const SwapRunContext& ctx, SwapFile& out, u64_t d) {
  return hash_swap_words_in_radix(SwapRef{&out, 0}, (upL_t)d, R, 0, static_cast<u64_t*>(ctx.scratch),
                                  ctx.scratch_bytes / 8, ctx.status);
}

int CBRv2_power_table_S(const SwapRunContext& ctx, u64_t d, const SwapFloat& x, u64_t& residue) {
  residue = 0;
  const SwapFloat xk = fraction_view(x, fraction_words(d));
  if (d == 0 || xk.L == 0) return 0;
  const SwapMulContext mul = ctx.swap_mul_context();
  StatusScope scope(ctx.status);
  scope.restart();
  u64_t expected = hash61_word(R);
  pow_mod_M61(expected, d);

  // R^d by left-to-right square-and-multiply, every product exact: in the
  // working memory while a square and its transform fit there, then over
  // swap, each step's power in a file of its own while the one before it is
  // read.
  SwapFloatO power;
  {
    StatusScope powering(ctx.status);
    powering.push("Powering...   ", 'W', 1);
    int top = 63;
    while (((d >> top) & 1) == 0) top--;
    int bit = top - 1;
    u64_t* words = static_cast<u64_t*>(ctx.scratch);
    u64_t m = 0, g = 1, z = 0;
    words[0] = R;
    const u64_t cap = SwapConversionHooks::memory_power_words;
    for (; bit >= 0 && (cap == 0 || g <= cap); bit--)
      if (!cbr_power_step<u64_t>(ctx.tables, R, ((d >> bit) & 1) != 0, words, ctx.scratch_bytes, m, g, z, ctx.framework,
                                 ctx.tasks, ctx.status))
        break;
    power = swap_words(ctx, "kqr_CBR_power.sf", words + m, (upL_t)g, (s64_t)z);
    for (; bit >= 0; bit--) {
      StatusScope step(ctx.status);
      step.push_count(cbr_label_count<u64_t>(power.L), 'W', 0);
      step.push("  ", 'W', 1);
      SwapFloatO q = SwapFloatO_sqr_S(mul, numbered("kqr_CBR_square_", (u32_t)bit), power, 0);
      power = SwapFloatO();
      if ((d >> bit) & 1)
        SwapFloatO_mul_uW_S(power, mul, numbered("kqr_CBR_power_", (u32_t)bit), q, R);
      else
        power = std::move(q);
    }
  }
  u64_t actual = 0;
  {
    StatusScope hashing(ctx.status);
    hashing.push("Hashing Power...  ", 'W', 1);
    actual = hash_integer_S(ctx, power, power.exp);
  }
  if (actual != expected) {
    print_error("Radix Conversion: Power Hash Mismatch", true);
    Console::println_padded16("Expected", to_string_commas(expected), 'R');
    Console::println_padded16("Actual  ", to_string_commas(actual), 'R');
    Console::set_colour('w');
    return CBR_POWER_HASH_MISMATCH;
  }

  // Only the integer part of x_k R^d is kept. Over swap the power's
  // transform is made first and the power itself goes before the fraction's
  // transform comes: two transforms are the most disk the check holds.
  SwapFloatO product;
  {
    StatusScope multiplying(ctx.status);
    multiplying.push("Multiplying...    ", 'W', 0);
    multiplying.push_count(cbr_label_count<u64_t>((power.L + xk.L) / 2), 'Y', 1);
    const upL_t total = power.L + xk.L;
    const s64_t top = power.exp + xk.exp + (s64_t)total;
    if (SwapMul64_dispatch_can_mul_fast(mul, total) || top < 2) {
      product = SwapFloatO_mul_S(mul, "kqr_Product.sf", xk, power, 0, false);
    } else {
      SwapTransformHelper H(mul, total);
      auto step = [&](const char* label, auto&& op) { with_label(ctx.status, label, 'T', op); };
      SwapFloatO::Transform tp, tx;
      step("  MA-", [&] {
        tp = SwapFloatO::Transform::forward(power, H, "kqr_Ta.sf", 0);
        power = SwapFloatO();
      });
      step("  MB-", [&] { tx = SwapFloatO::Transform::forward(xk, H, "kqr_Tb.sf", 0); });
      // The words from the point up: the window [top - (top - 2) - 2, top).
      step("  MI-", [&] { product = tx.inverse_fmul(tp, false, "kqr_Product.sf", top, (upL_t)(top - 2)); });
    }
    power = SwapFloatO();
  }
  {
    StatusScope hashing(ctx.status);
    hashing.push("Hashing Binary... ", 'W', 1);
    // The integer part: the words at the positions from 0 up.
    residue = hash_integer_S(ctx, product, 0);
  }
  scope.print_time('T');
  return 0;
}

}  // namespace kzp
