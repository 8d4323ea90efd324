/*
 * Text helpers for the digit files: copying a header value up to a terminator, reading decimal
 * text into 64-bit values with or without checks, writing a value as exactly 20 zero-padded
 * digits, and printing digit ranges on the console in groups of ten and lines of fifty.
 */
#include "digits/digit_text.h"
#include "platform/console/console.h"

namespace kzp {

const char* copy_until(std::string& destination, const char* source, char terminator) {
  for (;;) {
    char c = *source++;
    if (c == terminator || c == '\0') return source;
    if (c != '\r') destination.push_back(c);
  }
}

u64_t parse_decimal(const char* text) {
  u64_t value = 0;
  while (*text) value = value * 10 + (u64_t)(*text++ - '0');
  return value;
}

bool parse_decimal_checked(const std::string& text, u64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  u64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    u64_t d = (u64_t)(c - '0');
    // v * 10 + d fits only when v is at most (max - d) / 10. For example, with d = 6 the largest v
    // allowed is 1844674407370955160, so the check runs before the multiply can wrap.
    if (v > (~(u64_t)0 - d) / 10) return false;
    v = v * 10 + d;
  }
  value = v;
  return true;
}

void format_u64_20(char* buffer, u64_t value) {
  for (int i = 19; i >= 0; i--) {
    buffer[i] = (char)('0' + value % 10);
    value /= 10;
  }
}

std::string u64_to_text20(u64_t value) {
  std::string text(20, '0');
  format_u64_20(&text[0], value);
  return text;
}

void print_digit(char c, u64_t& group, u64_t& line, u64_t& position) {
  group++;
  line++;
  position++;
  Console::print(std::string(1, c), 'Y');
  Console::set_colour('w');
  if (group == 10) {
    group = 0;
    Console::print(" ");
  }
  if (line == 50) {
    line = 0;
    Console::print(" :  ");
    Console::print_commas(position, 'G');
    Console::newline();
    Console::set_colour('w');
  }
}

void print_digit_range(u64_t position, const char* text, u64_t count) {
  // Rounds down to the first position of the line. For example, 123 gives 100, so 23 blanks fill
  // the line up to the first digit.
  u64_t start = position / 50 * 50;
  u64_t group = 0, line = 0, p = start;
  for (u64_t i = start; i < position; i++) print_digit(' ', group, line, p);
  for (u64_t i = 0; i < count && text[i] != '\0'; i++) print_digit(text[i], group, line, p);
  Console::newline();
  if (p < 50) Console::newline();
}

}  // namespace kzp
