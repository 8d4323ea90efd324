// Size arithmetic of the series framework: word constants, the conversions of
// sizes in nats into counts, the workspace estimate of a block, and the default
// operations of a series.
#include "series/series.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "multiply/registry.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "series/plan.h"

namespace tarnex {

// Four constants, parsed from decimal text on the first call and kept in a function-local static,
// in the order of WordConstants' fields.
template <>
const WordConstants<u64_t>& WordConstants<u64_t>::get() {
  static const WordConstants c{std::strtod("44.36141955583649980270285577332330035683", nullptr),
                               std::strtod("0.02254211001389005323999882314065456464729", nullptr),
                               std::strtod("19.26591972249479649367928926236755371316", nullptr),
                               std::strtod("0.05190512648261503668547374108577172149789", nullptr)};
  return c;
}

template <>
const WordConstants<u32_t>& WordConstants<u32_t>::get() {
  // Against the 64-bit set, the first and third values are halved and the second and fourth
  // doubled, matching a word of half the bits.
  static const WordConstants c{std::strtod("22.18070977791824990135142788666165017842", nullptr),
                               std::strtod("0.04508422002778010647999764628130912929458", nullptr),
                               std::strtod("9.632959861247398246839644631183776856582", nullptr),
                               std::strtod("0.1038102529652300733709474821715434429958", nullptr)};
  return c;
}

// nearbyint follows the current rounding mode, which by default sends ties to even: 2.5 counts as
// 2 and 3.5 as 4.
u64_t nearest_count(double x) {
  // NaN and negative estimates fail this test: they count as nothing.
  if (!(x > 0)) return 0;
  return (u64_t)std::nearbyint(x);
}

// A Stirling-form estimate of ln(x!), zero for x ≤ 1, so the first terms add nothing to a size or
// cost model.
double lnfact(double x) {
  if (x <= 1) return 0;
  return (x + 0.5) * (std::log(x) - 1) + STIRLING_CONSTANT;
}

template <typename W>
u64_t size_words(double nats) {
  // Adding 1.5 before rounding keeps a margin of at least one word: 2.2 words become 3.7, which
  // rounds to 4.
  return nearest_count(nats * WordConstants<W>::get().words_per_nat + 1.5);
}

template <typename W>
u64_t words_to_digits(u64_t L) {
  // Lengths of 2^48 words or more stop with a fatal error; below that, the digit count is
  // truncated and one is added.
  if (L > ((u64_t)1 << 48) - 1) fatal_error("WordToDec(): Float-Indexing Limit Exceeded");
  return (u64_t)((double)L * WordConstants<W>::get().digits_per_word) + 1;
}

// Takes one off count for each doubling of a, from 2a on, that stays below b. Example: count 10, a
// 3, b 20: 6 and 12 lie below 20, then 24 stops, so the result is 8.
u64_t level_count(u64_t count, u64_t a, u64_t b) {
  if (a == 0) return b > 0 ? 0 : count;  // 0, 0, ... are all below b
  // x = 2a, 4a, ... while x < b; x stops doubling before it would wrap.
  for (u64_t x = a; count > 0 && x <= (~(u64_t)0) / 2;) {
    x *= 2;
    if (x >= b) break;
    count--;
  }
  return count;
}

template <typename W>
u64_t series_mul_memory(u64_t n, upL_t tasks) {
  if constexpr (sizeof(W) == 8)
    return kzp_mul_memory_B(ram64_registry(), n, tasks, false);
  else
    return kzp_mul_memory_B(ram32_registry(), n, tasks, false);
}

namespace {

// One level's operand is half the words plus the level pad, so 1000 words with pad 3 give 503.
u64_t halve(u64_t w, u64_t pad) { return w / 2 + pad; }

// The estimate of one block. width is the task count of the first fork level
// (each further level halves it, rounding up); a level of width i runs with
// min(i, tasks) tasks. Level k's operands take w(k) words, or w(k + 1) below a
// sequential top, with w(0) = block_words / 2 + pad and w(k + 1) = w(k) / 2 + pad.
template <typename W>
BlockWorkspace workspace(u64_t block_words, u64_t pad, u64_t width, upL_t tasks, bool top) {
  const u64_t w0 = halve(block_words, pad);
  auto w = [&](u64_t k) {
    u64_t x = w0;
    for (u64_t j = 0; j < k; j++) x = halve(x, pad);
    return x;
  };
  u64_t levels = 0;
  // Counts halvings of width, rounding up, until one task remains: width 8 gives 3 levels (8, 4,
  // 2), and width 6 also gives 3 (6, 3, 2).
  for (u64_t i = width; i > 1; i = (i + 1) / 2) levels++;

  BlockWorkspace r;
  const u64_t m = levels == 0 ? w0 : w(top ? levels + 1 : levels);
  u64_t sum = m;
  // The serial recursion below m takes 64 more halvings, each adding its words; x settles near
  // twice the pad, so late steps each add about that.
  for (u64_t j = 0, x = m; j < 64; j++) {
    x = halve(x, pad);
    sum += x;
  }
  // With no levels, one recursion holds everything; otherwise each of the 2^levels branches holds
  // sum, and a sequential top adds its w0 words.
  if (levels == 0)
    r.words = sum;
  else
    r.words = (top ? w0 : 0) + (sum << levels);

  // Scratch is the largest multiplication alive at once: the top product of 2 w0 words on all
  // tasks. Level k counts 2^k products, each with min(i, tasks) tasks and 64 extra bytes.
  r.scratch_bytes = series_mul_memory<W>(2 * w0, tasks);
  if (top) r.scratch_bytes = std::max(r.scratch_bytes, series_mul_memory<W>(2 * w(1), tasks));
  u64_t i = width;
  for (u64_t k = 1; k <= levels; k++, i = (i + 1) / 2) {
    const u64_t operand = w(top ? k + 1 : k);
    const upL_t t = (upL_t)std::min<u64_t>(i, tasks);
    r.scratch_bytes = std::max(r.scratch_bytes, (series_mul_memory<W>(2 * operand, t) + 64) << k);
  }
  return r;
}

}  // namespace

template <typename W>
BlockWorkspace block_workspace(u64_t block_words, u64_t pad, upL_t tasks, bool sequential_top) {
  // width is twice the tasks when there are two or more, so 4 tasks give width 8 and 3 levels. A
  // single task gives width 1, no levels and no sequential top.
  const u64_t width = tasks >= 2 ? 2 * (u64_t)tasks : tasks;
  return workspace<W>(block_words, pad, width, tasks, sequential_top && width > 1);
}

template <typename W>
BlockWorkspace fork_workspace(u64_t block_words, u64_t pad, u64_t width, upL_t tasks) {
  return workspace<W>(block_words, pad, width, (upL_t)std::min<u64_t>(width, tasks), false);
}

template <typename W>
BlockWorkspace single_task_workspace(u64_t block_words, u64_t pad) {
  return workspace<W>(block_words, pad, 1, 1, false);
}

// ---- The default operations ------------------------------------------------------

template <typename W>
void BinarySplittingSeries<W>::MemoryRequirements(u64_t& scratch_bytes, u64_t& result_words, u64_t& temp_words,
                                                  const PSRPlan& plan, upL_t first_block, upL_t tasks) const {
  const u64_t X = level_pad;
  const std::vector<PSRBlock>& blocks = plan.blocks;
  // first_block must name a block of the plan; past the end, the call fails as an assertion.
  if (first_block >= blocks.size())
    assertion_failure("Invalid Function Parameters:   ", "BinarySplittingSeries::MemoryRequirements()",
                      "No block of the plan is left to sum.");
  const PSRBlock& f = blocks[first_block];
  result_words = f.precision_first + X;
  scratch_bytes = series_mul_memory<W>(2 * ((f.block_words + f.precision_end) / 2 + X), tasks);
  temp_words = 0;
  // Each block with a sequential top, and also in the form the engine evaluates
  // it in (without a top when the block is under half the first block's size,
  // or when the engine forks its blocks whole), so that the buffers always hold
  // what the engine asks of them.
  auto need = [&](const PSRBlock& b) {
    BlockWorkspace ws = block_workspace<W>(b.block_words, X, tasks, true);
    // A block gets the engine's sequential top only when sequential_tops() holds and the block is
    // at least half the first block, e.g. 500 words beside a first block of 1000.
    const bool engine_top = sequential_tops() && 2 * b.block_words >= f.block_words;
    if (!engine_top) {
      BlockWorkspace plain = block_workspace<W>(b.block_words, X, tasks, false);
      ws.words = std::max(ws.words, plain.words);
      ws.scratch_bytes = std::max(ws.scratch_bytes, plain.scratch_bytes);
    }
    return ws;
  };
  for (upL_t k = first_block; k < blocks.size(); k++) {
    BlockWorkspace ws = need(blocks[k]);
    scratch_bytes = std::max(scratch_bytes, ws.scratch_bytes);
    temp_words = std::max(temp_words, ws.words);
  }
  // result_words also covers twice the last block's workspace words, and the scratch covers that
  // block's scratch.
  BlockWorkspace last = need(blocks.back());
  result_words = std::max(result_words, 2 * last.words);
  scratch_bytes = std::max(scratch_bytes, last.scratch_bytes);
}

// The default raises an exception, so a series must override this before a plan gives it truncated
// blocks.
template <typename W>
u64_t BinarySplittingSeries<W>::PrecisionAtIndex(u64_t, u64_t) const {
  kz_exception e("BinarySplittingSeries::PrecisionAtIndex() is required to use ASR.");
  e.title = "Generic Exception";
  e.raise();
}

template <typename W>
u64_t BinarySplittingSeries<W>::range_words(u64_t a, u64_t b) const {
  return size_words<W>(SizeAtIndex((double)b) - SizeAtIndex((double)a));
}

template <typename W>
u64_t BinarySplittingSeries<W>::range_precision_words(u64_t a, u64_t b) const {
  return size_words<W>(PrecisionOfRange(a, b));
}

template <typename W>
u64_t BinarySplittingSeries<W>::range_digits(u64_t a, u64_t b) const {
  return nearest_count((SizeAtIndex((double)b) - SizeAtIndex((double)a)) * LOG10_E + 0.5);
}

// Bisects for the first index past a whose size reaches the mean of the sizes at a and b. Where
// size rises with the index, the two halves then grow about equally; with one term or none it
// returns b.
template <typename W>
u64_t BinarySplittingSeries<W>::split_by_size(u64_t a, u64_t b) const {
  if (b - a <= 1) return b;
  const double mean = (SizeAtIndex((double)a) + SizeAtIndex((double)b)) * 0.5;
  u64_t lo = a, hi = b;
  while (hi - lo > 1) {
    const u64_t mid = lo + (hi - lo) / 2;
    if (mean > SizeAtIndex((double)mid))
      lo = mid;
    else
      hi = mid;
  }
  return hi;
}

template <typename W>
u64_t BinarySplittingSeries<W>::split_sequential(u64_t a, u64_t b) const {
  // Short ranges split at the middle term (a 0 and b 50 give 25); longer ones split by size.
  if (b - a <= 100) return a + (b - a) / 2;
  return split_by_size(a, b);
}

template <typename W>
u64_t ModelledSeries<W>::TermsForPrecision(u64_t words) const {
  return nearest_count((double)words * WordConstants<W>::get().nats_per_word / cost_model.nats_per_term + 1.5);
}

template <typename W>
u64_t ModelledSeries<W>::PrecisionAtIndex(u64_t index, u64_t precision) const {
  // The words still contributed after index terms, floored at zero: precision 100, 2.5 words per
  // term and index 10 leave 75, and 76.5 rounds to 76 under ties to even.
  const double left = (double)precision - (double)index * size_model.words_per_term;
  return nearest_count(std::max(0.0, left) + 1.5);
}

template <typename W>
double ModelledSeries<W>::SizeAtIndex(double x) const {
  return x * size_model.linear + lnfact(x) * size_model.factorial;
}

template <typename W>
double ModelledSeries<W>::CostAtIndex(double x) const {
  return cost_model.linear * x + lnfact(x) * cost_model.factorial;
}

template <typename W>
double ModelledSeries<W>::PrecisionOfRange(u64_t a, u64_t b) const {
  // The term count is taken as an unsigned 64-bit difference before conversion, then multiplied by
  // the nats each term contributes.
  return (double)(u64_t)(b - a) * cost_model.nats_per_term;
}

#define TARNEX_SERIES_INSTANCES(W)                                                                                     \
  template u64_t size_words<W>(double);                                                                                \
  template u64_t words_to_digits<W>(u64_t);                                                                            \
  template u64_t series_mul_memory<W>(u64_t, upL_t);                                                                   \
  template BlockWorkspace block_workspace<W>(u64_t, u64_t, upL_t, bool);                                               \
  template BlockWorkspace fork_workspace<W>(u64_t, u64_t, u64_t, upL_t);                                               \
  template BlockWorkspace single_task_workspace<W>(u64_t, u64_t);                                                      \
  template class BinarySplittingSeries<W>;                                                                             \
  template class ModelledSeries<W>;
TARNEX_SERIES_INSTANCES(u32_t)
TARNEX_SERIES_INSTANCES(u64_t)

}  // namespace tarnex
