// The digit output of a result held in a swap file, in a working memory that
// does not grow with the digits: the hexadecimal digits stream from the swap
// float in windows; the decimal digits are converted over swap files
// (cbr_swap.h) into a swap file of digit words, proved by residues before any
// digit file is made, and written in chunks. The digit writers keep files
// under temporary names (or incomplete) until they are finished.
#pragma once
#include <string>
#include "numbers/swap_float.h"
#include "numbers/swap_run_context.h"
#include "radix/digit_output.h"

namespace kzp {

// Working memory of the output of a float of `words` words to the digit
// counts; all bits set when the conversion cannot be planned. The output
// takes more when it is given more (larger ranges in memory, fewer levels on
// disk), never less.
u64_t swap_output_memory(u64_t words, u64_t decimal, u64_t hex, upL_t tasks);

// Folds the decimal output of a swap result into a computation's estimates
// when it runs in `memory` bytes of working memory: the least working memory
// of its swap products into ram, and into disk the most swap files it holds:
// `held` bytes of the computation's own (the result among them), the digit
// words, and the peak of the conversion or of its proof. Returns null, or a
// text when the output cannot be sized (nothing is folded then).
const char* decimal_output_memory_S(u64_t held, u64_t digits, u64_t memory, upL_t min_io, upL_t tasks, u64_t& ram,
                                    u64_t& disk);

void write_hex_S(OutputDigitStats& stats, u64_t a, const DigitOutputSettings& settings, const std::string& name,
                 const std::string& suffix, const SwapRunContext& ctx, const SwapFloat& x);
void write_decimal_S(OutputDigitStats& stats, u64_t n, const DigitOutputSettings& settings, const std::string& name,
                     const std::string& suffix, const SwapRunContext& ctx, const SwapFloat& x);

}  // namespace kzp
