#include "app/command_line.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace kzp {
namespace CommandLine {

void throw_expected_more_parameters() { throw CommandLineException("Expected more parameters."); }

std::pair<std::string, std::string> split_key_value(const std::string& text) {
  auto colon = text.find(':');
  if (colon == std::string::npos) return {text, std::string()};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

Arguments::Arguments(int count, const char* const* utf8_texts) {
  for (int i = 0; i < count; i++) {
    arguments.emplace_back(utf8_texts[i]);
    pairs.push_back(split_key_value(arguments.back()));
  }
}

Arguments::Arguments(int count, const char16_t* const* utf16_texts) {
  for (int i = 0; i < count; i++) {
    arguments.push_back(utf16_to_utf8(std::u16string(utf16_texts[i])));
    pairs.push_back(split_key_value(arguments.back()));
  }
}

Arguments::Arguments(const std::vector<std::string>& texts) {
  for (const auto& t : texts) {
    arguments.push_back(t);
    pairs.push_back(split_key_value(t));
  }
}

const std::string& Arguments::current_key() const {
  if (cursor >= count()) throw_expected_more_parameters();
  return pairs[cursor].first;
}

bool Arguments::not_found(bool required) const {
  if (!required) return false;
  fatal_error("Invalid Parameter: " + pairs[cursor].first);
}

bool Arguments::dispatch(const OptionTable<>& table, bool required) {
  auto handler = table.find(current_key());
  if (handler == nullptr) return not_found(required);
  handler(*this);
  return true;
}

const std::string& Arguments::take_value() {
  if (cursor >= count()) throw_expected_more_parameters();
  return pairs[cursor++].second;
}

//  Readers

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal multiplier of a suffix letter, 0 for any other character.
static u64_t decimal_multiplier(char c) {
  switch (c) {
    case 'K':
    case 'k': return 1000ull;
    case 'M':
    case 'm': return 1000000ull;
    case 'B':
    case 'b': return 1000000000ull;
    case 'T':
    case 't': return 1000000000000ull;
    default: return 0;
  }
}

// Digits from position i, then an optional multiplier letter. Wraps modulo 2^64.
static u64_t read_scaled(const std::string& text, size_t i) {
  u64_t value = 0;
  while (i < text.size() && is_digit(text[i])) value = value * 10 + u64_t(text[i++] - '0');
  if (i < text.size()) {
    u64_t m = decimal_multiplier(text[i]);
    if (m != 0) value *= m;
  }
  return value;
}

s64_t parse_scaled_int(const std::string& text) {
  bool negative = !text.empty() && text[0] == '-';
  u64_t value = read_scaled(text, negative ? 1 : 0);
  if (negative) value = u64_t(0) - value;
  return s64_t(value);
}

u64_t parse_plain_decimal(const std::string& text) {
  u64_t value = 0;
  for (size_t i = 0; i < text.size() && is_digit(text[i]); i++) value = value * 10 + u64_t(text[i] - '0');
  return value;
}

u64_t parse_suffixed_count(const std::string& text) { return read_scaled(text, 0); }

}  // namespace CommandLine
}  // namespace kzp
