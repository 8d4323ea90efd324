// Reading values back out of a validation text: the run of lower-case
// hexadecimal digits that follows the last occurrence of a key.
#pragma once
#include <string>

namespace tarnex {

// The characters 0-9 and a-f after the last occurrence of key, blanks (' '
// only) skipped; empty when the key is missing or no such character follows.
// An upper-case letter ends the run.
std::string find_hex_after_key(const std::string& text, const std::string& key);
std::u16string find_hex_after_key_w(const std::u16string& text, const std::u16string& key);

}  // namespace tarnex
