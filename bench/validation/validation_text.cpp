/*
 * Finds the lower-case hexadecimal value that follows a key in a validation text, for byte text
 * and for UTF-16 text, through one template.
 */
#include "bench/validation/validation_text.h"

namespace tarnex {

namespace {

template <typename Char>
bool is_lower_hex(Char c) {
  return (c >= Char('0') && c <= Char('9')) || (c >= Char('a') && c <= Char('f'));
}

template <typename String>
String hex_after_key(const String& text, const String& key) {
  // rfind makes the last occurrence of the key win over any earlier one.
  const size_t at = text.rfind(key);
  if (at == String::npos) return String();
  size_t i = at + key.size();
  while (i < text.size() && text[i] == ' ') i++;
  size_t j = i;
  while (j < text.size() && is_lower_hex(text[j])) j++;
  return text.substr(i, j - i);
}

}  // namespace

std::string find_hex_after_key(const std::string& text, const std::string& key) { return hex_after_key(text, key); }

std::u16string find_hex_after_key_w(const std::u16string& text, const std::u16string& key) {
  return hex_after_key(text, key);
}

}  // namespace tarnex
