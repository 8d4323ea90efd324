// Text and number formatting: number and size texts, key/value lines, the
// UTF-8 / UTF-16 / UTF-32 conversions, small parsers, hexadecimal words and
// the file helpers that take UTF-8 paths.
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {

// How to_string_u and to_string_s write a number. Any value other than 1, 2
// or 3 writes plain digits.
enum NumberFormat : int {
  FORMAT_PLAIN = 0,
  FORMAT_COMMAS = 1,        // 1,048,576
  FORMAT_BYTES = 2,         // 1.00 MiB
  FORMAT_COMMAS_UNITS = 3,  // 1,048,576 (1.00 MiB)
};

// The operating system's text for paths and console output. Kept as 16-bit
// units holding UTF-16, so conversions between it and UTF-16 copy the units.
using WideString = std::u16string;

// Numbers.
std::string to_string_u(u64_t value, NumberFormat format = FORMAT_PLAIN);
std::string to_string_s(s64_t value, NumberFormat format = FORMAT_PLAIN);
std::string to_string_commas(u64_t value);
std::string to_string_commas_s(s64_t value);
std::string to_string_bytes(u64_t value);
std::string to_string_bytes_s(s64_t value);
std::string to_string_fixed(double x, int decimals);
std::string to_string_fixed_line(double x, int decimals);
std::string to_string_double(double x, int precision);
void append_commas(std::string& text, s64_t value);

// Configuration lines: key, tab, value, CR LF.
void append_crlf(std::string& text);
void append_key_value(std::string& text, const std::string& key, const std::string& value);
void append_key_value_u(std::string& text, const std::string& key, s64_t number);

// Text encodings. Malformed input decodes to U+FFFD; nothing fails.
constexpr u32_t REPLACEMENT_CHARACTER = 0xFFFD;
u32_t utf8_decode(const char*& cursor, const char* end);
u32_t utf16_decode(const char16_t*& cursor, const char16_t* end);
void utf8_append(std::string& text, u32_t code_point);
void utf16_append(std::u16string& text, u32_t code_point);
void utf8_skip_continuation(const char*& cursor, const char* end);

std::u16string utf8_to_utf16(const std::string& text);
std::string utf16_to_utf8(const std::u16string& text);
std::u32string utf8_to_utf32(const std::string& text);
std::string utf32_to_utf8(const std::u32string& text);
std::u16string utf32_to_utf16(const std::u32string& text);
WideString utf8_to_wide(const std::string& text);
std::string wide_to_utf8(const WideString& text);
WideString utf16_to_wide(const std::u16string& text);
std::u16string wide_to_utf16(const WideString& text);

// Number readers for texts known to be well formed; they never report errors.
u64_t parse_digits(const char* text);
u64_t parse_digits(const std::string& text);
u64_t parse_count_suffix(const char* text);
u64_t parse_count_suffix(const std::string& text);

// Hexadecimal 64-bit words: 16 lower-case digits each, no terminator.
void word_to_hex(char* buffer, u64_t word);
void words_to_hex(char* buffer, const u64_t* words, upL_t count);
u64_t hex_to_word(const char* text);
upL_t hex_to_words(u64_t* words, const char* text, upL_t count);

u64_t random_word();

// The sixteen offsets below 2^63 of the validation checksum's moduli. The
// validation file's checksum uses this same table.
extern const u16_t VALIDATION_MODULUS_OFFSETS[16];
u64_t validation_modulus(upL_t index);

// Files named by UTF-8 paths. A folder is made when missing: true when this
// call made it.
bool create_directory_utf8(const std::string& path);
void delete_file_utf8(const std::string& path);
// Renames, replacing an existing target. A failure is reported and retried
// (pause_for_retry); answers 0 once renamed, or the last error code when the
// retries gave up (no terminal to wait on).
int rename_file_utf8(const std::string& old_path, const std::string& new_path);

}  // namespace kzp
