// The parsed command line: every argument is one word "key" or "key:value".
// Option tables bind exact keys to handlers; each handler consumes its own
// argument(s) by advancing the cursor.
#pragma once
#include <exception>
#include <initializer_list>
#include <map>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>
#include "platform/exceptions.h"
#include "platform/types.h"

namespace kzp {
namespace CommandLine {

// Throws CommandLineException with "Expected more parameters.".
[[noreturn]] void throw_expected_more_parameters();

// A command line that cannot be carried out as written: a value that would
// change what is computed, or where it goes, was refused. The handler has
// reported why; the run ends with exit code 1 before anything is reserved or
// written.
struct Refused {};
[[noreturn]] inline void refuse() { throw Refused(); }

// Splits at the first ':'; later colons stay in the value ("C:\x:y" -> "C", "\x:y").
std::pair<std::string, std::string> split_key_value(const std::string& text);

class Arguments;

// Exact-match table from option key to handler. With no context the handlers
// take only the arguments; a mode's table passes its settings object first.
template <typename... Context>
class OptionTable {
 public:
  using Handler = int (*)(Context&..., Arguments&);

  OptionTable(std::initializer_list<std::pair<const std::string, Handler>> rows) : rows_(rows) {}

  // Adds a row or replaces the handler of its key.
  void add(const std::string& key, Handler handler) { rows_[key] = handler; }
  Handler find(const std::string& key) const {
    auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second;
  }
  upL_t size() const { return rows_.size(); }

 private:
  std::map<std::string, Handler> rows_;
};

class Arguments {
 public:
  std::vector<std::string> arguments;                      // program path first
  std::vector<std::pair<std::string, std::string>> pairs;  // each argument split at its first ':'
  u64_t cursor = 1;                                        // the program path is never dispatched

  Arguments() = default;
  Arguments(int count, const char* const* utf8_texts);
  Arguments(int count, const char16_t* const* utf16_texts);  // unpaired surrogates become U+FFFD
  explicit Arguments(const std::vector<std::string>& texts);

  u64_t count() const { return arguments.size(); }

  // Looks up the current argument's key. Found: runs the handler (which moves
  // the cursor) and answers true. Not found: false, or, when the key is
  // required, a fatal "Invalid Parameter: <key>".
  bool dispatch(const OptionTable<>& table, bool required);
  template <typename Context>
  bool dispatch(const OptionTable<Context>& table, std::type_identity_t<Context>& context, bool required) {
    auto handler = table.find(current_key());
    if (handler == nullptr) return not_found(required);
    handler(context, *this);
    return true;
  }

  // Consumes the leading global options ("pause", "colors", "PII", "height").
  void parse_global_options();

  // The handler's first two steps: make sure an argument is left, then consume
  // it. Answers the value of the consumed argument.
  const std::string& take_value();

 private:
  const std::string& current_key() const;
  bool not_found(bool required) const;
};

// Value readers. None of them rejects a value for its form: each takes what it
// understands from the start of the text and ignores the rest.
s64_t parse_scaled_int(const std::string& text);      // [-]digits[K|M|B|T], decimal multipliers
u64_t parse_plain_decimal(const std::string& text);   // digits
u64_t parse_suffixed_count(const std::string& text);  // digits[K|M|B|T]

// Strict readers for the options of the modes: the whole value must have the
// form and the number must fit; anything else (an empty value, a sign, an
// unknown unit, trailing text, an overflow) answers false and leaves value.
bool read_count(const std::string& text, u64_t& value);           // digits
bool read_suffixed_count(const std::string& text, u64_t& value);  // digits[k|m|b|t|K|M|B|T] (10^3 .. 10^12)
// A byte count: digits, an optional fraction, optional blanks and a binary
// unit K, M, G, T, P or E (either case; a following "B" or "iB" is allowed),
// at most BYTE_SIZE_LIMIT (2^63 - 1) bytes. Without a unit no fraction is allowed.
bool read_byte_size(const std::string& text, u64_t& value);

// The value of the current argument read by one of the strict readers and
// consumed; a value that does not read ends the program with "Invalid <what>:
// <argument>" (exit code 1).
u64_t take_count(Arguments& args, const char* what);
u64_t take_suffixed_count(Arguments& args, const char* what);
u64_t take_byte_size(Arguments& args, const char* what);

}  // namespace CommandLine
}  // namespace kzp
