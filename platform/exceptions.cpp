// The library's exception family.
#include "platform/exceptions.h"
#include <utility>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace kzp {

//------------------------------------------------------------------------------
// kz_exception

kz_exception::kz_exception(std::string detail_text, s32_t code_) : code(code_), detail(std::move(detail_text)) {}
// A message-only exception gets code 0; the other constructors take the code from the caller.
kz_exception::kz_exception(const char* message_) : code(0), message(message_) {}
kz_exception::kz_exception(s32_t code_, const char* message_) : code(code_), message(message_) {}
kz_exception::kz_exception(const char* message_, std::u16string wide_text, s32_t code_)
    : code(code_), message(message_), wide_detail(std::move(wide_text)) {}

// The order is message, then detail, then title; a FileException has neither message nor detail,
// so it answers its title, and its UTF-16 path never shows here.
const char* kz_exception::what() const noexcept {
  if (message) return message;
  if (!detail.empty()) return detail.c_str();
  return title ? title : "Generic Exception";
}

void kz_exception::raise() const { throw *this; }

// Action 3 or above prints, then throws; 2 throws without printing; 1 prints and ends the process
// with code 1; 0 or below falls through and returns, so the error is ignored. raise is virtual, so
// the object thrown has the subclass's type.
void kz_exception::fire() const {
  if (action >= ACTION_PRINT_THROW) {
    print();
    raise();
  }
  if (action == ACTION_THROW) raise();
  if (action == ACTION_PRINT_EXIT) {
    print();
    exit_with_pause(1);
  }
}

void kz_exception::print() const {
  // Set before printing so that a handler that receives this object after fire throws it can tell
  // that the report was already shown; being mutable, it can be set on the const process-wide
  // parse errors too.
  printed = true;
  Console::println("\n");
  // The title may have been set to null by a subclass, so an empty label is printed in its place.
  Console::println_labelled("Exception Encountered", title ? title : "", 'R');
  Console::println("Error Code: " + std::to_string(code));
  if (location) Console::println(std::string("Location: ") + location);
  if (message) Console::println(message);
  if (!detail.empty()) Console::println(detail);
  if (!wide_detail.empty()) Console::println_wide(wide_detail);
  Console::println("\n");
  // Every report leaves the console in white after the red label.
  Console::set_colour('w');
}

//------------------------------------------------------------------------------
// Subclasses

namespace FileIO {
// The message stays null, so what() falls back to the title while print shows the path through
// println_wide.
FileException::FileException(s32_t code_, const char* location_, const std::string& path, const char* title_)
    : kz_exception(nullptr, utf8_to_utf16(path), code_) {
  action = ACTION_THROW;
  title = title_;
  location = location_;
}
// Each subclass repeats this override because throw *this in the base would throw only a
// kz_exception copy, which a handler for the subclass would not catch.
void FileException::raise() const { throw *this; }
}  // namespace FileIO

namespace Serialization {
// All three process-wide parse errors are built by this constructor, so each prints the same title
// and ends the process.
ParseException::ParseException() : kz_exception(std::string(), 1) {
  title = "Unexpected end of string.";
  action = ACTION_PRINT_EXIT;
}
void ParseException::raise() const { throw *this; }

const ParseException parse_error_end_of_text;
const ParseException parse_error_end_of_line;
const ParseException parse_error_bad_digit;

// On a tab the cursor ends just past it; on a line end it stays just past the newline.
void skip_to_tab(const char*& cursor) {
  for (;;) {
    char c = *cursor++;
    if (c == '\t') return;
    if (c == '\0') {
      // Leave the cursor on the terminator whatever the error's action.
      cursor--;
      // With the print-and-exit action this never returns; the return below serves an action that
      // ignores the error.
      parse_error_end_of_text.fire();
      return;
    }
    if (c == '\n') {
      parse_error_end_of_line.fire();
      return;
    }
  }
}
}  // namespace Serialization

namespace Threads {
ThreadException::ThreadException(s32_t code_, const char* title_) : kz_exception(std::string(), code_) {
  title = title_;
  action = ACTION_PRINT_EXIT;
}
void ThreadException::raise() const { throw *this; }
}  // namespace Threads

