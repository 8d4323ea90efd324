// Console input: lines, integers, counts with suffixes and sizes with units.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include "platform/console/console.h"
#include "platform/errors.h"

namespace kzp {
namespace Console {

namespace {

class StandardInput : public InputSource {
 public:
  siL_t read(char* data, upL_t bytes) override { return ::read(0, data, bytes); }
};

constinit StandardInput standard_input;
constinit InputSource* input_source = &standard_input;

// Bytes read past the end of the last line returned: a pipe or a file hands
// over several lines in one read.
std::string pending;

// Bytes asked for in one read.
constexpr upL_t READ_CHUNK = 256;

// The next line without its line end, as bytes. At the end of the input a
// last line without a line end is still returned; after that, nothing more
// can be answered and the program ends.
std::string next_line() {
  upL_t searched = 0;
  while (true) {
    upL_t end = pending.find('\n', searched);
    if (end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    searched = pending.size();

    char buffer[READ_CHUNK];
    siL_t n = input_source->read(buffer, READ_CHUNK);
    if (n > 0) {
      pending.append(buffer, (upL_t)n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && !pending.empty()) {
      std::string line;
      line.swap(pending);
      return line;
    }
    if (n == 0) {
      print_error("Unexpected end of input.");
    } else {
      print_error(std::string("Unable to read input: ") + std::strerror(errno));
    }
    exit_with_pause(1);
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The readers below take a whole answer: blanks around it are allowed, an
// empty answer is 0, and anything that is not a number of the reader's form
// answers false (the caller asks again).

const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

// Powers of 1024 by the upper-case letters, of 1000 by the lower-case ones
// (no 'k'); 0 for any other letter.
u64_t count_suffix(char letter) {
  switch (letter) {
    case 'K': return (u64_t)1 << 10;
    case 'M': return (u64_t)1 << 20;
    case 'G': return (u64_t)1 << 30;
    case 'T': return (u64_t)1 << 40;
    case 'P': return (u64_t)1 << 50;
    case 'E': return (u64_t)1 << 60;
    case 'm': return 1000000;
    case 'b': return 1000000000;
    case 't': return 1000000000000;
    default: return 0;
  }
}

// A number as typed: its value (the minus sign applied modulo 2^64), whether
// it was typed with a minus sign, and whether its digits, or its digits times
// its unit, pass 2^64 - 1. A number that large lies outside every range: it is
// never taken modulo 2^64 for another one.
struct Typed {
  s64_t value;
  bool minus;
  bool too_large;
};

// value * 10 + digit, or false when that passes 2^64 - 1.
bool append_digit(u64_t& value, char digit) {
  return !__builtin_mul_overflow(value, 10, &value) && !__builtin_add_overflow(value, (u64_t)(digit - '0'), &value);
}

// [-]digits; a count may also group its digits with commas and end in one
// suffix letter.
bool parse_typed(const std::string& line, Typed& out, bool count) {
  out.minus = false;
  out.too_large = false;
  const char* p = skip_blanks(line.c_str());
  if (*p == 0) {
    out.value = 0;
    return true;
  }
  bool negative = *p == '-';
  if (negative) p++;
  if (!is_digit(*p)) return false;
  u64_t value = 0;
  bool fits = true;
  for (; is_digit(*p) || (count && *p == ','); p++) {
    if (*p != ',' && fits) fits = append_digit(value, *p);
  }
  p = skip_blanks(p);
  u64_t multiplier = 1;
  if (count && *p != 0) {
    multiplier = count_suffix(*p);
    if (multiplier == 0) return false;
    p = skip_blanks(p + 1);
  }
  if (*p != 0) return false;
  if (fits) fits = !__builtin_mul_overflow(value, multiplier, &value);
  if (negative) value = 0 - value;
  out.value = (s64_t)value;
  out.minus = negative;
  out.too_large = !fits;
  return true;
}

bool parse_typed_int(const std::string& line, Typed& out) { return parse_typed(line, out, false); }
bool parse_typed_count(const std::string& line, Typed& out) { return parse_typed(line, out, true); }

// digits[.digits][unit]: a unit (a power of 1024) takes the fraction along,
// rounded to whole bytes; without one the fraction is dropped.
bool parse_typed_size(const std::string& line, Typed& out) {
  out.minus = false;
  out.too_large = false;
  out.value = 0;
  const char* p = skip_blanks(line.c_str());
  if (*p == 0) return true;
  if (!is_digit(*p) && *p != '.') return false;
  u64_t integer = 0;
  bool fits = true;
  for (; is_digit(*p); p++) {
    if (fits) fits = append_digit(integer, *p);
  }
  double fraction = 0;
  if (*p == '.') {
    p++;
    double factor = 0.1;
    for (; is_digit(*p); p++) {
      fraction += (*p - '0') * factor;
      factor *= 0.1;
    }
  }
  p = skip_blanks(p);
  int shift = 0;
  switch (*p) {
    case 0:
      out.value = (s64_t)integer;
      out.too_large = !fits;
      return true;
    case 'K':
    case 'k': shift = 10; break;
    case 'M':
    case 'm': shift = 20; break;
    case 'G':
    case 'g': shift = 30; break;
    case 'T':
    case 't': shift = 40; break;
    case 'P':
    case 'p': shift = 50; break;
    case 'E':
    case 'e': shift = 60; break;
    default: return false;
  }
  // "768MB", "2.5GiB": the byte letter may follow the unit.
  p++;
  if (*p == 'i') p++;
  if (*p == 'B' || *p == 'b') p++;
  if (*skip_blanks(p) != 0) return false;
  // The fraction is below 1 (or rounds to it), so its bytes stay below 2^61.
  const u64_t unit = (u64_t)1 << shift;
  const u64_t part = (u64_t)std::round(fraction * (double)unit);
  u64_t bytes = 0;
  if (fits) fits = !__builtin_mul_overflow(integer, unit, &bytes) && !__builtin_add_overflow(bytes, part, &bytes);
  out.value = (s64_t)bytes;
  out.too_large = !fits;
  return true;
}

using Parse = bool (*)(const std::string&, Typed&);

// An answer that is not a number is asked again, with a short reason: read as
// 0 it could start work (0 is "Start Computation!" on many screens).
void not_a_number() { print_error("Please enter a number."); }

// Reads answers until one is a number of the reader's form that fits in 64
// bits: before each, the prompt (when there is one) in white; the answer is
// echoed in the colour. A number too large for 64 bits is asked again without
// a word, as a range reader does with any answer outside its range; with
// too_large given it is handed back instead (too_large set, the line as typed
// without the blanks around it in *typed).
Typed ask(const std::string* prompt, char colour, Parse parse, std::string* typed = nullptr) {
  Typed answer;
  for (;;) {
    if (prompt != nullptr) {
      if (colour != ' ') set_colour('w');
      print(*prompt, ' ');
    }
    const std::string line = read_line(colour);
    if (!parse(line, answer)) {
      not_a_number();
      continue;
    }
    if (!answer.too_large) return answer;
    if (typed != nullptr) {
      *typed = skip_blanks(line.c_str());
      while (!typed->empty() && (typed->back() == ' ' || typed->back() == '\t')) typed->pop_back();
      return answer;
    }
  }
}

Typed prompt_white_after(const std::string& prompt, char colour, Parse parse) {
  const Typed answer = ask(&prompt, colour, parse);
  if (colour != ' ') set_colour('w');
  return answer;
}

// Prompts until the answer lies within [min, max]. The range holds no
// negative number: an answer typed with a minus sign is out of it, whatever
// its value would wrap to as an unsigned number, and is asked again; so is a
// number past 2^64 - 1 (ask never returns one).
u64_t prompt_range(const std::string& prompt, u64_t min, u64_t max, char colour, Parse parse) {
  while (true) {
    const Typed answer = prompt_white_after(prompt, colour, parse);
    const u64_t value = (u64_t)answer.value;
    if (!answer.minus && min <= value && value <= max) {
      if (colour != ' ') set_colour('w');
      return value;
    }
  }
}

}  // namespace

InputSource* set_input_source(InputSource* source) {
  InputSource* previous = input_source;
  input_source = source ? source : &standard_input;
  pending.clear();
  return previous == &standard_input ? nullptr : previous;
}

std::u16string read_line_wide(char colour) {
  if (colour != ' ') set_colour(colour);
  std::string line = next_line();
  // Drop the carriage return and any other control characters at the end.
  while (!line.empty() && (unsigned char)line.back() < 0x20) line.pop_back();
  if (colour != ' ') set_colour('w');
  return utf8_to_utf16(line);
}

std::string read_line(char colour) { return utf16_to_utf8(read_line_wide(colour)); }

std::u16string prompt_line_wide(const std::string& label, char colour) {
  if (colour != ' ') set_colour('w');
  print(label + ": ", ' ');
  return read_line_wide(colour);
}

std::string prompt_line(const std::string& label, char colour) {
  return utf16_to_utf8(prompt_line_wide(label, colour));
}

s64_t read_int(char colour) { return ask(nullptr, colour, parse_typed_int).value; }
s64_t prompt_int(const std::string& prompt, char colour) {
  return prompt_white_after(prompt, colour, parse_typed_int).value;
}
u64_t read_int_range(const std::string& prompt, u64_t min, u64_t max, char colour) {
  return prompt_range(prompt, min, max, colour, parse_typed_int);
}

s64_t read_count(char colour) { return ask(nullptr, colour, parse_typed_count).value; }
s64_t prompt_count(const std::string& prompt, char colour) {
  return prompt_white_after(prompt, colour, parse_typed_count).value;
}
u64_t read_count_range(const std::string& prompt, u64_t min, u64_t max, char colour) {
  return prompt_range(prompt, min, max, colour, parse_typed_count);
}

u64_t read_size_value(char colour) { return (u64_t)ask(nullptr, colour, parse_typed_size).value; }
u64_t read_size(const std::string& prompt, char colour) { return (u64_t)ask(&prompt, colour, parse_typed_size).value; }

bool read_size_or_text(const std::string& prompt, char colour, u64_t& value, std::string& typed) {
  const Typed answer = ask(&prompt, colour, parse_typed_size, &typed);
  value = (u64_t)answer.value;
  return !answer.too_large;
}

}  // namespace Console
}  // namespace kzp
