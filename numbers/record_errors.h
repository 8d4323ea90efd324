// The error kinds that every number operation shares.
#pragma once
#include "platform/exceptions.h"
#include "platform/errors.h"

namespace kzp {

// Buffer too small: printed, then thrown, before any word is written.
[[noreturn]] inline void buffer_too_small(const char* location, u64_t buffer_size, u64_t required_size) {
  throw_BufferTooSmall(location, buffer_size, required_size);
  BufferTooSmallException(location, buffer_size, required_size).raise();
}

// A negative or zero value where the record holds only positive ones: printed,
// then the program pauses and ends with exit code 1.
[[noreturn]] inline void unsupported_value(const char* location, const char* reason) {
  UnsupportedValueException(location, reason).fire();
  exit_with_pause(1);
}

constexpr const char* NEGATIVE_VALUE = "A negative value was encountered.";
constexpr const char* ZERO_VALUE = "Zero was encountered.";

}  // namespace kzp
