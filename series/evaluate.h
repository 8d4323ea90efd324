// The final division of a summed series, shared by every formula that ends in
// numerator / denominator.
#pragma once
#include "numbers/records.h"
#include "numbers/run_context.h"

namespace tarnex {

using namespace kzp;

// out = A / B to p words by Newton's division, as the step "Division...". out's
// buffer (p + 3 words) is taken from the run's allocator and belongs to the
// caller.
template <typename W>
BigFloat<W>& divide_series_B(BigFloat<W>& out, const RunContext& rc, const BigFloat<W>& A, const BigFloat<W>& B,
                             u64_t p);
// The same into a record the caller provides (capacity p + 3 words at least).
template <typename W>
void divide_series_into_B(const RunContext& rc, BigFloat<W>& out, const BigFloat<W>& A, const BigFloat<W>& B, u64_t p);
// Bytes of the two scratch blocks of that division.
template <typename W>
u64_t divide_series_scratch_bytes(u64_t p, upL_t tasks);

}  // namespace tarnex
