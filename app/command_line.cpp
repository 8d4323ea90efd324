/*
 * Turns the program's arguments (UTF-8, UTF-16 or a string vector) into Arguments, where
 * arguments[i] and pairs[i] hold the same word whole and split at its first colon. Handlers found
 * by dispatch consume their words through take_value, which advances the shared cursor. Two
 * families of number readers follow. The parse_* readers take whatever digits lead the text and
 * wrap on overflow. The strict read_* readers refuse any malformed or overflowing value and leave
 * the output unchanged. The take_* wrappers consume an argument, read it strictly, and end the
 * program with a message that names the raw argument.
 */
#include "app/command_line.h"
#include <cmath>
#include <cstring>
#include "platform/console/checked_input.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace kzp {
namespace CommandLine {

void throw_expected_more_parameters() { throw CommandLineException("Expected more parameters."); }

std::pair<std::string, std::string> split_key_value(const std::string& text) {
  auto colon = text.find(':');
  // A word without a colon gets an empty value: "pause" becomes {"pause", ""}.
  if (colon == std::string::npos) return {text, std::string()};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

Arguments::Arguments(int count, const char* const* utf8_texts) {
  for (int i = 0; i < count; i++) {
    arguments.emplace_back(utf8_texts[i]);
    // pairs is filled in the same step as arguments, so both vectors share one index for each
    // word.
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
  // Running past the last argument throws the "Expected more parameters." exception instead of
  // reading out of range.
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
  // Answers the part after the colon and moves past it; the reference points into pairs, which no
  // method changes after construction.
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
  // The negation is unsigned subtraction, so "-2k" reads 2000 and becomes 2^64 - 2000, which
  // converts to -2000.
  if (negative) value = u64_t(0) - value;
  return s64_t(value);
}

u64_t parse_plain_decimal(const std::string& text) {
  u64_t value = 0;
  // "12ab" gives 12, and an empty text gives 0.
  for (size_t i = 0; i < text.size() && is_digit(text[i]); i++) value = value * 10 + u64_t(text[i] - '0');
  return value;
}

u64_t parse_suffixed_count(const std::string& text) { return read_scaled(text, 0); }

//  Strict readers

// Digits from i (at least one), without overflow.
static bool read_digits(const std::string& text, size_t& i, u64_t& value) {
  const size_t start = i;
  u64_t v = 0;
  for (; i < text.size() && is_digit(text[i]); i++) {
    const u64_t d = u64_t(text[i] - '0');
    // The digit is accepted only if v * 10 + d stays within 2^64 - 1: 18446744073709551615 reads,
    // while ...616 fails because 1844674407370955161 exceeds (2^64 - 1 - 6) / 10.
    if (v > (~u64_t(0) - d) / 10) return false;
    v = v * 10 + d;
  }
  // An empty text or a leading non-digit such as '-' fails here.
  if (i == start) return false;
  value = v;
  return true;
}

bool read_count(const std::string& text, u64_t& value) {
  size_t i = 0;
  u64_t v;
  if (!read_digits(text, i, v) || i != text.size()) return false;
  value = v;
  return true;
}

bool read_suffixed_count(const std::string& text, u64_t& value) {
  size_t i = 0;
  u64_t v;
  if (!read_digits(text, i, v)) return false;
  // Exactly one letter may follow the digits: "3k" gives 3000, while "3kb" and "3x" fail, and a
  // product above 2^64 - 1 fails before multiplying.
  if (i + 1 == text.size()) {
    const u64_t m = decimal_multiplier(text[i]);
    if (m == 0 || v > ~u64_t(0) / m) return false;
    v *= m;
  } else if (i != text.size()) {
    return false;
  }
  value = v;
  return true;
}

bool read_byte_size(const std::string& text, u64_t& value) {
  size_t i = 0;
  u64_t whole;
  if (!read_digits(text, i, whole)) return false;
  const size_t fraction_start = i;
  double fraction = 0;
  // A dot must be followed by at least one digit, so "1." fails.
  if (i < text.size() && text[i] == '.') {
    i++;
    double scale = 0.1;
    size_t digits = 0;
    for (; i < text.size() && is_digit(text[i]); i++, digits++) {
      fraction += scale * double(text[i] - '0');
      scale *= 0.1;
    }
    if (digits == 0) return false;
  }
  const bool has_fraction = i != fraction_start;
  while (i < text.size() && text[i] == ' ') i++;
  int shift = 0;
  if (i < text.size()) {
    static const char units[] = "KMGTPE";
    const char c = char(text[i] >= 'a' && text[i] <= 'z' ? text[i] - 'a' + 'A' : text[i]);
    // strchr would match the array's terminating zero if asked for a zero character, so an
    // embedded zero byte is refused before the search.
    const char* u = c != 0 ? std::strchr(units, c) : nullptr;
    if (u == nullptr) return false;
    // The unit's position gives a power of 1024: K is 10 bits, G is 30 bits, and E is 60 bits.
    shift = 10 * int(u - units + 1);
    i++;
    const std::string rest = text.substr(i);
    if (!(rest.empty() || rest == "B" || rest == "b" || rest == "iB")) return false;
  } else if (has_fraction) {
    return false;
  }
  const u64_t limit = BYTE_SIZE_LIMIT;
  // Prevents the shift from losing bits. With E the limit shifted right by 60 is 7, so "7E" reads
  // and "8E" fails.
  if (shift != 0 && whole > (limit >> shift)) return false;
  u64_t bytes = whole << shift;
  if (shift != 0) {
    // The fraction is scaled to bytes and truncated. In "1.5G", 2^30 + 0.5 * 2^30 gives 1610612736
    // bytes.
    const u64_t part = u64_t(std::ldexp(fraction, shift));
    if (bytes > limit - part) return false;
    bytes += part;
  }
  // Catches unitless values, which skip the checks above; "9223372036854775808" fails.
  if (bytes > limit) return false;
  value = bytes;
  return true;
}

static u64_t take_strict(Arguments& args, const char* what, bool (*reader)(const std::string&, u64_t&)) {
  // Saved before take_value moves the cursor, so the message quotes the full "key:value" word that
  // failed.
  const u64_t at = args.cursor;
  const std::string& value = args.take_value();
  u64_t v = 0;
  if (!reader(value, v)) fatal_error(std::string("Invalid ") + what + ": " + args.arguments[at]);
  return v;
}

u64_t take_count(Arguments& args, const char* what) { return take_strict(args, what, read_count); }
u64_t take_suffixed_count(Arguments& args, const char* what) { return take_strict(args, what, read_suffixed_count); }
u64_t take_byte_size(Arguments& args, const char* what) { return take_strict(args, what, read_byte_size); }

}  // namespace CommandLine
}  // namespace kzp
