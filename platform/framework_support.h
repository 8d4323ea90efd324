// Small console and configuration-text helpers used by the parallel frameworks'
// settings screens. They stand in for the shared console readers and key/value
// writers until those are available to this layer.
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {
namespace framework_support {

// value with comma groups: 1234567 -> "1,234,567".
std::string commas(s64_t value);

// label padded to width, then the value with comma groups in the colour; line end.
void println_padded_commas(upL_t width, const std::string& label, s64_t value, char colour);

// Prints the prompt and reads a signed integer (leading '-', then digits; the
// rest of the line is ignored) until min <= value <= max as unsigned numbers.
// At the end of the input it gives up and answers min.
s64_t read_int_range(const std::string& prompt, u64_t min, u64_t max, char colour);

// Appends key, tab, number, "\r\n".
void append_key_value_u(std::string& text, const std::string& key, s64_t number);

}  // namespace framework_support
}  // namespace kzp
