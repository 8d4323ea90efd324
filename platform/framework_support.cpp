/*
 * Formats numbers with comma groups for the settings screens, reads a bounded integer from
 * standard input, asking again until one fits, and appends tab-separated key/value lines ending in
 * CR LF.
 */
#include "platform/framework_support.h"
#include <unistd.h>
#include "platform/console.h"

namespace kzp {
namespace framework_support {

std::string commas(s64_t value) {
  // Subtracting from 0 as u64_t gives the magnitude even for the most negative s64_t, whose plain
  // negation would overflow.
  u64_t magnitude = value < 0 ? 0 - u64_t(value) : u64_t(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  for (upL_t i = 0; i < digits.size(); i++) {
    // A comma goes before each digit whose count of remaining digits is a multiple of three: for
    // the seven digits of 1234567, before indices 1 and 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return value < 0 ? "-" + out : out;
}

void println_padded_commas(upL_t width, const std::string& label, s64_t value, char colour) {
  Console::println_padded(width, label, commas(value), colour);
}

// One line from the standard input, read unbuffered so that nothing of a later
// line is held back in a buffer.
static bool read_line(std::string& line) {
  line.clear();
  char c;
  while (::read(0, &c, 1) == 1) {
    if (c == '\n') return true;
    if (c != '\r') line.push_back(c);
  }
  // A last line without a newline is still answered; an input that ends with nothing read answers
  // false.
  return !line.empty();
}

s64_t read_int_range(const std::string& prompt, u64_t min, u64_t max, char colour) {
  for (;;) {
    Console::print(prompt, colour == ' ' ? ' ' : 'w');
    if (colour != ' ') Console::set_colour(colour);
    std::string line;
    bool got = read_line(line);
    if (colour != ' ') Console::set_colour('w');
    // Without this return the loop would prompt forever once the input has ended.
    if (!got) return s64_t(min);
    upL_t i = 0;
    bool negative = false;
    if (i < line.size() && line[i] == '-') {
      negative = true;
      i++;
    }
    u64_t value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++) value = value * 10 + u64_t(line[i] - '0');
    // The negation wraps modulo 2^64, so "-1" compares as 2^64 - 1 against the unsigned bounds; a
    // line with no digits reads as 0.
    if (negative) value = 0 - value;
    if (min <= value && value <= max) return s64_t(value);
  }
}

void append_key_value_u(std::string& text, const std::string& key, s64_t number) {
  text += key;
  text += '\t';
  text += std::to_string(number);
  text += "\r\n";
}

}  // namespace framework_support
}  // namespace kzp
