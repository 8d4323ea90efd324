// Reading numbers back from configuration texts (lines of a key, a tab and a
// value, ended by "\r\n").
#pragma once
#include "platform/types.h"

namespace kzp {
namespace Serialization {

// Skips to the tab of the current line, then reads an optional '-' and decimal
// digits up to the line feed (a carriage return is skipped); leaves the cursor
// after the line feed. A text that ends early or holds a character that is not a
// digit is reported as a parse error and ends the program.
s64_t read_int(const char*& cursor);

}  // namespace Serialization
}  // namespace kzp
