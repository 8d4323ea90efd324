/*
 * Reads digits straight from a text file at byte offset decimal_place_offset_ + position. The
 * constructor measures the file without the line break that may end it, picks the radix and finds
 * the '.' within the first 63 bytes; digits_in_file_ counts what follows the point. In raw mode
 * read runs a validator kernel over the bytes it reads; otherwise it returns them as characters.
 */
#include "digits/text_digit_reader.h"
#include <algorithm>
#include "digits/digit_errors.h"
#include "digits/file_length.h"
#include "platform/console/console.h"

namespace kzp {

namespace {
// The decimal point must lie within this many bytes of the start.
constexpr upL_t POINT_WINDOW = 63;
}  // namespace

TextDigitReader::TextDigitReader(const std::string& path, bool raw, int radix) {
  file_ = open_user_file(path, ~u64_t(0), "digit text file");
  const u64_t size = length_without_line_break();
  // A detected radix skips set_raw_mode, so validator_ stays null and digits are read as
  // characters whatever raw asks for.
  if (radix == 0) {
    radix_ = detect_radix(size);
  } else {
    radix_ = radix;
    set_raw_mode(raw);
  }
  char head[POINT_WINDOW];
  u64_t got = file_.seek(0) ? file_.read(head, POINT_WINDOW) : 0;
  const char* point = std::find(head, head + got, '.');
  if (point == head + got) {
    // Fewer than 63 bytes with no point means the file ended first.
    if (got < POINT_WINDOW) digit_error("Unexpected End of File\n" + path, 0);
    digit_error("A decimal place was not found within the first 63 bytes of the file.", DIGIT_NO_DECIMAL_POINT);
  }
  // For "3.14159" the point is at index 1, so the offset is 2 and digits_in_file_ is 7 - 2 = 5.
  decimal_place_offset_ = (u64_t)(point - head) + 1;
  // The point is no line break byte, so it lies within the length.
  digits_in_file_ = size - decimal_place_offset_;
}

u64_t TextDigitReader::length_without_line_break() {
  u64_t size = file_length(file_);
  if (size == FILE_LENGTH_UNKNOWN) digit_io_error("Error Reading from File");
  // One line break at the end of the file (LF or CR LF, as an editor leaves
  // it) is no digit, whatever the file's length: every reader of the file's
  // bytes stops before it.
  char tail[2];
  const upL_t t = (upL_t)std::min<u64_t>(size, sizeof tail);
  if (t != 0) {
    // The read fills tail from its end, so for a one-byte file tail[1] still holds the last byte;
    // tail[0] is only looked at when t is 2.
    if (!file_.seek(size - t) || file_.read(tail + 2 - t, t) != t) digit_io_error("Error Reading from File");
    if (tail[1] == '\n') {
      size--;
      // For "3.14\r\n" the size 6 becomes 4.
      if (t == 2 && tail[0] == '\r') size--;
    }
  }
  return size;
}

int TextDigitReader::detect_radix(u64_t length) {
  char head[64];
  // Reads at most length bytes, so the trailing line break is never judged as a digit.
  const upL_t want = (upL_t)std::min<u64_t>(length, sizeof head);
  u64_t got = file_.seek(0) ? file_.read(head, want) : 0;
  for (u64_t i = 0; i < got; i++) {
    char c = head[i];
    if (c == '.' || (c >= '0' && c <= '9')) continue;
    // Only lowercase 'a'..'f' select base 16; any other character throws.
    if (c >= 'a' && c <= 'f') return 16;
    digit_error("Invalid Digit", 0);
  }
  return 10;
}

void TextDigitReader::set_radix(int radix) {
  if (radix != 10 && radix != 16) digit_error("Unsupported Radix", DIGIT_BAD_RADIX);
  radix_ = radix;
  // Raw mode is kept across the change: the validator is chosen again for the new radix only when
  // one was set.
  if (validator_) set_raw_mode(true);
}

void TextDigitReader::set_raw_mode(bool raw) {
  invalidate_buffer();
  if (radix_ != 10 && radix_ != 16) digit_error("Unsupported Radix", DIGIT_BAD_RADIX);
  validator_ = !raw           ? nullptr
               : radix_ == 10 ? digit_kernels().dec_chars_to_values
                              : digit_kernels().hex_chars_to_values;
}

void TextDigitReader::read(u64_t first, u8_t* dst, upL_t count) {
  // Written so that first + count cannot overflow; first equal to digits_in_file_ with count 0
  // passes.
  if (first > digits_in_file_ || count > digits_in_file_ - first) digit_error("Out of range.", DIGIT_OUT_OF_RANGE);
  if (count == 0) return;
  if (!file_.seek(decimal_place_offset_ + first) || file_.read(dst, count) != count)
    digit_io_error("Error Reading from File");
  // A nonzero result from the validator is reported over the whole range first .. first + count.
  if (validator_ && validator_(dst, count))
    digit_error("Invalid Digit: " + std::to_string(first) + " - " + std::to_string(first + count), DIGIT_INVALID_DIGIT);
}

bool TextDigitReader::check_range(u64_t first, u64_t end) {
  if (first >= end) digit_error("Invalid Parameters", DIGIT_BAD_PARAMETER);
  // Answers false, without throwing, for a range that reaches past the file's digits.
  return end <= digits_in_file_;
}

std::string TextDigitReader::get_first_digits(upL_t n) {
  // Not the line break that may end a short file.
  n = (upL_t)std::min<u64_t>(n, decimal_place_offset_ + digits_in_file_);
  std::string text(n, '\0');
  u64_t got = n == 0 || !file_.seek(0) ? 0 : file_.read(&text[0], n);
  text.resize((size_t)got);
  return text;
}

void TextDigitReader::print_info() {
  Console::println("File: " + file_.path);
  Console::println("Radix:                  " + std::to_string(radix_));
  Console::println("Decimal Place Offset:   " + std::to_string(decimal_place_offset_));
  Console::println("Digits in File:         " + to_string_commas(digits_in_file_));
  Console::println("Iterator File Offset:   " + std::to_string(file_offset_));
  Console::println("Iterator Buffer Offset: " + std::to_string(buffer_offset_));
}

}  // namespace kzp
