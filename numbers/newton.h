// Reciprocal, division and inverse square root of floats by Newton's iteration,
// each a recursion on half the precision that ends in a double-precision start.
// Results go into T; every temporary lies in the word array P (PL words), in
// T's buffer and in the MulContext scratch.
//
// A result to precision p falls short of p words by less than half a word:
// its relative error stays below W^-(p - 1/2) (in practice within a few units
// of W^-p). A step whose estimate is too poor to reach that stops with its
// convergence failure instead of handing back a shorter result.
#pragma once
#include "numbers/records.h"
#include "multiply/mul_context.h"
#include "platform/console/status_line.h"

namespace kzp {

// T = 1/A to precision p. T needs AL >= p + 3, P p + 6 words.
template <typename W>
void BigFloatR_rcp_E(const MulContext& ctx, BigFloat<W>& T, const BigFloat<W>& A, upL_t p, W* P, upL_t PL);
template <typename W>
void BigFloatR_rcp_P(const MulContext& ctx, BigFloat<W>& T, const BigFloat<W>& A, upL_t p, W* P, upL_t PL,
                     StatusLine* status);

// T = A/B to precision p. T needs AL >= p + 2, P BigFloatR_div_P_psize(p) words.
template <typename W>
void BigFloatR_div_P(const MulContext& ctx, BigFloat<W>& T, const BigFloat<W>& A, const BigFloat<W>& B, upL_t p, W* P,
                     upL_t PL, StatusLine* status);
upL_t BigFloatR_div_P_psize(upL_t p);

// T = 1/sqrt(x) to precision p. T needs AL >= p + 4, P p + 7 words.
template <typename W>
void BigFloatR_invsqrt_uW_E(const MulContext& ctx, BigFloat<W>& T, W x, upL_t p, W* P, upL_t PL);
template <typename W>
void BigFloatR_invsqrt_uW_P(const MulContext& ctx, BigFloat<W>& T, W x, upL_t p, W* P, upL_t PL, StatusLine* status);

}  // namespace kzp
