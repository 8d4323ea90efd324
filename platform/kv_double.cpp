// Doubles in key/value texts, kept bit for bit.
#include "platform/kv_double.h"
#include <cstring>
#include "platform/exceptions.h"
#include "platform/types.h"

namespace kzp {

void append_kv_double(std::string& text, const char* key, double x) {
  s64_t pattern;
  std::memcpy(&pattern, &x, sizeof(pattern));
  text += key;
  text += '\t';
  text += std::to_string(pattern);
  text += "\r\n";
}

double parse_double(const char*& cursor) {
  using namespace Serialization;
  skip_to_tab(cursor);

  bool negative = false;
  if (*cursor == '-') {
    negative = true;
    cursor++;
  }
  // The magnitude is gathered unsigned so that the most negative pattern fits.
  const u64_t limit = negative ? (u64_t(1) << 63) : (u64_t(1) << 63) - 1;
  u64_t magnitude = 0;
  bool any_digit = false;
  for (;;) {
    char c = *cursor;
    if (c == '\0') {
      parse_error_end_of_text.fire();
      break;
    }
    cursor++;
    if (c == '\n') break;
    if (c == '\r') continue;
    u32_t digit = u32_t(c) - '0';
    if (digit > 9 || magnitude > (limit - digit) / 10) {
      parse_error_bad_digit.fire();
      break;
    }
    magnitude = magnitude * 10 + digit;
    any_digit = true;
  }
  if (!any_digit) parse_error_bad_digit.fire();

  u64_t bits = negative ? u64_t(0) - magnitude : magnitude;
  double x;
  std::memcpy(&x, &bits, sizeof(x));
  return x;
}

}  // namespace kzp
