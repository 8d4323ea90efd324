// The swap-mode engine of three-integer series: the plan's blocks from the
// last to the first as in memory, but every number that outlives a step held
// in a swap file and every step boundary committed to the run's checkpoint,
// so that a computation stopped anywhere resumes at its last committed step.
//
//   plan:   [ block 0 ][ block 1 ] ... [ block v' ... N-1 ]
//             in swap, one by one        the trailing blocks that fit the
//             (S_BSR splits a block      working memory, summed in memory
//              until its ranges fit)     first (S_PSR_Start)
//
// Frames and what their steps save (the numbers are the frames' own):
//   "BSS_P2B3_Type0::S_PSR()"  1: "PSR:" k, running sums "P1" "Q1"
//                              2: "PSR:" k, block k "P0" "Q0" "R0", then P1, Q1
//   "BSS_P2B3_Type0::S_BSR()"  1: lower half "P0" "Q0" "R0"
//                              2: lower half again, higher half "P1" "Q1" "R1"
// Work inside a range computed in memory is repeated after a restart.
//
// The swap numbers always hold 64-bit words, in both programs, so the engine
// runs the series of 64-bit words.
#pragma once
#include "numbers/swap_float.h"
#include "numbers/swap_run_context.h"
#include "series/p2b3.h"
#include "series/plan.h"
#include "series/swap_in_memory.h"

namespace tarnex {

using SwapSeries = BSS_P2B3_Type0<u64_t>;

// Sums blocks first_block .. N - 1 of the plan into P (signed) and Q.
void S_PSR(const SwapSeries& series, const SwapRunContext& ctx, const PSRPlan& plan, upL_t first_block, SwapFloatO& P,
           SwapFloatO& Q);
// The exact P, Q, R of [a, b): in memory when the range fits, else split in
// two halves whose results are checkpointed.
void S_BSR(const SwapSeries& series, const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, SwapFloatO& R, int depth,
           u64_t a, u64_t b);
// The exact join of [a, m) (P0, Q0, R0) and [m, b) (P1, Q1, R1).
void S_BSR_merge(const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, SwapFloatO& R, const SwapFloat& P0,
                 const SwapFloat& Q0, const SwapFloat& R0, const SwapFloat& P1, const SwapFloat& Q1,
                 const SwapFloat& R1, bool negative);
// Block (P0, Q0, R0) in front of the running sums (P1, Q1), kept to p words.
void S_PSR_merge(const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, const SwapFloat& P0, const SwapFloat& Q0,
                 const SwapFloat& R0, const SwapFloat& P1, const SwapFloat& Q1, bool negative, u64_t p);

// The series' value c (P + a Q) / (b Q) to p words (P negated first for an
// alternating series) as a new swap float. Frame
// "BSS_P2B3_Type0::S_Evaluate()": step 0 sums and finishes P and Q, step 1
// saves them ("SeriesP", "SeriesQ") and divides.
SwapFloatO S_Evaluate(const SwapSeries& series, const SwapRunContext& ctx, u64_t p, u64_t a, u64_t b, s64_t c);
// x *= c in place, c a signed word.
void mul_sW(const SwapRunContext& ctx, SwapFloatO& x, s64_t c);

// The working memory without which the series cannot be summed in swap (the
// last block of the plan in memory), and the disk bytes of the summation at p
// words.
void estimate_series_S(const SwapSeries& series, u64_t p, u64_t budget, u64_t min_io, u64_t tasks, u64_t& ram,
                       u64_t& disk);

}  // namespace tarnex
