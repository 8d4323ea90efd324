// Text and number formatting.
#include "platform/text.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/console/console.h"
#include "platform/errors.h"

namespace kzp {

////////////////////////////////////////////////////////////////////////////////
// Numbers

std::string to_string_commas(u64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  // The first group has 1 to 3 digits; every later group has exactly 3.
  upL_t first = (digits.size() + 2) % 3 + 1;
  out.append(digits, 0, first);
  for (upL_t i = first; i < digits.size(); i += 3) {
    out.push_back(',');
    out.append(digits, i, 3);
  }
  return out;
}

namespace {

// Indexed by powers of 1024: entry k names units of 1024^k bytes.
const char* const BYTE_UNITS[] = {" bytes", " KiB", " MiB", " GiB", " TiB", " PiB", " EiB"};

std::string two_digits(u64_t x) {
  std::string s = std::to_string(x);
  return x < 10 ? "0" + s : s;
}

}  // namespace

std::string to_string_bytes(u64_t n) {
  // Below 1000 the exact count is shown, for example "999 bytes".
  if (n < 1000) return std::to_string(n) + BYTE_UNITS[0];

  int unit = 1;
  // Each shift moves to the next unit until n is below 1024000, so n ends up counting units of
  // 1024^(unit-1) bytes and t is in the range 976 to 999999. For example, 1048576 becomes 1024
  // with unit 2.
  while (n >= 1024000) {
    n >>= 10;
    unit++;
  }
  // Thousandths of the unit; n < 1024000 here, so this cannot overflow.
  u64_t t = n * 1000 / 1024;

  // The number is always four characters wide.
  std::string number;
  if (t < 1000) {
    // Rounds to hundredths. For example, n = 1000 gives t = 976 and "0.98 KiB", and t = 996 rounds
    // up to 100, which is written "1.00".
    u64_t h = (t + 5) / 10;
    number = h == 100 ? "1.00" : "0." + std::to_string(h);
  } else if (t < 10000) {
    u64_t h = (t + 5) / 10;
    // For example, n = 1536 gives t = 1500 and "1.50 KiB". A carry to 1000 hundredths becomes
    // "10.0".
    number = h == 1000 ? "10.0" : std::to_string(h / 100) + "." + two_digits(h % 100);
  } else if (t < 100000) {
    u64_t d = (t + 50) / 100;
    // A carry to 1000 tenths becomes " 100".
    number = d == 1000 ? " 100" : std::to_string(d / 10) + "." + std::to_string(d % 10);
  } else {
    u64_t w = (t + 500) / 1000;
    if (w == 1000) {
      // 1000 of a unit rounds into the next one, where it is about 0.977, shown as "0.98".
      number = "0.98";
      unit++;
    } else {
      number = " " + std::to_string(w);
    }
  }
  return number + BYTE_UNITS[unit];
}

// Unlisted formats fall back to plain decimal digits.
std::string to_string_u(u64_t value, NumberFormat format) {
  switch (format) {
    case FORMAT_COMMAS: return to_string_commas(value);
    case FORMAT_BYTES: return to_string_bytes(value);
    case FORMAT_COMMAS_UNITS: return to_string_commas(value) + " (" + to_string_bytes(value) + ")";
    default: return std::to_string(value);
  }
}

std::string to_string_s(s64_t value, NumberFormat format) {
  if (value >= 0) return to_string_u((u64_t)value, format);
  // The magnitude as unsigned arithmetic, so the most negative value gives 2^63.
  u64_t magnitude = 0 - (u64_t)value;
  if (format == FORMAT_COMMAS_UNITS) {
    // Both parts carry the sign: -1536 gives "-1,536 (-1.50 KiB)".
    return "-" + to_string_commas(magnitude) + " (-" + to_string_bytes(magnitude) + ")";
  }
  return "-" + to_string_u(magnitude, format);
}

std::string to_string_commas_s(s64_t value) { return to_string_s(value, FORMAT_COMMAS); }
std::string to_string_bytes_s(s64_t value) { return to_string_s(value, FORMAT_BYTES); }

std::string to_string_fixed(double x, int decimals) {
  std::ostringstream s;
  // The classic locale keeps '.' as the decimal point and adds no grouping, whatever the global
  // locale.
  s.imbue(std::locale::classic());
  s << std::fixed << std::setprecision(decimals) << x;
  return s.str();
}

std::string to_string_fixed_line(double x, int decimals) { return to_string_fixed(x, decimals) + "\r\n"; }

std::string to_string_double(double x, int precision) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  // Without std::fixed the precision counts significant digits, and the stream may switch to
  // exponent notation.
  s << std::setprecision(precision) << x;
  return s.str();
}

void append_commas(std::string& text, s64_t value) { text += to_string_s(value, FORMAT_COMMAS); }

////////////////////////////////////////////////////////////////////////////////
// Configuration lines

void append_crlf(std::string& text) { text += "\r\n"; }

