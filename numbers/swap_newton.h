// Reciprocal, division and inverse square root of swap floats by Newton's
// iteration, to a precision of p words. Each is a recursion on half the
// precision: when the whole iteration fits the context's buffer it runs the
// in-memory iteration there (newton.h) and stores the result; otherwise the
// estimate to half precision comes from the level below, and one correction
// step forms its residual through a transform shorter than the full product
// (only a window below a target end is kept) with every operand in a swap file
// of its own. The steps are those of the in-memory iterations: the residual of
// an under-estimate taken as in newton_steps.h, a step that would not reach p
// words reported as a convergence failure.
//
// Fixed file names, one level at a time: "kqr_Tt.sf", "kqr_Ta.sf", "kqr_Tb.sf",
// "kqr_rcp_M.sf", "kqr_rcp_W.sf", "kqr_div_RN.sf", "kqr_div_M.sf",
// "kqr_div_S.sf", "kqr_div_T.sf", "kqr_invsqrt_S.sf", "kqr_invsqrt_W.sf",
// "kqr_invsqrt_T.sf". A level's estimate has the result's name and is gone
// before the result takes it.
#pragma once
#include <string>
#include "numbers/swap_float.h"
#include "platform/types.h"

namespace kzp {

SwapFloatO SwapFloatO_rcp_S(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, upL_t p);
SwapFloatO SwapFloatO_div_S(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                            upL_t p);
SwapFloatO SwapFloatO_invsqrt_uW_S(const SwapMulContext& ctx, const std::string& name, u64_t x, upL_t p);

// The residual of an under-estimate in place: the top all-ones words go, the
// words below them become their distance up to the power of W above (all-zero
// words below them give one unit of the lowest all-ones word). The swap form
// of the in-memory residual step.
void swap_strip_l1s_negate(SwapFloatO& Z, u64_t* buffer, upL_t bytes, StatusLine* status);

}  // namespace kzp
