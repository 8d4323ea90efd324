// The description of a series summed by binary splitting: how many terms a
// precision needs, how large the exact integers of a term range grow (in nats,
// natural-log units), how much memory a plan needs, and the leaf that computes a
// short range directly.
//
// A size in nats turns into a count by rounding to nearest (ties to even) after
// adding 1.5 (words, terms) or 0.5 (decimal digits).
//
// Three kinds of series build on this interface:
//   BSS_P2B3_Type0  a range is three integers P, Q, R       (p2b3.h)
//   BSS_P2B2_BBP    a range is one fraction P/Q of terms    (bbp.h)
//   BSS_TwoTerm     a range is P/Q of a Taylor-like sum     (two_term.h)
#pragma once
#include "platform/types.h"

namespace tarnex {

using namespace kzp;

struct PSRPlan;

// The word constants, parsed once from exact decimal strings; every size
// conversion of the series code reads these doubles.
template <typename W>
struct WordConstants {
  double nats_per_word;    // W ln 2
  double words_per_nat;    // 1 / (W ln 2)
  double digits_per_word;  // W log10 2
  double words_per_digit;  // 1 / (W log10 2)
  static const WordConstants& get();
};

constexpr double LOG10_E = 0.4342944819032518;
// ½ ln 2π + ½: the constant of Stirling's form of ln x! below.
constexpr double STIRLING_CONSTANT = 1.4189385332046727;

// A double rounded to the nearest integer (ties to even) as a count; a
// negative or NaN estimate counts as 0.
u64_t nearest_count(double x);

// Stirling's form of ln x!: 0 for x <= 1, else (x + ½)(ln x - 1) + ½ ln 2π + ½.
double lnfact(double x);

// Words of a size in nats.
template <typename W>
u64_t size_words(double nats);

// Decimal digits of a length of L words (shown on the status line). Lengths of
// 2^48 words or more end the run: "WordToDec(): Float-Indexing Limit Exceeded".
template <typename W>
u64_t words_to_digits(u64_t L);

// count reduced by one for every value of 2a, 4a, 8a, ... below b; never below 0.
u64_t level_count(u64_t count, u64_t a, u64_t b);

// The buffers one block needs while the recursions evaluate it: words of each of
// its number buffers, and bytes of product scratch.
struct BlockWorkspace {
  u64_t words = 0;
  u64_t scratch_bytes = 0;
};

// The workspace of a block whose exact integers take block_words words, padded
// by pad words at every level, evaluated with tasks tasks. The recursion forks
// with 2 x tasks (tasks when tasks < 2) and never merges with more than tasks.
// With a sequential top the block's first split runs its halves one after the
// other, each with all tasks.
template <typename W>
BlockWorkspace block_workspace(u64_t block_words, u64_t pad, upL_t tasks, bool sequential_top);
// The same without a top for a fork width (the first level's task count) of
// its own, with min(width, tasks) tasks.
template <typename W>
BlockWorkspace fork_workspace(u64_t block_words, u64_t pad, u64_t width, upL_t tasks);
// The workspace of one block evaluated by one task.
template <typename W>
BlockWorkspace single_task_workspace(u64_t block_words, u64_t pad);

// Scratch bytes of every product up to n words with tasks tasks, through the
// in-memory registry of the word size.
template <typename W>
u64_t series_mul_memory(u64_t n, upL_t tasks);

template <typename W>
class BinarySplittingSeries {
 public:
  // Successive terms alternate in sign: selects the subtraction of the merges.
  u8_t alternating = 0;
  // Words added to the estimated size of an operand at every recursion level.
  u64_t level_pad = 0;
  // A range of fewer terms goes to the leaf.
  u64_t leaf_terms = 16;
  // An exact block may grow to this many times the precision that the terms
  // after it still contribute (never beyond the plan's target). Above 1, the
  // late blocks of a steep series are fewer and larger: fewer merges into the
  // running sums, each of which costs products at the running precision.
  double block_reach = 1.0;

  BinarySplittingSeries(bool alternating, u64_t level_pad, u64_t leaf_terms)
      : alternating(alternating ? 1 : 0), level_pad(level_pad), leaf_terms(leaf_terms) {}
  BinarySplittingSeries(const BinarySplittingSeries&) = delete;
  BinarySplittingSeries& operator=(const BinarySplittingSeries&) = delete;
  virtual ~BinarySplittingSeries() = default;

  // Memory an in-memory engine needs to evaluate plan from block first_block
  // with tasks tasks: product scratch bytes, words of each of the two result
  // buffers, and temp_words (each of the two temporaries takes 2 x temp_words).
  virtual void MemoryRequirements(u64_t& scratch_bytes, u64_t& result_words, u64_t& temp_words, const PSRPlan& plan,
                                  upL_t first_block, upL_t tasks) const;
  // Whether the in-memory engine, on two tasks or more, evaluates a block of at
  // least half the first block's size one top half after the other (each half
  // forked with all tasks); otherwise it forks every block whole.
  virtual bool sequential_tops() const { return true; }
  virtual u64_t TermsForPrecision(u64_t words) const = 0;
  // Words with which the terms from index on must be computed when the whole sum
  // needs precision words. The default throws: a series that cannot be
  // truncated supports no plan with truncated blocks.
  virtual u64_t PrecisionAtIndex(u64_t index, u64_t precision) const;
  // Estimated size in nats of the integers of terms [0, x).
  virtual double SizeAtIndex(double x) const = 0;
  // The second growth measure, which the planner cuts blocks by.
  virtual double CostAtIndex(double x) const = 0;
  // Nats of precision that terms [a, b) contribute.
  virtual double PrecisionOfRange(u64_t a, u64_t b) const = 0;

  // Size conversions over the operations above.
  u64_t range_words(u64_t a, u64_t b) const;
  u64_t range_precision_words(u64_t a, u64_t b) const;
  u64_t range_digits(u64_t a, u64_t b) const;
  // Where [a, b) splits so that its halves' integers are of equal size: the
  // first index whose size reaches the mean of the sizes at the ends (b when
  // b - a <= 1).
  u64_t split_by_size(u64_t a, u64_t b) const;
  // The split of the sequential recursions: the midpoint up to 100 terms, else
  // the size split.
  u64_t split_sequential(u64_t a, u64_t b) const;
};

// The growth law of a series: one term adds nats_per_term of precision
// (words_per_term in words); the integers of terms [0, x) take about
// linear x + factorial ln x! nats.
struct SeriesModel {
  double nats_per_term = 0;
  double words_per_term = 0;
  double linear = 0;
  double factorial = 0;
};

// A series whose size operations follow its two models (the size model and
// the cost model; series give both the same four values).
template <typename W>
class ModelledSeries : public BinarySplittingSeries<W> {
 public:
  SeriesModel size_model;
  SeriesModel cost_model;

  ModelledSeries(bool alternating, u64_t level_pad, u64_t leaf_terms, const SeriesModel& size, const SeriesModel& cost)
      : BinarySplittingSeries<W>(alternating, level_pad, leaf_terms), size_model(size), cost_model(cost) {}

  u64_t TermsForPrecision(u64_t words) const override;
  u64_t PrecisionAtIndex(u64_t index, u64_t precision) const override;
  double SizeAtIndex(double x) const override;
  double CostAtIndex(double x) const override;
  double PrecisionOfRange(u64_t a, u64_t b) const override;
};

}  // namespace tarnex
