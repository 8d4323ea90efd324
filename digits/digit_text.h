// The small text routines of the digit files: header values, the 20-character
// total, and the console printer of digit ranges.
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {

// Appends source bytes to destination up to the terminator or the NUL,
// dropping CR bytes; answers the position just past what ended the copy.
const char* copy_until(std::string& destination, const char* source, char terminator);

// value = value*10 + (c - '0') over every character, unchecked: only for texts
// known to be decimal numbers.
u64_t parse_decimal(const char* text);
// The checked form for texts from outside: true and the value when the text is
// 1 to 20 decimal digits whose value fits 64 bits.
bool parse_decimal_checked(const std::string& text, u64_t& value);

// The value in decimal, padded on the left with '0' to exactly 20 characters
// (the largest u64 has 20 digits), no terminator.
void format_u64_20(char* buffer, u64_t value);
std::string u64_to_text20(u64_t value);

// Prints one character of a digit range: yellow, a space after every tenth,
// " :  " and the position (green, comma groups) after every fiftieth.
void print_digit(char c, u64_t& group, u64_t& line, u64_t& position);
// Prints count characters of text (up to a NUL) that begin at position, lines
// of 50 aligned to multiples of 50 with blanks before the first digit.
void print_digit_range(u64_t position, const char* text, u64_t count);

}  // namespace kzp
