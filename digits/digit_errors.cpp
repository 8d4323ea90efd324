/*
 * Builds the library exception, marks it to be thrown and raises it. The I/O form reads the system
 * error code first, then prints its text.
 */
#include "digits/digit_errors.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

void digit_error(const std::string& text, s32_t code) {
  kz_exception e(text, code);
  e.action = ACTION_THROW;
  e.raise();
}

void digit_io_error(const std::string& text) {
  s32_t code = last_error();
  print_last_error();
  digit_error(text, code);
}

}  // namespace kzp
