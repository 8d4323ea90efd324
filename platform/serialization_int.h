// Reading numbers back from configuration texts (lines of a key, a tab and a
// value, ended by "\r\n").
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {
namespace Serialization {

// Skips to the tab of the current line, then reads an optional '-' and decimal
// digits up to the line feed (a carriage return is skipped); leaves the cursor
// after the line feed. A text that ends early or holds a character that is not a
// digit is reported as a parse error and ends the program.
s64_t read_int(const char*& cursor);

// Moves the cursor past the next line feed. The end of the text first is a
// parse error that ends the program.
void skip_line(const char*& cursor);

// Skips to the tab of the current line and answers the text up to the line
// feed or the first '*', whichever comes first; carriage returns are dropped
// and the cursor is left after that character. The end of the text first is a
// parse error that ends the program.
std::string read_string(const char*& cursor);

}  // namespace Serialization
}  // namespace kzp
