#include "platform/serialization_int.h"
#include "platform/exceptions.h"

namespace kzp {
namespace Serialization {
namespace {

// Parse errors of configuration texts: reported and the program ends.
[[noreturn]] void parse_error() {
  kz_exception e(std::string(), 1);
  e.title = "Unexpected end of string.";
  e.action = ACTION_PRINT_EXIT;
  e.fire();
  throw e;  // not reached: the action ends the program
}

void skip_to_tab(const char*& cursor) {
  for (;;) {
    char c = *cursor++;
    if (c == '\t') return;
    if (c == '\0' || c == '\n') parse_error();
  }
}

}  // namespace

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
    if (c == '\0') parse_error();
    cursor++;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (c < '0' || c > '9') parse_error();
    value = value * 10 + u64_t(c - '0');
  }
  return negative ? s64_t(0 - value) : s64_t(value);
}

}  // namespace Serialization
}  // namespace kzp
