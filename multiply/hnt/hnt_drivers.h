// The parallel drivers of the hybrid NTT: they cut a (sub-)transform into
// strided columns and contiguous rows by the column rule and fork the pieces
// through the framework's run_two while thread levels remain; the levels
// themselves are the serial kernels (hnt_levels.h).
//
// Scratch: a piece with t thread levels left owns ctx.task_scratch * 2^t bytes
// from its scratch pointer; a fork gives the first half the first half of it and
// the second half the rest, so running tasks never share a scratch word.
//
// Twists follow the cut: of a transform of 2^a points with twist e, column i
// takes e + i * 4N/2^a and every row e * 2^R (R the column levels).
#pragma once
#include "multiply/hnt/hnt_records.h"

namespace kzp {

// Forward of `count` columns of 2^a points at stride s: column i starts at point
// i * col_step with twist e + i * twist_step.
void HNT_forward_recursive(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u64_t s,
                           u64_t col_step, u64_t e, u64_t twist_step, u32_t t);
// Forward of `count` rows of 2^a points at stride s, row r at point r * row_step,
// all with twist e.
void HNT_forward_rows(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u64_t s,
                      u64_t row_step, u64_t e, u32_t t);
// The inverse mirrors of the two.
void HNT_inverse_recursive(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u64_t s,
                           u64_t col_step, u64_t e, u64_t twist_step, u32_t t);
void HNT_inverse_rows(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u64_t s,
                      u64_t row_step, u64_t e, u32_t t);

// Blocks of 2^a consecutive points without twist: the forward; the pointwise
// square (product with B) and the inverse.
void HNT_forward_blocks(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u32_t t);
void HNT_sqr_inverse_blocks(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u32_t t);
void HNT_mul_inverse_blocks(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* A, const u32_t* B,
                            u32_t t);

// The input columns of a whole transform of 2^k points: columns first..first +
// count - 1 of 2^a points at stride s, column i loaded from its blocks and
// transformed with twist i * c.
void HNT_forward_input_columns(const HNT_Context& ctx, const HNT_Input& input, u32_t a, u64_t first, u64_t count,
                               u32_t* scratch, u32_t* data, u64_t s, u64_t c, u32_t t);
// The output columns first..first + count - 1 (2^a points at stride s, twist
// i * c), forking f times; the first column of each piece runs without the
// not-first flag. Returns nonzero when a coefficient failed its check.
u32_t HNT_inverse_output_columns(const HNT_Context& ctx, const HNT_Output& output, u32_t a, u64_t first, u64_t count,
                                 u32_t* scratch, u32_t* data, u64_t s, u64_t c, u32_t f);

}  // namespace kzp
