/*
 * Builds the term lists of the two formulas for a given offset, the number of k values each term
 * is summed over, and the printed form of each formula.
 */
#include "digits/bbp/bbp_formulas.h"
#include "platform/console/console.h"

namespace kzp {

// Bellard entries split k into 2j (step -20) and 2j+1; e.g. -2^-1/(4k+1) at k = 2j+1 becomes
// +2^(d-11)/(8j+5): the sign flips and 1024^-1 lowers the base by 10.
std::vector<BBPTerm> bbp_terms(BBPFormula formula, u64_t offset) {
  // 16^offset = 2^(4 * offset), so the offset moves only each term's base exponent.
  const s64_t d = 4 * (s64_t)offset;
  // First Plouffe entry: 4/(8k+1) * 16^-k * 16^offset = 2^(d + 2 - 4k)/(8k + 1).
  if (formula == BBP_PLOUFFE) {
    // 16^-k (4/(8k+1) - 2/(8k+4) - 1/(8k+5) - 1/(8k+6)), with 2/(8k+4) as
    // 2^-1/(2k+1) and 1/(8k+6) as 2^-1/(4k+3).
    return {
        {8, 1, -4, d + 2, true},
        {2, 1, -4, d - 1, false},
        {8, 5, -4, d, false},
        {4, 3, -4, d - 1, false},
    };
  }
  // (-1)^k 1024^-k (-2^-1/(4k+1) - 2^-6/(4k+3) + 2^2/(10k+1) - 1/(10k+3)
  // - 2^-4/(10k+5) - 2^-4/(10k+7) + 2^-6/(10k+9)) over k = 2j and k = 2j+1.
  return {
      {8, 1, -20, d - 1, false},   {8, 3, -20, d - 6, false},    {8, 5, -20, d - 11, true},
      {8, 7, -20, d - 16, true},   {20, 1, -20, d + 2, true},    {20, 3, -20, d, false},
      {20, 5, -20, d - 4, false},  {20, 7, -20, d - 4, false},   {20, 9, -20, d - 6, true},
      {20, 11, -20, d - 8, false}, {20, 13, -20, d - 10, true},  {20, 15, -20, d - 14, true},
      {20, 17, -20, d - 14, true}, {20, 19, -20, d - 16, false},
  };
}

u64_t bbp_terms_needed(BBPFormula formula, u64_t offset, u64_t digits) {
  // Each Plouffe k adds 4 bits of depth, each Bellard index j 20, hence the 4/20; e.g. offset 10^9
  // and 32 digits give n = 1,000,000,048 and 200,000,010 Bellard indices.
  const u64_t n = offset + digits + 16;
  return formula == BBP_PLOUFFE ? n : 4 * n / 20 + 1;
}

// Three fixed text lines between blank lines, in the given colour.
void print_formula_plouffe(char colour) {
  Console::newline();
  Console::println("         inf   1  (  4      2      1      1   )", colour);
  Console::println("    Pi = SUM ---- ( ---- - ---- - ---- - ---- )", colour);
  Console::println("         k=0 16^k ( 8k+1   8k+4   8k+5   8k+6 )", colour);
  Console::newline();
}

void print_formula_bellard(char colour) {
  Console::newline();
  Console::println("         inf (-1)^k (   2^-1   2^-6    2^2      1     2^-4    2^-4    2^-6  )", colour);
  Console::println("    Pi = SUM ------ ( - ---- - ---- + ----- - ----- - ----- - ----- + ----- )", colour);
  Console::println("         k=0 1024^k (   4k+1   4k+3   10k+1   10k+3   10k+5   10k+7   10k+9 )", colour);
  Console::newline();
}

}  // namespace kzp
