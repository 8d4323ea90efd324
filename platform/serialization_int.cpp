/*
 * Cursor-based readers of key/value text lines: each reader advances the caller's cursor past what
 * it consumed, so calls made one after another walk through a text line by line.
 */
#include "platform/serialization_int.h"
#include "platform/exceptions.h"

namespace kzp {
namespace Serialization {

s64_t read_int(const char*& cursor) {
  skip_to_tab(cursor);
  bool negative = false;
  if (*cursor == '-') {
    negative = true;
    cursor++;
  }
  u64_t value = 0;
  for (;;) {
    char c = *cursor;
    if (c == '\0') {
      parse_error_end_of_text.fire();
      break;
    }
    cursor++;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (c < '0' || c > '9') {
      parse_error_bad_digit.fire();
      break;
    }
    value = value * 10 + u64_t(c - '0');
  }
  // Negation is done on the unsigned value: "-12" builds 12, then 0 - 12 wraps to 2^64 - 12, which
  // converts to -12.
  return negative ? s64_t(0 - value) : s64_t(value);
}

void skip_line(const char*& cursor) {
  for (;;) {
    char c = *cursor;
    if (c == '\0') {
      parse_error_end_of_text.fire();
      return;
    }
    cursor++;
    if (c == '\n') return;
  }
}

std::string read_string(const char*& cursor) {
  skip_to_tab(cursor);
  std::string text;
  for (;;) {
    char c = *cursor;
    if (c == '\0') {
      parse_error_end_of_text.fire();
      return text;
    }
    cursor++;
    // A '*' ends the value just like a line feed, and it is consumed too.
    if (c == '\n' || c == '*') return text;
    if (c != '\r') text += c;
  }
}

}  // namespace Serialization
}  // namespace kzp
