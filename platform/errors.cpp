// Minimal error reports (to be completed).
#include "platform/errors.h"
#include <cstdlib>
#include "platform/console.h"

namespace kzp {

void assertion_failure(const char* category, const char* location, const char* detail) {
  Console::set_colour('R');
  Console::print("\n\nFATAL ERROR: Assertion Failure\n\n");
  Console::print(std::string(category) + location + "\n\n" + detail + "\n\n\n");
  Console::set_colour('w');
  Console::pause(' ');
  std::exit(1);
}
void fatal_error(const std::string& message) {
  Console::println("\n", ' ');
  Console::println(message, 'R');
  Console::println("\n", 'w');
  exit_with_pause(1);
}
void exit_with_pause(int code) {
  Console::reset_colour();
  Console::pause(' ');
  std::exit(code);
}
void print_error(const std::string& text, bool keep_colour) {
  Console::newline();
  Console::println(text, 'R');
  if (!keep_colour) Console::set_colour('w');
}

}  // namespace kzp
