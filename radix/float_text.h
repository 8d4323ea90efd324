// Decimal text of floats and integers: the number is scaled by one power of
// ten into the range of one word, its fraction converted into words of the
// decimal radix 10^D (D = 19 with 64-bit words, 9 with 32-bit words) by the
// radix conversion and those words written as digits, all in the scratch area
// of the caller's MulContext (its tables, framework and task count serve every
// product and the conversion).
//
// Scratch layout, from its start (regions rounded up to 64 words):
//
//   | region 1: 10^-g, then the scaled  | region 2: 10^g and the      | products' scratch |
//   |   number over it (p + 3 words)     |  reciprocal's words (2p+9)  |                   |
//
// and for the conversion, from the start again: the number's words (at most
// p + 2), the r radix words from 2 + (fraction words) words up, the
// conversion's block at the next 64-byte boundary after them.
#pragma once
#include "numbers/float_string.h"
#include "numbers/records.h"
#include "multiply/mul_context.h"

namespace kzp {

// Digits of x (nonzero, normalized) scaled into one word: its integer word and
// r words of the decimal radix computed to precision p, left in `fs` over
// `buffer` (D r + 26 characters).
template <typename W>
void to_string_dec(FloatString& fs, const MulContext& ctx, char* buffer, const BigFloat<W>& x, upL_t p, upL_t r);
// The characters the text needs; the scratch bytes of the conversion go to
// `bytes` (all bits set when the conversion cannot be planned).
template <typename W>
upL_t to_string_dec_memory(upL_t& bytes, upL_t p, upL_t r, upL_t tasks);

// The decimal text of X to `digits` significant digits inside the caller's
// buffer (D r + 32 characters, r = digits / D + 2); answers its start.
template <typename W>
char* format_dec(const MulContext& ctx, char* buffer, const BigFloat<W>& X, upL_t digits);
// The decimal text of an integer (D r + 26 characters, r as its size query
// says); answers its start. X is scaled to precision X.L + INT_DEC_GUARD_WORDS:
// its scratch is that of to_string_dec_memory for that p.
constexpr upL_t INT_DEC_GUARD_WORDS = 2;
template <typename W>
char* format_dec(const MulContext& ctx, char* buffer, const BigInt<W>& X);

// Radix words per word of W and words of W per decimal digit: the sizes the
// texts ask for.
template <typename W>
constexpr double DEC_RADIX_PER_WORD = sizeof(W) == 8 ? 1.0139957748681472 : 1.0703288734719332;
template <typename W>
constexpr double DEC_WORDS_PER_DIGIT = sizeof(W) == 8 ? 0.051905126482615034 : 0.10381025296523007;

}  // namespace kzp
