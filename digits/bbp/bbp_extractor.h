// The BBP extractor: hexadecimal digits of Pi after a chosen offset, without
// any digit before it. The settings menu edits the fields; option 0 runs one
// computation, which sums each term of the chosen formula over worker threads
// and prints the digits, the requested ones in green and the guard digits in
// red.
#pragma once
#include <string>
#include <vector>
#include "digits/bbp/bbp_formulas.h"
#include "digits/bbp/fixed_point_words.h"
#include "platform/types.h"

namespace kzp {

class BBPDigitExtractor {
 public:
  s32_t formula = BBP_PLOUFFE;
  u64_t offset = 1000000000;
  u64_t digits = 32;
  u64_t threads;  // the active processors, at least 1
  u64_t words = 6;

  BBPDigitExtractor();

  // Repeats the settings screen until option 0 has run one computation.
  void menu();
  void print_settings() const;
  void select_formula();
  void select_offset();
  void select_digits();
  void select_threads();
  void update_precision() { words = bbp_words(digits); }

  // The computation and its report; returns the fraction it printed.
  static FixedPointWords run(const std::vector<BBPTerm>& terms, u64_t offset, u64_t digits, u64_t terms_needed,
                             u64_t words, u64_t threads);
};

// The formula's line, its terms, then BBPDigitExtractor::run.
FixedPointWords run_plouffe(u64_t offset, u64_t digits, u64_t threads);
FixedPointWords run_bellard(u64_t offset, u64_t digits, u64_t threads);

// One term summed over k = 0 .. terms_needed-1 by the workers and added to
// (or subtracted from) the accumulator, with its line and time.
void accumulate_term(FixedPointWords& accumulator, const BBPTerm& term, u64_t terms_needed, u64_t threads);

void print_digit_legend();
// "Hexadecimal Digits starting from: 16^-(offset+1)", then the digits in
// groups of 8, eight groups a line, the first `digits` in green.
void print_result_digits(u64_t offset, const std::string& hex, u64_t digits);

}  // namespace kzp
