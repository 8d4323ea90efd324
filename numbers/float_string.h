// FloatString: the in-place text builder of a number's digits. A producer
// writes digit characters 3 bytes behind the start of a caller's buffer (room
// for a minus sign, a leading zero and the shift made by the point) and clears
// the flags; the steps below then cut, strip, place the point, the sign and the
// exponent, each at most once and in a fixed order kept by the flags.
#pragma once
#include "platform/types.h"

namespace kzp {

struct FloatString {
  char* T = nullptr;         // first character of the text
  upL_t L = 0;               // characters of the text
  s64_t exp = 0;             // exponent of the last digit in the number's base
  u8_t sign = 1;             // 0 while a minus sign is still to be written
  char* base_ptr = nullptr;  // start of the caller's buffer
  upL_t size = 0;            // bytes of the caller's buffer from base_ptr
  u8_t dot_applied = 0;
  u8_t sign_applied = 0;
  u8_t exp_applied = 0;
  u8_t formatted = 0;

  // Drops the digits below position a, rounding up when the first dropped
  // digit is at least `threshold`; `top` is the highest digit character.
  void truncate(s64_t a, char threshold, char top);
  // Removes leading '0' characters (a single '0' and a '0' before the point stay).
  void strip_zeros();
  // Inserts '.' after the first pos characters.
  void apply_dot(upL_t pos);
  // Writes '-' in front when the number is negative.
  void apply_sign();
  // Appends the marker and the exponent in decimal (nothing when exp is 0).
  void apply_exp(const char* marker);
  // The fixed form to `digits` significant digits; false when it needs
  // zeros the digits don't have (then format_sci).
  bool format_fixed(upL_t digits);
  void format_sci(upL_t digits, const char* marker);
  // The finished text, or nullptr while it is not complete.
  const char* text() const;

 private:
  void cut_significant(upL_t digits);
  void check_truncate() const;
};

}  // namespace kzp