// Writes the key, a tab, the value and a CRLF line end.
void append_key_value(std::string& text, const std::string& key, const std::string& value) {
  text += key;
  text += '\t';
  text += value;
  text += "\r\n";
}

void append_key_value_u(std::string& text, const std::string& key, s64_t number) {
  append_key_value(text, key, std::to_string(number));
}

////////////////////////////////////////////////////////////////////////////////
// Encodings

static bool is_continuation(unsigned char b) { return b >= 0x80 && b < 0xC0; }

void utf8_skip_continuation(const char*& cursor, const char* end) {
  while (cursor < end && is_continuation((unsigned char)*cursor)) cursor++;
}

u32_t utf8_decode(const char*& cursor, const char* end) {
  // The caller must ensure cursor < end; the first byte is read without a check.
  unsigned char b = (unsigned char)*cursor;
  if (b < 0x80) {
    cursor++;
    return b;
  }
  if (b >= 0xC0 && b <= 0xF7) {
    // Lead bytes 0xC0–0xDF start 2 bytes, 0xE0–0xEF start 3 and 0xF0–0xF7 start 4. The lead keeps
    // 7 - length payload bits: 5, 4 or 3.
    int length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    u32_t value = b & ((1u << (7 - length)) - 1);
    const char* p = cursor + 1;
    bool ok = true;
    for (int i = 1; i < length; i++, p++) {
      if (p >= end || !is_continuation((unsigned char)*p)) {
        ok = false;
        break;
      }
      // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      value = (value << 6) | ((unsigned char)*p & 0x3F);
    }
    // Values above 0x10FFFF, which some 4-byte sequences can encode, are treated as malformed.
    if (ok && value <= 0x10FFFF) {
      cursor = p;
      return value;
    }
  }
  // A stray continuation byte, a byte above 0xF7 or a malformed sequence:
  // one replacement character for the lead byte and the continuation bytes
  // that directly follow it.
  cursor++;
  utf8_skip_continuation(cursor, end);
  return REPLACEMENT_CHARACTER;
}

u32_t utf16_decode(const char16_t*& cursor, const char16_t* end) {
  u32_t unit = *cursor++;
  // A single unit outside the surrogate range is the code point itself.
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  if (unit <= 0xDBFF && cursor < end && *cursor >= 0xDC00 && *cursor <= 0xDFFF) {
    u32_t low = *cursor++;
    // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  // An unpaired surrogate consumes only its own unit.
  return REPLACEMENT_CHARACTER;
}

void utf8_append(std::string& text, u32_t c) {
  if (c < 0x80) {
    text += (char)c;
  } else if (c > 0x10FFFF) {
    // These are the UTF-8 bytes of the replacement character U+FFFD.
    text += "\xEF\xBF\xBD";
  } else if (c <= 0x7FF) {
    text += (char)(0xC0 | (c >> 6));
    text += (char)(0x80 | (c & 0x3F));
  } else if (c <= 0xFFFF) {
    text += (char)(0xE0 | (c >> 12));
    text += (char)(0x80 | ((c >> 6) & 0x3F));
    text += (char)(0x80 | (c & 0x3F));
  } else {
    text += (char)(0xF0 | (c >> 18));
    text += (char)(0x80 | ((c >> 12) & 0x3F));
    text += (char)(0x80 | ((c >> 6) & 0x3F));
    text += (char)(0x80 | (c & 0x3F));
  }
}

void utf16_append(std::u16string& text, u32_t c) {
  // Values beyond the last code point cannot be written in UTF-16.
  if (c > 0x10FFFF) c = REPLACEMENT_CHARACTER;
  if (c <= 0xFFFF) {
    text += (char16_t)c;
  } else {
    // For example, 0x1F600 becomes D83D DE00: 0xF600 >> 10 = 0x3D and 0x1F600 & 0x3FF = 0x200.
    text += (char16_t)(0xD800 + ((c - 0x10000) >> 10));
    text += (char16_t)(0xDC00 + (c & 0x3FF));
  }
}

std::u16string utf8_to_utf16(const std::string& text) {
  std::u16string out;
  // The reservation is enough: each decoded character consumes at least one byte and yields at
  // most two units, two only for a 4-byte sequence.
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) utf16_append(out, utf8_decode(p, end));
  return out;
}

std::string utf16_to_utf8(const std::u16string& text) {
  std::string out;
  // This is only a lower bound, since one unit can need up to three bytes.
  out.reserve(text.size());
  const char16_t* p = text.data();
  const char16_t* end = p + text.size();
  while (p < end) utf8_append(out, utf16_decode(p, end));
  return out;
}

std::u32string utf8_to_utf32(const std::string& text) {
  std::u32string out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) out += (char32_t)utf8_decode(p, end);
  return out;
}

std::string utf32_to_utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) utf8_append(out, c);
  return out;
}

