// Two exact products that share a factor, X = A B and Y = B C, with B's forward
// transform made once whenever one transform serving both costs less than two
// of their own sizes; and products that run side by side, each on part of the
// tasks and of the scratch, where the scratch holds them at once.
#pragma once
#include "numbers/records.h"
#include "multiply/mul_context.h"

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

// Two pair products, X1 = A1 B1 with Y1 = B1 C1, and X2 = A2 B2 with Y2 = B2 C2,
// as the merges form them. With two tasks or more and a scratch that holds
// both pairs at once, each pair runs on half the tasks and its own part of the
// scratch, the first forming X1 then Y1, the second Y2 then X2, each side at
// its own pace (X2 only once X1's step has read A1, else after both sides);
// otherwise the first pair runs, then the second. Either way X2 may lie over
// A1 and A2, Y1 over B1 and C1, Y2 over B2 and C2; X1 lies over nothing the
// pairs still read. The pairs run side by side only when the second's longer
// product has min_words words or more: below that a product gains nothing
// from the tasks it would give up.
constexpr upL_t TWO_PAIR_WORDS = 1 << 13;
template <typename W>
void exact_mul_two_pairs(const MulContext& ctx, ExactFloat<W>& X1, ExactFloat<W>& Y1, const ExactFloat<W>& A1,
                         const ExactFloat<W>& B1, const ExactFloat<W>& C1, ExactFloat<W>& X2, ExactFloat<W>& Y2,
                         const ExactFloat<W>& A2, const ExactFloat<W>& B2, const ExactFloat<W>& C2, const s64_t* x2_exp,
                         upL_t min_words = TWO_PAIR_WORDS);

// X = A B beside Y = C D, two exact products that share nothing: with two tasks
// or more and a scratch that holds both products at once, each runs on half
// the tasks and its own part of the scratch; otherwise X, then Y. Either way
// the words are the same. Neither output may lie over an operand of the other
// product. The products run side by side only when the longer has min_words
// words or more.
template <typename W>
void exact_mul_beside(const MulContext& ctx, ExactFloat<W>& X, const ExactFloat<W>& A, const ExactFloat<W>& B,
                      ExactFloat<W>& Y, const ExactFloat<W>& C, const ExactFloat<W>& D,
                      upL_t min_words = TWO_PAIR_WORDS);

// The same for truncated products: X1 to p1x words, Y1 to p1y, X2 to p2x, Y2 to
// p2y, each as float_mul_pair forms it.
template <typename W>
void float_mul_two_pairs(const MulContext& ctx, BigFloat<W>& X1, upL_t p1x, BigFloat<W>& Y1, upL_t p1y,
                         const BigFloat<W>& A1, const BigFloat<W>& B1, const BigFloat<W>& C1, BigFloat<W>& X2,
                         upL_t p2x, BigFloat<W>& Y2, upL_t p2y, const BigFloat<W>& A2, const BigFloat<W>& B2,
                         const BigFloat<W>& C2, upL_t min_words = TWO_PAIR_WORDS);

// The tasks of the product beside a pair when a context of `tasks` tasks
// (two or more) runs them side by side; the pair takes the others. The pair
// makes five passes of its shared transform (forward B, A and C, two inverse),
// the product three (forward D and E, one inverse): the product takes 3/8 of
// the tasks, rounded to nearest and at least one, so that both sides end
// together where the transforms' time falls with the tasks (8 tasks: 5 beside
// 3).
upL_t product_tasks_beside_pair(upL_t tasks);

// X = A B to px words and Y = B C to py words as float_mul_pair forms them,
// and Z = D E to pz words as BigFloat::set_fmul forms it. With two tasks or
// more and a scratch that holds both at once, the pair runs on its share of
// the tasks beside Z on the rest (product_tasks_beside_pair); otherwise the
// pair runs, then Z. Either way the words are the same. Z must not lie over A,
// B or C, nor X or Y over D or E.
template <typename W>
void float_mul_pair_beside(const MulContext& ctx, BigFloat<W>& X, upL_t px, BigFloat<W>& Y, upL_t py,
                           const BigFloat<W>& A, const BigFloat<W>& B, const BigFloat<W>& C, BigFloat<W>& Z, upL_t pz,
                           const BigFloat<W>& D, const BigFloat<W>& E, upL_t min_words = TWO_PAIR_WORDS);

}  // namespace tarnex
