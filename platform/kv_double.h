// Doubles in key/value texts, kept bit for bit: a line holds the key, a tab,
// the double's 64-bit pattern as a signed decimal integer and "\r\n".
#pragma once
#include <string>

namespace kzp {

// Appends "key\t<pattern>\r\n".
void append_kv_double(std::string& text, const char* key, double x);

// Reads the number after the tab of the current line (the key is not
// compared), leaves the cursor after the line's '\n' and returns the double of
// that bit pattern. A character that is not a digit, a line without digits or
// a number beyond 64 bits fires the bad-digit parse error; the end of the text
// fires the end-of-text parse error.
double parse_double(const char*& cursor);

}  // namespace kzp
