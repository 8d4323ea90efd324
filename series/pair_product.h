// Two exact products that share a factor, X = A B and Y = B C, with B's forward
// transform made once whenever one transform serving both costs less than two
// of their own sizes.
#pragma once
#include "numbers/records.h"
#include "platform/mul_context.h"

namespace tarnex {

using namespace kzp;

// X may be placed at word exponent x_exp (zero words below the product) when
// one is given. Every operand is transformed before the product that may lie
// over it is written: X may lie over A, Y over A, B and C.
template <typename W>
void exact_mul_pair(const MulContext& ctx, ExactFloat<W>& X, ExactFloat<W>& Y, const ExactFloat<W>& A,
                    const ExactFloat<W>& B, const ExactFloat<W>& C, const s64_t* x_exp = nullptr);

// X = A B to px words and Y = B C to py words, the same way; each product takes
// the top px + 2 (py + 2) words of its operands. X may lie over A, Y over A, B
// and C.
template <typename W>
void float_mul_pair(const MulContext& ctx, BigFloat<W>& X, upL_t px, BigFloat<W>& Y, upL_t py, const BigFloat<W>& A,
                    const BigFloat<W>& B, const BigFloat<W>& C);

}  // namespace tarnex