std::u16string utf32_to_utf16(const std::u32string& text) {
  std::u16string out;
  for (char32_t c : text) utf16_append(out, c);
  return out;
}

// Wide text is converted as UTF-16 by these four functions.
WideString utf8_to_wide(const std::string& text) { return utf8_to_utf16(text); }
std::string wide_to_utf8(const WideString& text) { return utf16_to_utf8(text); }
WideString utf16_to_wide(const std::u16string& text) { return text; }
std::u16string wide_to_utf16(const WideString& text) { return text; }

////////////////////////////////////////////////////////////////////////////////
// Parsers

u64_t parse_digits(const char* text) {
  u64_t value = 0;
  // Stops at the first non-digit; text that starts with anything other than a digit gives 0.
  for (; *text >= '0' && *text <= '9'; text++) value = value * 10 + (u64_t)(*text - '0');
  return value;
}
u64_t parse_digits(const std::string& text) { return parse_digits(text.c_str()); }

// The multipliers are decimal, unlike the binary units of parse_bytes, and 'B' means 10^9. The
// letter must follow the digits directly: "5m" gives 5000000, but "5 m" gives 5.
u64_t parse_count_suffix(const char* text) {
  const char* p = text;
  while (*p >= '0' && *p <= '9') p++;
  u64_t value = parse_digits(text);
  switch (*p) {
    case 'K':
    case 'k': return value * 1000;
    case 'M':
    case 'm': return value * 1000000;
    case 'B':
    case 'b': return value * 1000000000;
    case 'T':
    case 't': return value * 1000000000000;
    default: return value;
  }
}
u64_t parse_count_suffix(const std::string& text) { return parse_count_suffix(text.c_str()); }

////////////////////////////////////////////////////////////////////////////////
// Hexadecimal words

void word_to_hex(char* buffer, u64_t word) {
  static const char digits[] = "0123456789abcdef";
  // Writes exactly 16 lowercase digits, most significant first, and no terminator.
  for (int i = 15; i >= 0; i--) {
    buffer[i] = digits[word & 15];
    word >>= 4;
  }
}

void words_to_hex(char* buffer, const u64_t* words, upL_t count) {
  // The buffer must hold 16 * count characters.
  for (upL_t i = 0; i < count; i++) word_to_hex(buffer + 16 * i, words[i]);
}

u64_t hex_to_word(const char* text) {
  u64_t word = 0;
  for (int i = 0; i < 16; i++) {
    char c = text[i];
    // Expects exactly 16 digits in 0–9 or a–f.
    u64_t digit = c <= '9' ? (u64_t)(c - '0') : (u64_t)(c - 'a' + 10);
    word = (word << 4) | (digit & 15);
  }
  return word;
}

upL_t hex_to_words(u64_t* words, const char* text, upL_t count) {
  for (upL_t i = 0; i < count; i++) words[i] = hex_to_word(text + 16 * i);
  // Returns the number of characters consumed.
  return 16 * count;
}

u64_t random_word() {
  u64_t word = 0;
  // Assembles eight bytes from std::rand, lowest first, so the result follows std::rand's seeding.
  for (int i = 0; i < 8; i++) word |= (u64_t)(std::rand() & 0xFF) << (8 * i);
  return word;
}

// Each modulus 2^63 - offset is prime: these are the sixteen largest primes
// below 2^63.
const u16_t VALIDATION_MODULUS_OFFSETS[16] = {
    25, 165, 259, 301, 375, 387, 391, 409, 457, 471, 517, 529, 549, 627, 649, 669,
};

// The index must be below 16.
u64_t validation_modulus(upL_t index) { return ((u64_t)1 << 63) - VALIDATION_MODULUS_OFFSETS[index]; }

////////////////////////////////////////////////////////////////////////////////
// Files

bool create_directory_utf8(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

// The result is ignored, so a missing file goes unreported.
void delete_file_utf8(const std::string& path) { (void)::unlink(path.c_str()); }

namespace {

// A failed rename or delete: the error, its code and the path concerned.
void report_file_error(const char* what, int error, const std::string* path) {
  print_error(what, true);
  Console::println_labelled_s("Error Code", error, ' ');
  if (path) Console::println(*path, ' ');
}

}  // namespace

int rename_file_utf8(const std::string& old_path, const std::string& new_path) {
  // Repeats until the rename succeeds or pause_for_retry declines another attempt.
  for (u32_t attempt = 0;; attempt++) {
    if (std::rename(old_path.c_str(), new_path.c_str()) == 0) return 0;
    int error = errno;
    if (error == EEXIST) {
      // The target is in the way: delete it and rename again.
      if (::unlink(new_path.c_str()) == 0) continue;
      error = errno;
      report_file_error("Unable to delete file.", error, nullptr);
    } else {
      report_file_error("Unable to rename file.", error, &new_path);
    }
    // Returns the last error code; 0 is returned only on success.
    if (!pause_for_retry(attempt, ' ')) return error;
  }
}

}  // namespace kzp
