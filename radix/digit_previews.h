// The texts shown of a number's digits: the preview (integer part, point and
// up to 50 fraction digits) that digit writers receive as the first digits,
// and the last-digits record of the run's reports.
#pragma once
#include <string>

#include "platform/types.h"

namespace kzp {

// The last digits of an output: the position of the first digit shown and the
// digits from there to the end as characters (at most 100), ended by a NUL.
struct TailDigits {
  u64_t first = 0;
  char text[101] = {};
};

// "integer.fraction": the integer word in decimal without leading zeros ("0"
// when it is zero), a point, then the first min(digits, 50) fraction digits.
// words_end points just past the top fraction word (words in the decimal radix
// of W); only the top ceil(min(digits, 50) / D) words are read, and
// word_count is not. integer_word is below the radix.
template <typename W>
std::string& dec_words_to_string(std::string& text, u64_t digits, const W* words_end, u64_t word_count, W integer_word);
// The same in hexadecimal over binary words; the integer word may be any word.
template <typename W>
std::string& hex_words_to_string(std::string& text, u64_t digits, const W* words_end, u64_t word_count, W integer_word);

// The tail record of the first n values of a digit buffer (values, not
// characters): all of them from position 0 when n <= 100, else from
// 50 floor((n - 51) / 50), 51 to 100 digits.
void dec_tail_text_B(TailDigits& record, u64_t n, const u8_t* values);

}  // namespace kzp
