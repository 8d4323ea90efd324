// The swap-mode engine of BBP-type series (a range is one fraction P/Q): the
// design of the three-integer engine (p2b3_swap.h) with two numbers a range.
//
//   "BSS_P2B2_BBP::S_PSR()"  1: "PSR:" k, running sums "P1" "Q1"
//                            2: "PSR:" k, block k "P0" "Q0", then P1, Q1
//   "BSS_P2B2_BBP::S_BSR()"  1: lower half "P0" "Q0"
//                            2: lower half again, higher half "P1" "Q1"
#pragma once
#include "numbers/swap_float.h"
#include "numbers/swap_run_context.h"
#include "series/bbp.h"
#include "series/plan.h"
#include "series/swap_in_memory.h"

namespace tarnex {

using SwapBBPSeries = BSS_P2B2_BBP<u64_t>;

void S_PSR(const SwapBBPSeries& series, const SwapRunContext& ctx, const PSRPlan& plan, upL_t first_block,
           SwapFloatO& P, SwapFloatO& Q);
void S_BSR(const SwapBBPSeries& series, const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q, int depth, u64_t a,
           u64_t b);
// The joins of two ranges [a, m) (P0, Q0) and [m, b) (P1, Q1): exact, and of
// block k (P0, Q0) in front of the running sums (P1, Q1) kept to the block's
// precision. negative: the lower part has an odd number of terms of an
// alternating series.
void S_BSR_merge(const SwapBBPSeries& series, const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q,
                 const SwapFloat& P0, const SwapFloat& Q0, const SwapFloat& P1, const SwapFloat& Q1, bool negative);
void S_PSR_merge(const SwapBBPSeries& series, const SwapRunContext& ctx, SwapFloatO& P, SwapFloatO& Q,
                 const SwapFloat& P0, const SwapFloat& Q0, const SwapFloat& P1, const SwapFloat& Q1, bool negative,
                 u64_t precision);

}  // namespace tarnex
