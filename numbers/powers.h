// A machine word raised to an integer power as a float to p words: square and
// multiply from the exponent's top bit down; a negative exponent is the
// reciprocal of the positive power.
#pragma once
#include "numbers/records.h"
#include "multiply/mul_context.h"
#include "platform/console/status_line.h"

namespace kzp {

// T = x^e to precision p. T needs AL >= BigFloatR_pow_uW_uL_tsize<W>(e, p):
// p + 3, one more with 32-bit words when e does not fit in one word.
template <typename W>
void BigFloatR_pow_uW_uL_P(const MulContext& ctx, BigFloat<W>& T, W x, u64_t e, upL_t p, StatusLine* status);
template <typename W>
upL_t BigFloatR_pow_uW_uL_tsize(u64_t e, upL_t p);

// T = x^e to precision p; a negative e needs PL >= 2p + 9 words of scratch at P
// (2p + 10 with 32-bit words when -e does not fit in one word).
// Returns 0.
template <typename W>
int BigFloatR_pow_uW_sL_P(const MulContext& ctx, BigFloat<W>& T, W x, s64_t e, upL_t p, W* P, upL_t PL,
                          StatusLine* status);

}  // namespace kzp
