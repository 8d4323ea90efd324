// The errors of the digit files: the library's exception with the codes of
// this subsystem, thrown without being printed (the caller that catches it, or
// the program's top level, prints it once).
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {

enum DigitErrorCode : s32_t {
  DIGIT_BAD_PARAMETER = (s32_t)0x80000001,
  DIGIT_BAD_HEADER = (s32_t)0x80001000,
  DIGIT_BAD_EXTENSION = (s32_t)0x80001002,
  DIGIT_BAD_RADIX = (s32_t)0x80001003,
  DIGIT_NO_DECIMAL_POINT = (s32_t)0x80001005,
  DIGIT_INVALID_DIGIT = (s32_t)0x80001006,
  DIGIT_INCONSISTENT_SET = (s32_t)0x80002000,
  DIGIT_MISUSE = (s32_t)0x80004000,
  DIGIT_BLOCK_NOT_FOUND = (s32_t)0x80004002,
  DIGIT_OUT_OF_RANGE = (s32_t)0x80004008,
  DIGIT_NONE_LEFT = (s32_t)0x80008001,
};

// Throws kz_exception with the text and the code.
[[noreturn]] void digit_error(const std::string& text, s32_t code);
// The same for a failed read or write: code is the system's error code, and
// the system's text for it is printed first.
[[noreturn]] void digit_io_error(const std::string& text);

}  // namespace kzp
