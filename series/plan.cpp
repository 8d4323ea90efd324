// Cutting a series into blocks.
#include "series/plan.h"

#include <algorithm>

#include "platform/console/console.h"
#include "platform/errors.h"

namespace tarnex {

namespace {

// A plan never leaves more terms than this to its closing block, unless the
// first block is at least as large as everything that remains.
constexpr u64_t CLOSING_TERMS = 1000;
// Once a plan holds more blocks than this, append warns once, and close then prints advice and
// waits; the warning text spells out the same count.
constexpr upL_t WARN_BLOCKS = 10000;

}  // namespace

// target turns the precision into a growth limit in nats, scaled by factor, so factor 0.5 halves
// it. remaining_words starts as the words of the whole range, since no term is placed yet.
template <typename W>
PSRPlanBuilder<W>::PSRPlanBuilder(const BinarySplittingSeries<W>& series, u64_t precision, double factor)
    : series(series),
      terms(series.TermsForPrecision(precision)),
      factor(factor),
      target((double)precision * factor * WordConstants<W>::get().nats_per_word),
      precision(precision) {
  remaining_words = series.range_words(0, terms);
}

template <typename W>
double PSRPlanBuilder<W>::reach() const {
  // Only where the closing block (CLOSING_TERMS terms at most) is small beside
  // the precision: the first block then sets the plan's memory, and a block
  // no larger than it cannot raise it. Small plans stay as they are.
  const u64_t closing = series.range_words(terms - std::min(terms, CLOSING_TERMS), terms) + 64 * series.level_pad;
  // Example: a closing range of 300 words with a precision of 1000 words gives 1200 > 1000. The
  // reach then stays 1.0, and later blocks skip the first-block cap in find_end.
  if (4 * closing > precision) return 1.0;
  return series.block_reach;
}

// Finds the first index past current whose cost growth since current is no longer below the limit;
// the search relies on the limit minus the growth falling as mid rises. hi starts at terms, so a
// limit never reached takes the whole rest. The result always lies past current, so each block has
// at least one term.
template <typename W>
u64_t PSRPlanBuilder<W>::bisect(double limit, bool capped) const {
  if (terms - current <= 1) return terms;
  const double c0 = series.CostAtIndex((double)current);
  // The first block always stops at the precision of the rest: its size sets
  // the plan's memory.
  const double r = blocks.empty() ? 1.0 : reach();
  u64_t lo = current, hi = terms;
  while (hi - lo > 1) {
    const u64_t mid = lo + (hi - lo) / 2;
    const double g = series.CostAtIndex((double)mid) - c0;
    double lim = limit;
    if (capped) {
      // When capped, the limit shrinks to the precision that the terms after mid still contribute,
      // times the reach.
      const double rest = r * series.PrecisionOfRange(mid, terms);
      if (rest < lim) lim = rest;
    }
    // A NaN on either side takes the second branch.
    if (lim > g)
      lo = mid;
    else
      hi = mid;
  }
  return hi;
}

template <typename W>
u64_t PSRPlanBuilder<W>::find_end() const {
  const u64_t end = bisect(target, true);
  if (blocks.empty() || reach() == 1.0) return end;
  // A block reaching further never grows beyond the first block: the last end
  // whose growth is at most the first block's, one term at least.
  const double c0 = series.CostAtIndex((double)current);
  const double first = series.CostAtIndex((double)blocks[0].end) - series.CostAtIndex((double)blocks[0].first);
  // lo starts at current + 1 without a test, so a single term that outgrows the first block still
  // forms a block. The loop keeps lo within the first block's growth and hi beyond it.
  u64_t lo = current + 1, hi = end;
  if (!(series.CostAtIndex((double)hi) - c0 > first)) return end;
  while (hi - lo > 1) {
    const u64_t mid = lo + (hi - lo) / 2;
    if (series.CostAtIndex((double)mid) - c0 > first)
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

template <typename W>
u64_t PSRPlanBuilder<W>::find_end_asr(double limit) const {
  return bisect(limit, false);
}

template <typename W>
void PSRPlanBuilder<W>::append(u64_t end, u64_t precision_end, bool asr) {
  PSRBlock b;
  b.first = current;
  b.end = end;
  b.precision_first = series.range_precision_words(current, terms);
  b.block_words = series.range_words(current, end);
  b.precision_end = precision_end;
  b.asr = asr ? 1 : 0;
  blocks.push_back(b);
  current = end;
  remaining_words = series.range_words(end, terms);
  if (!warned && blocks.size() > WARN_BLOCKS) {
    print_error("Performance Warning: PSR plan has exceeded 10000 blocks.");
    warned = true;
  }
}

template <typename W>
void PSRPlanBuilder<W>::add_block() {
  const u64_t end = find_end();
  // Only close stores a precision_end of 0; a block ending at terms here still stores the rounded
  // words of an empty rest.
  append(end, series.range_precision_words(end, terms), false);
}

template <typename W>
void PSRPlanBuilder<W>::add_block_asr(double limit) {
  const u64_t end = find_end_asr(limit);
  append(end, series.range_precision_words(end, terms), true);
}

// Adds no block when every term is already placed, so with zero terms the plan stays empty; the
// closing block alone has precision_end 0.
template <typename W>
void PSRPlanBuilder<W>::close() {
  if (current != terms) {
    PSRBlock b;
    b.first = current;
    b.end = terms;
    b.precision_first = series.range_precision_words(current, terms);
    b.block_words = series.range_words(current, terms);
    b.precision_end = 0;
    b.asr = 0;
    blocks.push_back(b);
    current = terms;
    remaining_words = 0;
  }
  if (!warned) return;
  Console::print("PSR plan has reached a size of", 'w');
  Console::print(": ", 'w');
  Console::println_commas(blocks.size(), 'R');
  print_error("It is not recommended to proceed with such a computation.\n");
  Console::println("If you are seeing this message, then you are either having too much fun with", 'Y');
  Console::println("the parameter override, or there is a serious bug in the program.", 'Y');
  Console::println("", 'w');
  // Returns at once when standard input is not a terminal: nobody could answer.
  Console::pause();
}

template <typename W>
void PSRPlanBuilder<W>::build() {
  const auto done_exact = [&] {
    const u64_t F = blocks.front().block_words;
    const u64_t B = blocks.back().block_words;
    return F >= 2 * B || (terms - current <= CLOSING_TERMS && F >= remaining_words);
  };
  // Exact blocks stop once the first block is at least twice the newest (first 1000 words, newest
  // 480: 1000 ≥ 960). They also stop once at most CLOSING_TERMS terms remain and the first block
  // covers their words.
  do {
    add_block();
  } while (current < terms && !done_exact());
  if (current == terms) {
    close();
    return;
  }
  const u64_t B = blocks.back().block_words;
  // B is read once, so every truncated block grows by at most the last exact block's words,
  // converted to nats.
  const double limit = (double)B * WordConstants<W>::get().nats_per_word;
  while (current < terms && (terms - current > CLOSING_TERMS || B < remaining_words)) add_block_asr(limit);
  close();
}

template <typename W>
void PSRPlanBuilder<W>::build_limited(u64_t memory_limit, upL_t tasks) {
  const auto done_exact = [&] {
    const PSRBlock& n = blocks.back();
    const BlockWorkspace ws = block_workspace<W>(n.block_words, series.level_pad, tasks, false);
    // The newest block's estimate is its scratch, plus 16 bytes per word of precision still
    // needed, plus 40 bytes per workspace word; exact blocks stop at the first block that fits.
    const u64_t estimate = ws.scratch_bytes + 16 * n.precision_first + 40 * ws.words;
    const u64_t F = blocks.front().block_words;
    return estimate <= memory_limit || (terms - current <= CLOSING_TERMS && F >= remaining_words);
  };
  do {
    add_block();
  } while (current < terms && !done_exact());
  if (current == terms) {
    close();
    return;
  }
  // One more exact block follows the first one that fits, and its size, not the fitting block's
  // size, limits the truncated blocks.
  add_block();
  const u64_t B = blocks.back().block_words;
  const double limit = (double)B * WordConstants<W>::get().nats_per_word;
  while (current < terms && (terms - current > CLOSING_TERMS || B < remaining_words)) add_block_asr(limit);
  close();
}

template <typename W>
PSRPlan PSRPlanBuilder<W>::finish() {
  PSRPlan plan;
  // blocks is moved out, so finish is called once, after close.
  plan.blocks = std::move(blocks);
  plan.precision = precision;
  plan.start = 0;
  plan.terms = terms;
  return plan;
}

template <typename W>
PSRPlan make_PSR_plan(const BinarySplittingSeries<W>& series, u64_t precision, double factor) {
  PSRPlanBuilder<W> b(series, precision, factor);
  if (b.terms > 0) {
    // Exact blocks only, until at most CLOSING_TERMS terms remain and the first block's words
    // cover the rest, which close then takes as one block.
    do {
      b.add_block();
    } while (b.current < b.terms &&
             (b.terms - b.current > CLOSING_TERMS || b.remaining_words > b.blocks.front().block_words));
  }
  b.close();
  return b.finish();
}

// factor is only read here; a memory_limit of 0 picks the build that stops exact blocks by
// halving.
template <typename W>
PSRPlan make_PSR_plan_limited(const BinarySplittingSeries<W>& series, u64_t precision, u64_t memory_limit, upL_t tasks,
                              double& factor) {
  PSRPlanBuilder<W> b(series, precision, factor);
  if (b.terms == 0)
    b.close();
  else if (memory_limit != 0)
    b.build_limited(memory_limit, tasks);
  else
    b.build();
  return b.finish();
}

void print_PSR_plan(const PSRPlan& plan) {
  Console::print_commas(plan.start);
  Console::print(" : ");
  Console::println_commas(plan.terms);
  Console::println("   #         Precision                 b             Terms        Block Size  ASR");
  for (upL_t i = 0; i < plan.blocks.size(); i++) {
    const PSRBlock& b = plan.blocks[i];
    Console::print_right_s(4, (s64_t)i);
    for (u64_t v : {b.precision_first, b.end, b.end - b.first, b.block_words}) {
      Console::print("  ");
      Console::print_right_commas(16, (s64_t)v);
    }
    Console::print("  ");
    Console::print(b.asr ? "yes" : " no");
    Console::print("  ");
    // The percent of terms left after the block: terms 1000 and end 250 give 75; the guard keeps
    // zero terms from dividing.
    const double left = plan.terms == 0 ? 0.0 : 100.0 * (double)(plan.terms - b.end) / (double)plan.terms;
    Console::println_double(left, 6);
  }
}

// The templates are defined only in this file, so both word widths are instantiated here.
template struct PSRPlanBuilder<u32_t>;
template struct PSRPlanBuilder<u64_t>;
template PSRPlan make_PSR_plan<u32_t>(const BinarySplittingSeries<u32_t>&, u64_t, double);
template PSRPlan make_PSR_plan<u64_t>(const BinarySplittingSeries<u64_t>&, u64_t, double);
template PSRPlan make_PSR_plan_limited<u32_t>(const BinarySplittingSeries<u32_t>&, u64_t, u64_t, upL_t, double&);
template PSRPlan make_PSR_plan_limited<u64_t>(const BinarySplittingSeries<u64_t>&, u64_t, u64_t, upL_t, double&);

}  // namespace tarnex
