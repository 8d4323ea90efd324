/*
 * Plans the radix conversion. From the radix and digit count it derives the recursion depth, the
 * leaf size and R^leaf_digits in words, the word counts of each level's power and product, the
 * fan-out and task count of each level, and the byte layout of the power table, work area and
 * transform buffers. kzp_CBRv2_ci_btrf_init is the entry point. It fills in the radix facts, then
 * calls CBRv2_leaf_power, then assigns fan-out and tasks, and finally calls
 * kzp_CBRv2_ci_btrf_ap_make, which reads all of those. cbr_memory_bytes runs the same init with no
 * lookup tables only to add up the sizes.
 */
#include "radix/cbr_plan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "multiply/multiplier.h"
#include "multiply/registry.h"
#include "words/kernels.h"
#include "numbers/transform_products.h"
#include "platform/errors.h"
#include "multiply/mul_context.h"
#include "platform/word_mul.h"

namespace kzp {

namespace {

// Rounds up to a multiple of 64, e.g. 100 becomes 128, so that sizes built from it stay in whole
// 64-byte lines.
constexpr u64_t round64(u64_t x) { return (x + 63) & ~u64_t(63); }

// The 64- or 32-bit builder is chosen by the type of the null pointer tag; it is used when no
// lookup tables are given.
BasicTransform* dispatch_make(void* storage, upL_t n, u64_t tasks, u64_t*) {
  return RamMul64_dispatch_make(storage, n, (upL_t)tasks);
}
BasicTransform* dispatch_make(void* storage, upL_t n, u64_t tasks, u32_t*) {
  return RamMul32_dispatch_make(storage, n, (upL_t)tasks);
}

// x[0 .. n) squared into out[0 .. 2n) by the basecase kernels (n <= 8).
void square_words(u64_t* out, const u64_t* x, upL_t n) { kzb_MULB_c64i_mulB(out, x, n, x, n); }
void square_words(u32_t* out, const u32_t* x, upL_t n) { kzb_MULB_c32i_mulB(out, x, n, x, n); }

// The same null-pointer tag picks the registry of the word size.
const RamRegistry64& ram_registry(u64_t*) { return ram64_registry(); }
const RamRegistry32& ram_registry(u32_t*) { return ram32_registry(); }

// The algorithm of the registry's row for n words, or of the row after it when
// that row is Karatsuba's, n reaches cbr_transform_words<W>() and the largest
// product passes Karatsuba's row: the lookup tables, sized for the largest
// product, then hold the next row's table.
template <typename W>
const auto& split_algorithm(upL_t n, u64_t largest) {
  const auto& rows = ram_registry((W*)nullptr).rows();
  for (size_t i = 0; i < rows.size(); i++) {
    // Rows are scanned in order, and the first row whose threshold admits n is the one used.
    if (n > rows[i].threshold) continue;
    const bool karatsuba = std::strcmp(rows[i].algorithm->code, "BKT") == 0;
    if (karatsuba && n >= cbr_transform_words<W>() && largest > rows[i].threshold && i + 1 < rows.size())
      return *rows[i + 1].algorithm;
    return *rows[i].algorithm;
  }
  // Reached only when no row's threshold admits n.
  throw_no_algorithm();
}

// A context to build a transform in: only the transform is built here, the
// scratch is the caller's business.
MulContext transform_context(const LookupTables* tables, BasicParallelizer* framework, u64_t tasks) {
  MulContext ctx;
  ctx.tables = tables;
  ctx.framework = framework;
  ctx.tasks = (upL_t)tasks;
  ctx.scratch = nullptr;
  ctx.scratch_bytes = ~upL_t(0);
  return ctx;
}

}  // namespace

template <typename W>
BasicTransform* cbr_split_transform(const CBRv2Plan<W>& plan, void* storage, const LookupTables* tables,
                                    BasicParallelizer* framework, upL_t n, u64_t tasks) {
  // The largest product passed is the top level's.
  const auto& algorithm = split_algorithm<W>(n, plan.product_words[plan.levels - 1]);
  // With no tables (a sizing pass from cbr_memory_bytes), the transform is built only so that its
  // buffer and scratch sizes can be read.
  if (tables == nullptr) return algorithm.make_transform(storage, n, (upL_t)tasks);
  BasicTransform* t = algorithm.make_transform(transform_context(tables, framework, tasks), storage, n);
  check_transform_table(tables, *t);
  return t;
}

template <typename W>
BasicTransform* cbr_transform(void* storage, const LookupTables* tables, BasicParallelizer* framework, upL_t n,
                              u64_t tasks) {
  if (tables == nullptr) return dispatch_make(storage, n, tasks, (W*)nullptr);
  return prepare_transform<W>(transform_context(tables, framework, tasks), n, storage);
}

template <typename W>
void CBRv2_leaf_power(CBRv2Plan<W>& plan, u64_t length) {
  u32_t levels = 0;
  while (length >= 16) {
    length = (length + 1) / 2;
    levels++;
  }
  plan.levels = levels;
  plan.leaf_digits = length;
  plan.leaf_power_zero_words = 0;
  plan.leaf_power_words = 0;
  if (levels == 0) return;

  // R^leaf_digits by left-to-right binary exponentiation over the bits below
  // the top bit of leaf_digits (8..15: the value never passes 16 words).
  W* v = plan.leaf_power;
  std::memset(v, 0, sizeof(plan.leaf_power));
  v[0] = plan.radix;
  upL_t n = 1;
  // Finds the top set bit; leaf_digits is 8..15 here, because levels > 0.
  int top = 63;
  while (((plan.leaf_digits >> top) & 1) == 0) top--;
  for (int bit = top - 1; bit >= 0; bit--) {
    // The square is written into v, so its input is read from a copy.
    W copy[16];
    std::memcpy(copy, v, n * sizeof(W));
    // A one-word value is squared by mul_wide into two words.
    if (n == 1) {
      W hi;
      v[0] = mul_wide(copy[0], copy[0], hi);
      v[1] = hi;
    } else {
      square_words(v, copy, n);
    }
    n *= 2;
    // The square of an n-word value with a nonzero top word has 2n or 2n-1 words, so one trim
    // restores a nonzero top word.
    if (v[n - 1] == 0) n--;
    if ((plan.leaf_digits >> bit) & 1) {
      W carry = kzp_mul_uW_ip(v, n, plan.radix, (W)0);
      // The multiply's carry becomes a new top word.
      if (carry != 0) v[n++] = carry;
    }
  }
  // Low zero words come from R's factor of two. For 64-bit words and R = 2^32, R^13 = 2^416 gives
  // 6 zero words and 1 significant word.
  u64_t zeros = 0;
  while (v[zeros] == 0) zeros++;
  plan.leaf_power_zero_words = zeros;
  plan.leaf_power_words = n - zeros;
}

template <typename W>
void kzp_CBRv2_ci_btrf_ap_make(CBRv2Plan<W>& plan, const LookupTables* tables, BasicParallelizer* framework) {
  constexpr u64_t WORD_BITS_ = 8 * sizeof(W);
  // Words per 64-byte line: 8 for u64_t, 16 for u32_t.
  constexpr u64_t WORDS_PER_LINE = 64 / sizeof(W);
  plan.buffer_bytes = 0;
  plan.extra_bytes = 0;
  const u64_t lp = plan.leaf_power_zero_words + plan.leaf_power_words;
  if (plan.levels == 0) {
    plan.power_offset[0] = 0;
    plan.first_split_level = 0;
    // With no splits the work area holds only the leaf power, rounded up to whole lines.
    plan.work_words = (lp + WORDS_PER_LINE - 1) / WORDS_PER_LINE * WORDS_PER_LINE;
    return;
  }
  u64_t S = 0;
  u64_t G = lp;
  s32_t g = 0;
  for (u32_t i = 0; i < plan.levels; i++) {
    const u64_t digits = plan.leaf_digits << i;
    // A is the words of R^digits plus four guard words, and D is its whole low zero words.
    // Example: R = 10, 64-bit words, leaf 13, i = 2 gives digits 52, A = floor(52 * 0.0519) + 4 =
    // 6, D = 52 / 64 = 0, so the product has 12 words.
    const u64_t A = (u64_t)((double)digits * plan.digit_words) + 4;
    const u64_t D = (u64_t)plan.radix_tz * digits / WORD_BITS_;
    plan.level_words[i] = A;
    plan.power_zero_words[i] = D;
    plan.product_words[i] = 2 * A - D;
  }
  for (u32_t i = 0; i < plan.levels; i++) {
    const u64_t A = plan.level_words[i];
    const u64_t C = plan.product_words[i];
    // Fan-out rises toward level 0, so the levels at max_fanout are the lowest ones. g ends one
    // above the highest of them, and G adds 2A words for each. When max_fanout is 0 every level
    // matches and g = levels.
    if (plan.level_fanout[i] == plan.max_fanout) {
      g = (s32_t)i + 1;
      G += 2 * A;
    }
    plan.power_offset[i] = S;

    // The power table is transformed with power_tasks tasks and read with the
    // level's own task count: both must lay the buffer out alike.
    alignas(64) unsigned char a[TRANSFORM_STORAGE_BYTES];
    alignas(64) unsigned char b[TRANSFORM_STORAGE_BYTES];
    BasicTransform* level = cbr_split_transform<W>(plan, a, tables, framework, (upL_t)C, plan.level_tasks[i]);
    BasicTransform* power = cbr_split_transform<W>(plan, b, tables, framework, (upL_t)C, plan.power_tasks);
    if (level->buffer_bytes != power->buffer_bytes) fatal_error("kzp_CBRv2_ci_btrf_ap_make(): Thread Inconsistancy");
    const int F = plan.level_fanout[i];
    // A level with fan-out F runs 2^F products at once, each with its own 64-byte-rounded buffer.
    plan.buffer_bytes = std::max(plan.buffer_bytes, round64(level->buffer_bytes) << F);
    const u64_t extra = std::max(level->scratch_bytes, power->scratch_bytes);
    plan.extra_bytes = std::max(plan.extra_bytes, round64(extra) << F);
    // S advances by the running maximum of buffer_bytes over levels 0..i, not only by level i's
    // own size.
    S += plan.buffer_bytes;
  }
  // The last offset is the whole power table's size in bytes.
  plan.power_offset[plan.levels] = S;
  plan.first_split_level = g;
  plan.work_words = (G + WORDS_PER_LINE - 1) / WORDS_PER_LINE * WORDS_PER_LINE;
}

template <typename W>
int kzp_CBRv2_ci_btrf_init(CBRv2Plan<W>& plan, const LookupTables* tables, W R, u64_t length,
                           BasicParallelizer* framework, u64_t split_tasks, u64_t power_tasks) {
  // Rejecting R < 2 here also keeps the trailing-zero loop below from running forever on R = 0.
  if (R < 2) return -3;
  constexpr double WORD_BITS_ = 8.0 * sizeof(W);
  plan.radix = R;
  plan.length = length;
  plan.framework = framework;
  plan.transforms = nullptr;
  std::fill(plan.level_transform, plan.level_transform + CBR_LEVEL_SLOTS, nullptr);
  s64_t tz = 0;
  while (((R >> tz) & 1) == 0) tz++;
  plan.radix_tz = tz;
  // The constant is log2(e), so this is log2(R).
  const double log2R = std::log((double)R) * 1.4426950408889634;
  plan.digit_words = log2R / WORD_BITS_;
  // Excludes the trailing zero bits that every digit's power contributes as zero words.
  plan.digit_sig_words = (log2R - (double)tz) / WORD_BITS_;

  CBRv2_leaf_power(plan, length);
  const u32_t levels = plan.levels;

  // The eight lowest levels never add fan-out. c stops at 63: a plan has at
  // most 63 levels, so no fan-out reaches it, and a task count above 2^63
  // (SIZE_MAX from a library caller) has no power of two to stop at.
  s32_t c = 0;
  while (c < 63 && ((u64_t)1 << c) < split_tasks) c++;
  // With 6 tasks and 12 levels, m = min(3, 4) = 3, split_tasks stays min(8, 6) = 6 and power_tasks
  // is capped at 8.
  const s32_t m = std::min(c, std::max((s32_t)levels - 8, 0));
  plan.max_fanout = m;
  plan.split_tasks = std::min((u64_t)1 << m, split_tasks);
  plan.power_tasks = std::min((u64_t)1 << m, power_tasks);
  std::fill(plan.level_fanout, plan.level_fanout + CBR_LEVEL_SLOTS, 0);
  std::fill(plan.level_tasks, plan.level_tasks + CBR_LEVEL_SLOTS, 0);

  // The top two levels multiply with every task; below them each level halves
  // the tasks of a conversion and doubles the conversions that run at once.
  for (u32_t k = levels; k-- > 0 && k + 2 >= levels;) {
    plan.level_fanout[k] = 0;
    plan.level_tasks[k] = plan.power_tasks;
  }
  u64_t r = plan.split_tasks;
  s32_t F = 0;
  // Trace with r = 6: level levels-3 gets fan-out 0 and 6 tasks, the next gets 1 and 3, then 2 and
  // 2, then 3 and 1, and every level below keeps fan-out 3 with one task once r reaches 1.
  for (s64_t k = (s64_t)levels - 3; k >= 0; k--) {
    plan.level_fanout[k] = F;
    plan.level_tasks[k] = std::min(r, plan.power_tasks);
    if (r > 1) F++;
    r = (r + 1) / 2;
  }

  kzp_CBRv2_ci_btrf_ap_make(plan, tables, framework);
  // One work area per conversion below the first split level, of which there are 2^(levels -
  // first_split_level), e.g. 32 for 12 levels and a first split level of 7.
  plan.work_bytes = sizeof(W) * (plan.work_words << (levels - (u32_t)plan.first_split_level));
  plan.transforms_bytes = round64((u64_t)levels * TRANSFORM_STORAGE_BYTES);
  return 0;
}

template <typename W>
u64_t cbr_memory_bytes(W R, u64_t length, upL_t tasks) {
  CBRv2Plan<W> plan;
  // A sizing-only plan with no tables or framework; an invalid R yields all-ones.
  if (kzp_CBRv2_ci_btrf_init<W>(plan, nullptr, R, length, nullptr, tasks, tasks) != 0) return ~u64_t(0);
  return plan.power_offset[plan.levels] + plan.work_bytes + plan.buffer_bytes + plan.extra_bytes +
         plan.transforms_bytes + cbr_plan_record_bytes<W>();
}

// Non-template entry points for 64- and 32-bit words.
u64_t kzp_CBRv2_memory_B(u64_t R, u64_t length, upL_t tasks) { return cbr_memory_bytes<u64_t>(R, length, tasks); }
u64_t kzp_CBRv2_memory_B32(u32_t R, u64_t length, upL_t tasks) { return cbr_memory_bytes<u32_t>(R, length, tasks); }

// Explicit instantiations for both word sizes, so the templates can be defined in this file.
#define INSTANTIATE(W)                                                                                                 \
  template BasicTransform* cbr_transform<W>(void*, const LookupTables*, BasicParallelizer*, upL_t, u64_t);             \
  template BasicTransform* cbr_split_transform<W>(const CBRv2Plan<W>&, void*, const LookupTables*, BasicParallelizer*, \
                                                  upL_t, u64_t);                                                       \
  template void CBRv2_leaf_power<W>(CBRv2Plan<W>&, u64_t);                                                             \
  template void kzp_CBRv2_ci_btrf_ap_make<W>(CBRv2Plan<W>&, const LookupTables*, BasicParallelizer*);                  \
  template int kzp_CBRv2_ci_btrf_init<W>(CBRv2Plan<W>&, const LookupTables*, W, u64_t, BasicParallelizer*, u64_t,      \
                                         u64_t);                                                                       \
  template u64_t cbr_memory_bytes<W>(W, u64_t, upL_t);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