// The message is the operating system's text for the code, and the path goes to wide_detail so
// that print shows it.
kz_R03_exception::kz_R03_exception(const char* message_, std::u16string path, s32_t code_)
    : kz_exception(message_, std::move(path), code_) {
  title = "Raid-File 0/3 Exception";
  action = ACTION_PRINT_THROW;
}
void kz_R03_exception::raise() const { throw *this; }

InvalidTransformParametersException::InvalidTransformParametersException()
    : kz_exception(0, "Transform length is too small.") {
  // Thrown without a report, for a caller that handles it.
  action = ACTION_THROW;
}
void InvalidTransformParametersException::raise() const { throw *this; }

ConvolutionTooSmallException::ConvolutionTooSmallException(const char* location_, u64_t needed_bits_, u64_t capacity_)
    : kz_exception(std::string(), 1), needed_bits(needed_bits_), capacity(capacity_) {
  title = "Convolution length is too small.";
  action = ACTION_PRINT_EXIT;
  location = location_;
}
void ConvolutionTooSmallException::raise() const { throw *this; }

BufferTooSmallException::BufferTooSmallException(const char* location_, u64_t buffer_size_, u64_t required_size_)
    : kz_exception(std::string(), 1), buffer_size(buffer_size_), required_size(required_size_) {
  title = "Buffer is too small.";
  action = ACTION_PRINT_THROW;
  location = location_;
  // For sizes 1000 and 4096 the report reads "    Buffer Size  : 1000", then "    Required Size:
  // 4096", each on its own line.
  text = "    Buffer Size  : " + std::to_string(buffer_size_) +
         "\n    Required Size: " + std::to_string(required_size_) + "\n";
  message = text.c_str();
}
BufferTooSmallException::BufferTooSmallException(const BufferTooSmallException& other)
    : kz_exception(other), buffer_size(other.buffer_size), required_size(other.required_size), text(other.text) {
  // A copy made member by member would point message into the source's text, which dies with the
  // source, such as the temporary in throw_BufferTooSmall.
  message = text.c_str();
}
BufferTooSmallException& BufferTooSmallException::operator=(const BufferTooSmallException& other) {
  if (this != &other) {
    kz_exception::operator=(other);
    buffer_size = other.buffer_size;
    required_size = other.required_size;
    text = other.text;
    // The base assignment has just copied the other object's pointer, so it is aimed at this
    // object's own text again.
    message = text.c_str();
  }
  return *this;
}
void BufferTooSmallException::raise() const { throw *this; }

UnsupportedValueException::UnsupportedValueException(const char* location_, const char* reason)
    : kz_exception(1, reason) {
  title = "Value is unsupported.";
  action = ACTION_PRINT_EXIT;
  location = location_;
}
void UnsupportedValueException::raise() const { throw *this; }

//------------------------------------------------------------------------------
// Errors outside the family

kz_error::kz_error(kz_exception cause_, const char* text_) : cause(std::move(cause_)), text(text_) {
  // A cause sliced from a BufferTooSmallException keeps a pointer into that subclass's text;
  // copying the text here keeps the message readable once the original is destroyed.
  own_cause_message();
}
kz_error::kz_error(const kz_error& other) : std::exception(other), cause(other.cause), text(other.text) {
  // The copied cause still points at the other wrapper's copy, so this wrapper takes its own.
  own_cause_message();
}
kz_error& kz_error::operator=(const kz_error& other) {
  if (this != &other) {
    cause = other.cause;
    text = other.text;
    own_cause_message();
  }
  return *this;
}
void kz_error::own_cause_message() {
  // A null message leaves nothing to copy; static text is copied as well, which costs only the
  // copy.
  if (cause.message == nullptr) return;
  cause_message_ = cause.message;
  cause.message = cause_message_.c_str();
}

const char* kz_error::what() const noexcept { return text ? text : cause.what(); }

//------------------------------------------------------------------------------
// Raise helpers

void throw_BufferTooSmall(const char* location, u64_t buffer_size, u64_t required_size) {
  // fire prints, then throws a copy made by the copy constructor, so the thrown report outlives
  // this temporary.
  BufferTooSmallException(location, buffer_size, required_size).fire();
}

void raise_raid_error(s32_t code, const std::u16string& path) {
  // The Raid-File form of the text also names missing paths and disconnected devices.
  kz_R03_exception(error_code_text(code, true), path, code).fire();
}

}  // namespace kzp
