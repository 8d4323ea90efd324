// The viewer's count of each digit value over a range, and its hash of the
// number up to a digit: Floor(x * 10^N) mod (2^61 - 1).
#include <algorithm>
#include <vector>
#include "digits/digit_counters.h"
#include "digits/digit_errors.h"
#include "digits/digit_hash.h"
#include "digits/viewer/digit_viewer.h"
#include "platform/console/console.h"

namespace kzp {

namespace {

// Besides each full 10^9 digits, a line is also printed at the end of the range, however short the
// last stretch. For example, a range of 2.5 * 10^9 digits prints three lines: after 10^9, after 2
// * 10^9 and after 2.5 * 10^9 digits.
constexpr u64_t REPORT_EVERY = 1000000000;  // one line per 10^9 digits
constexpr upL_t PIECE = 1 << 22;            // digits taken from the stream at a time

// Lists the counts for the digit values 0 .. radix - 1 in braces, separated by commas, such as
// "{5,0,...}" with ten numbers for radix 10. It reads radix entries from counts, so counts must
// hold at least that many.
std::string counts_text(const u64_t* counts, int radix) {
  std::string text = "{";
  for (int d = 0; d < radix; d++) {
    if (d != 0) text += ",";
    text += std::to_string(counts[d]);
  }
  return text + "}";
}

}  // namespace

// The prompted digits s .. e are numbered from 1 and include both ends. The readers take them as
// positions s - 1 up to e, end excluded. For example, s = 1 and e = 100 are positions 0 .. 99,
// which is 100 digits.
bool viewer_count_digits(DigitReader& reader) {
  const u64_t T = viewer_digit_limit(reader);
  Console::newline();
  const u64_t s = Console::read_int_range("Starting Digit: ", 1, T, 'T');
  const u64_t e = Console::read_int_range("Ending Digit:   ", s, T, 'T');
  if (!reader.check_range(s - 1, e)) {
    Console::print("This range of digits is not accessible.");
    return false;
  }
  // read_next continues from the set position, so the position must be set before the loop starts
  // reading.
  reader.set_position(s - 1);
  reader.set_raw_mode(true);
  Console::newline();

  // Counting raises "Invalid Digit: " with the position of a byte that is no
  // digit of the radix (a damaged file), instead of counting it anywhere.
  const int radix = reader.get_radix();
  DigitCounters counters;
  // The counters add up over every piece and are never reset, so each printed line shows the
  // totals from s onwards, not just that line's stretch.
  u64_t* counts = radix == 16 ? counters.hex : counters.dec;
  std::vector<u8_t> piece(PIECE);
  for (u64_t p = s - 1; p < e;) {
    // Report stops are measured from the start of the range, not from digit 0. Starting at s =
    // 501, the first line comes after position 500 + 10^9.
    const u64_t line_end = p + std::min(e - p, REPORT_EVERY);
    while (p < line_end) {
      const upL_t k = (upL_t)std::min<u64_t>(line_end - p, PIECE);
      reader.read_next(piece.data(), k);
      if (radix == 16)
        count_digits_hex(counters, piece.data(), k, p);
      else
        count_digits_dec(counters, piece.data(), k, p);
      p += k;
    }
    // The zero-based end p, which is excluded, equals the 1-based number of the last digit
    // counted. With s = 1, the first line reads "1 - 1,000,000,000".
    Console::print_commas(s);
    Console::print(" - ");
    Console::print_commas(p);
    Console::print(" :\t");
    Console::println(counts_text(counts, radix));
  }
  return true;
}

bool viewer_hash_digits(DigitReader& reader) {
  const u64_t T = viewer_digit_limit(reader);
  Console::newline();
  const u64_t N = Console::read_int_range("Ending Digit:   ", 1, T, 'T');
  if (!reader.check_range(0, N)) {
    Console::print("This range of digits is not accessible.");
    return false;
  }
  reader.set_position(0);
  reader.set_raw_mode(true);
  Console::newline();

  // The integer part is taken from the leading text before the '.'. It is hashed first, so the
  // hash covers the whole number and not only its fraction.
  const std::string first = reader.get_first_digits(64);
  const size_t point = first.find('.');
  if (point == std::string::npos)
    digit_error("A decimal place was not found within the first 63 bytes of the file.", DIGIT_NO_DECIMAL_POINT);
  DigitHash hash;
  std::vector<u8_t> integer_part(first.begin(), first.begin() + (std::ptrdiff_t)point);
  // This turns characters into digit values. A character that is not a digit becomes a value that
  // append does not take, and append answers how many values it took.
  for (u8_t& c : integer_part) c = (u8_t)(c - '0');
  if (hash.append(integer_part.data(), integer_part.size()) != integer_part.size())
    digit_error("Invalid Digit: " + first.substr(0, point), DIGIT_INVALID_DIGIT);

  std::vector<u8_t> piece(PIECE);
  for (u64_t done = 0; done < N;) {
    const u64_t line_end = done + std::min(N - done, REPORT_EVERY);
    while (done < line_end) {
      const upL_t k = (upL_t)std::min<u64_t>(line_end - done, PIECE);
      reader.read_next(piece.data(), k);
      const upL_t good = hash.append(piece.data(), k);
      // good is the number of values append took from this piece, so done + good is the position,
      // counted from 0 after the point, of the first value it refused.
      if (good != k) digit_error("Invalid Digit: " + std::to_string(done + good), DIGIT_INVALID_DIGIT);
      done += k;
    }
    // Each line prints the hash of the digits appended so far, so every line stands for the number
    // cut off at the digit it shows.
    Console::print_commas(done);
    Console::print(" :\t");
    Console::println(std::to_string(hash.value()));
  }
  return true;
}

}  // namespace kzp
