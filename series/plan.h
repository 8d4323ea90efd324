// The plan of a series: its term range [0, N) cut into consecutive blocks. The
// engines evaluate the last block first and merge each earlier block in front
// of the running result, so only one block's exact integers and the running
// result are alive at a time.
//
//   terms:  0 ........................................................ N
//   blocks: [   block 0   ][  block 1  ][ block 2 ][ 3 ][4][5]...[closing]
//           cut by the growth target    cut by the precision still needed
//
// A block is exact (its integers are computed exactly and checked by their
// hashes) or truncated (computed as floats to the precision that the block's
// terms still contribute; only make_PSR_plan_limited makes those).
#pragma once
#include <vector>
#include "series/series.h"

namespace tarnex {

struct PSRBlock {
  u64_t first = 0;            // first term
  u64_t end = 0;              // one past the last term
  u64_t precision_first = 0;  // words still contributed from first to N
  u64_t block_words = 0;      // estimated words of the block's exact integers
  u64_t precision_end = 0;    // words still contributed from end to N; 0 for the closing block
  u8_t asr = 0;               // 1: computed truncated
};

struct PSRPlan {
  std::vector<PSRBlock> blocks;
  u64_t precision = 0;  // words the plan was made for
  u64_t start = 0;      // first term of the series, always 0
  u64_t terms = 0;      // N
};

// The working state while a plan is made.
template <typename W>
struct PSRPlanBuilder {
  const BinarySplittingSeries<W>& series;
  u64_t terms;
  u64_t current = 0;  // first term not yet in a block
  u64_t remaining_words = 0;
  double factor;
  double target;  // growth limit of an exact block, in nats
  bool warned = false;
  std::vector<PSRBlock> blocks;
  u64_t precision;

  PSRPlanBuilder(const BinarySplittingSeries<W>& series, u64_t precision, double factor);

  // The end of an exact block starting at current: the first term at which the
  // growth since current reaches the smaller of the target and the precision
  // that the terms after it still contribute (times the series' block reach
  // after the first block; such a block ends no later than where it would
  // outgrow the first block).
  u64_t find_end() const;
  // The same against a fixed growth limit in nats.
  u64_t find_end_asr(double limit) const;
  void add_block();
  void add_block_asr(double limit);
  // Appends the rest as the closing block; after a warned plan prints the advice
  // and waits for a key (only when standard input is a terminal).
  void close();
  void build();
  void build_limited(u64_t memory_limit, upL_t tasks);
  PSRPlan finish();

 private:
  void append(u64_t end, u64_t precision_end, bool asr);
  u64_t bisect(double limit, bool capped) const;
  // The series' block reach.
  double reach() const;
};

// The plan of exact blocks. factor scales the growth target (1.0; the
// reduced-memory Pi variants pass 0.5).
template <typename W>
PSRPlan make_PSR_plan(const BinarySplittingSeries<W>& series, u64_t precision, double factor);
// A plan that switches to truncated blocks once exact blocks fit memory_limit
// bytes (0: once they have shrunk to half the first block); tasks is the task
// count of the engine that will sum it.
template <typename W>
PSRPlan make_PSR_plan_limited(const BinarySplittingSeries<W>& series, u64_t precision, u64_t memory_limit, upL_t tasks,
                              double& factor);

// The plan as a table (a diagnostic).
void print_PSR_plan(const PSRPlan& plan);

}  // namespace tarnex
