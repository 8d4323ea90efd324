// The two formulas of the BBP extractor, written as terms
//
//   sum over k = 0 .. N-1 of Frac(2^(step*k + base) / (mul*k + add))
//
// added to or subtracted from the result; together they give 16^offset * Pi
// modulo 1, whose hexadecimal digits are those of Pi from position offset + 1
// after the point. The offset enters through base only (d = 4 * offset).
#pragma once
#include <vector>
#include "platform/types.h"

namespace kzp {

struct BBPTerm {
  s64_t mul;
  s64_t add;
  s64_t step;
  s64_t base;
  bool positive;
};

enum BBPFormula : s32_t { BBP_PLOUFFE = 0, BBP_BELLARD = 1 };

// The largest offset: every modulus that reaches a modular power (at most
// 8*offset + 1) then stays below 2^49.
constexpr u64_t BBP_MAX_OFFSET = ((u64_t)1 << 46) - 1;
constexpr u64_t BBP_MIN_DIGITS = 8;
constexpr u64_t BBP_MAX_DIGITS = 1048576;
constexpr u64_t BBP_MAX_THREADS = 65536;

// Plouffe's 4 terms (step -4) or Bellard's 14 (step -20, the alternating sign
// taken apart into even and odd k).
std::vector<BBPTerm> bbp_terms(BBPFormula formula, u64_t offset);
// N: offset + digits + 16 for Plouffe's formula, (4*(offset + digits + 16)) div
// 20 + 1 for Bellard's.
u64_t bbp_terms_needed(BBPFormula formula, u64_t offset, u64_t digits);
// Words of the working precision: the digits and 16 guard digits, 8 to a word.
inline u64_t bbp_words(u64_t digits) { return (digits + 23) / 8; }

// A line end, the formula's three lines in the colour, a line end.
void print_formula_plouffe(char colour);
void print_formula_bellard(char colour);

}  // namespace kzp
