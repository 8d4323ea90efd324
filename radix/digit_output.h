// The digit output of a computed number held in memory: its hexadecimal digits
// straight from the binary words, its decimal digits after a radix conversion
// that is proved right by residues modulo 2^61 - 1 before any digit is
// written. Both write through the digit writers of the digit files.
//
// The number x (words of W, exponent e, length L) has no integer part
// (e + L = 0) or one integer word (e + L = 1); its fraction is the -e words
// below the point.
#pragma once
#include <memory>
#include <string>

#include "digits/digit_counters.h"
#include "digits/digit_reader.h"
#include "digits/digit_writer.h"
#include "numbers/records.h"
#include "numbers/run_context.h"
#include "platform/types.h"
#include "radix/digit_previews.h"

namespace kzp {

// What the digit output records for the run's reports and validation file.
struct OutputDigitStats {
  TailDigits last_digits;
  DigitCounters counts;                 // dec: the n decimal digits; hex: the hexadecimal ones
  u64_t binary_hash = 0;                // floor(x 10^n) mod 2^61 - 1
  std::unique_ptr<DigitReader> reader;  // over the decimal digits written
};

// Attempts of a conversion, and of its binary check, before the output gives
// up: a machine that fails this often is not computing reliably.
constexpr int DIGIT_OUTPUT_ATTEMPTS = 3;

// A red line and its log entry for an attempt of the output that failed (the
// retry text); the fatal report with the fatal text once the attempts are spent.
void digit_output_attempt_failed(const RunContext& rc, int attempt, const char* retry_text, const char* fatal_text);

// floor(x 10^n) mod 2^61 - 1 from the residue R0 of the d converted words of
// the decimal radix, their three lowest words (low[0] the lowest) and the
// integer word.
template <typename W>
u64_t decimal_output_hash(u64_t R0, const W* low, u64_t n, u64_t d, W integer);

// n decimal digits of x after the point, named name + " - Dec - " + suffix.
// The conversion is verified before the files are made, so a failed check
// leaves no file behind.
template <typename W>
void write_decimal_B(OutputDigitStats& stats, u64_t n, const DigitOutputSettings& settings, const std::string& name,
                     const std::string& suffix, const RunContext& rc, const BigFloat<W>& x);

// a hexadecimal digits of x after the point (a = 0: nothing at all); a must not
// exceed the fraction's digits.
template <typename W>
void write_hex_B(OutputDigitStats& stats, u64_t a, const DigitOutputSettings& settings, const std::string& name,
                 const std::string& suffix, const RunContext& rc, const BigFloat<W>& x);

// The memory the decimal output of a float of `words` words to `digits` digits
// needs, folded into the running maximum `need`; null on success, else the
// text "Internal Error: Maximum Size Exceeded".
template <typename W>
const char* decimal_output_memory_B(u64_t words, u64_t digits, upL_t tasks, u64_t& need);

// Test hook: when set, called with the converted words before they are checked.
template <typename W>
struct DigitOutputHooks {
  using ConvertedHook = void (*)(W* words, u64_t count);
  static inline ConvertedHook converted = nullptr;
};

}  // namespace kzp
