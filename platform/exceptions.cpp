// Minimal exception family (to be completed).
#include "platform/exceptions.h"
#include "platform/console.h"
#include "platform/errors.h"

namespace kzp {

kz_exception::kz_exception(std::string detail_text, s32_t code_) : code(code_), detail(std::move(detail_text)) {}
kz_exception::kz_exception(const char* message_) : code(0), message(message_) {}

const char* kz_exception::what() const noexcept { return message ? message : detail.c_str(); }
void kz_exception::raise() const { throw *this; }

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
  Console::println("\n");
  Console::println_labelled("Exception Encountered", title, 'R');
  Console::println("Error Code: " + std::to_string(code));
  if (location) Console::println(std::string("Location: ") + location);
  if (message) Console::println(message);
  if (!detail.empty()) Console::println(detail);
  if (!wide_detail.empty()) Console::println_wide(wide_detail);
  Console::println("\n");
  Console::set_colour('w');
}

BufferTooSmallException::BufferTooSmallException(const char* loc, u64_t buf, u64_t req)
    : kz_exception(std::string(), 1), buffer_size(buf), required_size(req) {
  title = "Buffer is too small.";
  location = loc;
  text = "    Buffer Size  : " + std::to_string(buf) + "\n    Required Size: " + std::to_string(req) + "\n";
  message = text.c_str();
}
BufferTooSmallException::BufferTooSmallException(const BufferTooSmallException& o)
    : kz_exception(o), buffer_size(o.buffer_size), required_size(o.required_size), text(o.text) {
  message = text.c_str();
}
void BufferTooSmallException::raise() const { throw *this; }

UnsupportedValueException::UnsupportedValueException(const char* loc, const char* reason) : kz_exception(reason) {
  code = 1;
  title = "Value is unsupported.";
  action = ACTION_PRINT_EXIT;
  location = loc;
}
void UnsupportedValueException::raise() const { throw *this; }

void throw_BufferTooSmall(const char* location, u64_t buffer_size, u64_t required_size) {
  BufferTooSmallException(location, buffer_size, required_size).fire();
}

}  // namespace kzp
