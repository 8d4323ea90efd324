// The digit output of a result held in a swap file: its fraction (at most the
// words the digits need, plus guard words) is brought into the working memory
// and written by the in-memory output, which proves the decimal conversion by
// residues before any file is made and writes under temporary names until a
// file is complete.
#pragma once
#include <string>
#include "numbers/swap_float.h"
#include "numbers/swap_run_context.h"
#include "radix/digit_output.h"

namespace kzp {

// Working memory of the output of a float of `words` words to the digit
// counts; all bits set when the conversion cannot be planned.
u64_t swap_output_memory(u64_t words, u64_t decimal, u64_t hex, upL_t tasks);

void write_hex_S(OutputDigitStats& stats, u64_t a, const DigitOutputSettings& settings, const std::string& name,
                 const std::string& suffix, const SwapRunContext& ctx, const SwapFloat& x);
void write_decimal_S(OutputDigitStats& stats, u64_t n, const DigitOutputSettings& settings, const std::string& name,
                     const std::string& suffix, const SwapRunContext& ctx, const SwapFloat& x);

}  // namespace kzp
