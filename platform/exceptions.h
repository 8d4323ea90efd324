// The library's exception family. (Core declarations; the owner of this file
// completes the family.)
#pragma once
#include <exception>
#include <string>
#include "platform/types.h"

namespace kzp {

enum ExceptionAction : s32_t {
  ACTION_IGNORE = 0,
  ACTION_PRINT_EXIT = 1,
  ACTION_THROW = 2,
  ACTION_PRINT_THROW = 3,
};

class kz_exception : public std::exception {
 public:
  s32_t code = 1;
  const char* message = nullptr;
  std::string detail;
  std::u16string wide_detail;
  s32_t action = ACTION_PRINT_THROW;
  const char* title = "Generic Exception";
  const char* location = nullptr;

  kz_exception(std::string detail_text, s32_t code);
  explicit kz_exception(const char* message);
  ~kz_exception() override = default;

  const char* what() const noexcept override;
  [[noreturn]] virtual void raise() const;
  void fire() const;
  void print() const;
};

class BufferTooSmallException : public kz_exception {
 public:
  u64_t buffer_size;
  u64_t required_size;
  std::string text;

  BufferTooSmallException(const char* location, u64_t buffer_size, u64_t required_size);
  BufferTooSmallException(const BufferTooSmallException& other);
  [[noreturn]] void raise() const override;
};

class UnsupportedValueException : public kz_exception {
 public:
  UnsupportedValueException(const char* location, const char* reason);
  [[noreturn]] void raise() const override;
};

// Builds a BufferTooSmallException and fires it (printed and thrown).
void throw_BufferTooSmall(const char* location, u64_t buffer_size, u64_t required_size);

}  // namespace kzp
