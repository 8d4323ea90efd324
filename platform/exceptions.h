// The library's exception family.
//
// An exception carries its code, its texts and an action; the raise site fills
// the object and calls fire(), and the action decides whether the error is
// ignored, printed and fatal, thrown, or printed and thrown.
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
  const char* message = nullptr;  // static text (or the owner's own text)
  std::string detail;
  std::u16string wide_detail;
  s32_t action = ACTION_PRINT_THROW;  // below 0 acts as 0, above 3 as 3
  const char* title = "Generic Exception";
  const char* location = nullptr;
  // Set by print(): a handler that reports what reaches it leaves out what
  // was reported where it was raised.
  mutable bool printed = false;

  kz_exception(std::string detail_text, s32_t code);
  explicit kz_exception(const char* message);
  kz_exception(s32_t code, const char* message);
  kz_exception(const char* message, std::u16string wide_text, s32_t code);
  kz_exception(const kz_exception&) = default;
  kz_exception& operator=(const kz_exception&) = default;
  ~kz_exception() override = default;

  // The message, else the detail; an exception with neither answers its title
  // so that a handler of std::exception always has something to show.
  const char* what() const noexcept override;
  // Throws a copy of this object as its own class.
  [[noreturn]] virtual void raise() const;
  // Performs the action: ignore, print and exit, throw, or print and throw.
  void fire() const;
  // Writes the report to the console.
  void print() const;
};

namespace FileIO {
class FileException : public kz_exception {
 public:
  // The path is kept as UTF-16 in wide_detail.
  FileException(s32_t code, const char* location, const std::string& path, const char* title);
  [[noreturn]] void raise() const override;
};
}  // namespace FileIO

namespace Serialization {
class ParseException : public kz_exception {
 public:
  ParseException();
  [[noreturn]] void raise() const override;
};

// The process-wide parse errors of the key/value readers.
extern const ParseException parse_error_end_of_text;
extern const ParseException parse_error_end_of_line;
extern const ParseException parse_error_bad_digit;

// Moves a cursor in a NUL-terminated text to just after the next tab. Meeting
// the end of the line or of the text first is a fatal parse error.
void skip_to_tab(const char*& cursor);
}  // namespace Serialization

namespace Threads {
class ThreadException : public kz_exception {
 public:
  ThreadException(s32_t code, const char* title);
  [[noreturn]] void raise() const override;
};
}  // namespace Threads

class kz_R03_exception : public kz_exception {
 public:
  kz_R03_exception(const char* message, std::u16string path, s32_t code);
  [[noreturn]] void raise() const override;
};

class InvalidTransformParametersException : public kz_exception {
 public:
  InvalidTransformParametersException();
  [[noreturn]] void raise() const override;
};

class ConvolutionTooSmallException : public kz_exception {
 public:
  u64_t needed_bits;
  u64_t capacity;
  std::string text;

  ConvolutionTooSmallException(const char* location, u64_t needed_bits, u64_t capacity);
  [[noreturn]] void raise() const override;
};

class BufferTooSmallException : public kz_exception {
 public:
  u64_t buffer_size;
  u64_t required_size;
  std::string text;

  BufferTooSmallException(const char* location, u64_t buffer_size, u64_t required_size);
  // Copies point their message at their own text, never at the original's.
  BufferTooSmallException(const BufferTooSmallException& other);
  BufferTooSmallException& operator=(const BufferTooSmallException& other);
  [[noreturn]] void raise() const override;
};

class UnsupportedValueException : public kz_exception {
 public:
  UnsupportedValueException(const char* location, const char* reason);
  [[noreturn]] void raise() const override;
};

// An unrecoverable error wrapped around the library exception that caused it.
// Deliberately outside the kz_exception tree: handlers of library exceptions
// do not catch it.
class kz_error : public std::exception {
 public:
  kz_exception cause;
  const char* text = nullptr;

  kz_error(kz_exception cause, const char* text);
  kz_error(const kz_error& other);
  kz_error& operator=(const kz_error& other);
  // The explanation text, else the cause's own text.
  const char* what() const noexcept override;

 private:
  // The cause may have been sliced from a subclass whose message lives in the
  // subclass's own storage; the wrapper keeps its own copy of that text.
  std::string cause_message_;
  void own_cause_message();
};

namespace CommandLine {
class CommandLineException : public std::exception {
 public:
  const char* message;
  explicit CommandLineException(const char* message) : message(message) {}
  const char* what() const noexcept override { return message; }
};
}  // namespace CommandLine

// Builds a BufferTooSmallException and fires it (printed and thrown).
void throw_BufferTooSmall(const char* location, u64_t buffer_size, u64_t required_size);

// Fires a Raid-File exception for an operating-system error code on a path
// (printed and thrown).
void raise_raid_error(s32_t code, const std::u16string& path);

}  // namespace kzp
