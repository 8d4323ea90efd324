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

}  // namespace kzp
