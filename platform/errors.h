// Error reports and fatal exits. (Core declarations; the owner of this file
// completes them.)
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {

[[noreturn]] void assertion_failure(const char* category, const char* location, const char* detail);
[[noreturn]] void fatal_error(const std::string& message);
[[noreturn]] void exit_with_pause(int code);
void print_error(const std::string& text, bool keep_colour = false);

}  // namespace kzp
