// FloatString steps and the hexadecimal texts of integers and floats.
#include "numbers/float_string.h"
#include <cstring>
#include <string>
#include "numbers/record_errors.h"
#include "numbers/records.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

// A step taken out of order: printed and thrown.
[[noreturn]] void refuse(const char* message) {
  // Fires the exception with the print-and-throw action and then throws it, so control never
  // returns to the caller of refuse.
  kz_exception e(0, message);
  e.title = "Generic Exception";
  e.action = ACTION_PRINT_THROW;
  e.fire();
  throw e;
}

// The room left behind the text, negative when the text overran its buffer.
s64_t room_behind(const FloatString& fs) { return (s64_t)(fs.base_ptr + fs.size - (fs.T + fs.L)); }

// The closing zero byte, which needs one byte of room behind the text.
void terminate(FloatString& fs, const char* location) {
  s64_t room = room_behind(fs);
  // Room is counted from the end of the text up to base_ptr + size. When the text has overrun, the
  // negative room is reported as 0.
  if (room < 1) buffer_too_small(location, room < 0 ? 0 : (u64_t)room, 1);
  fs.T[fs.L] = 0;
  fs.formatted = 1;
}

// Writes n words as lowercase hex, top word first, each as exactly 2 * sizeof(W) characters with
// its leading zeros kept. A 32-bit 0x1A gives "0000001a". No terminator is written.
template <typename W>
void write_hex_words(char* out, const W* words, upL_t n) {
  constexpr int NIBBLES = sizeof(W) * 2;
  for (upL_t i = 0; i < n; i++) {
    W w = words[n - 1 - i];
    // Nibbles come off the low end of the word and fill its slot from right to left.
    for (int k = NIBBLES - 1; k >= 0; k--) {
      unsigned nib = (unsigned)(w & 15);
      out[i * NIBBLES + k] = (char)(nib < 10 ? '0' + nib : 'a' + (nib - 10));
      w >>= 4;
    }
  }
}

}  // namespace

// Truncation and significant-digit cuts count positions on bare digits, so they are refused once a
// point, sign or exponent is in the text.
void FloatString::check_truncate() const {
  if (dot_applied) refuse("Cannot truncate after dot.");
  if (sign_applied) refuse("Cannot truncate after sign.");
  if (exp_applied) refuse("Cannot truncate after exp.");
}

void FloatString::truncate(s64_t a, char threshold, char top) {
  check_truncate();
  // i is the count of kept digits. The last digit sits at position exp, so those at or above a
  // number L + exp - a. With L = 5, exp = -3 and a = -1, i = 3.
  s64_t i = (s64_t)L + exp - a;
  // Every digit lies below a: the text becomes the single digit '0' and exp is left as it was.
  if (i < 0) {
    T[0] = '0';
    L = 1;
    return;
  }
  if (i >= (s64_t)L) return;
  L = (upL_t)i;
  exp = a;
  // T[i] is the first dropped digit. Below threshold the kept digits stand, and when none were
  // kept the text becomes '0'.
  if (T[i] < threshold) {
    if (i == 0) {
      T[0] = '0';
      L = 1;
    }
    return;
  }
  // Rounds up: trailing `top` digits turn to '0' and the carry moves left, so "199" becomes "200"
  // with top '9'. A carry past the first digit writes '1' into the reserved byte before T.
  for (s64_t k = i - 1; k >= 0; k--) {
    if (T[k] == top) {
      T[k] = '0';
      continue;
    }
    T[k]++;
    return;
  }
  *--T = '1';
  L++;
}

void FloatString::strip_zeros() {
  if (sign_applied) refuse("Cannot strip zeros after applying sign.");
  if (exp_applied) refuse("Cannot strip zeros after applying exp.");
  // A '0' directly before the point stays, as in "0.5", and at least one character is always left.
  while (L > 1 && T[0] == '0' && T[1] != '.') {
    T++;
    L--;
  }
}

void FloatString::apply_dot(upL_t pos) {
  if (dot_applied) refuse("Dot has already been applied.");
  if (sign_applied) refuse("Cannot apply dot after sign.");
  if (exp_applied) refuse("Cannot apply dot after exp.");
  if (T <= base_ptr) refuse("T <= base_ptr");
  if (L < pos) refuse("Cannot apply dot after end of string.");
  // The L - pos digits behind the point move into the fraction, so exp rises by that count to
  // become the scale of the dotted text.
  exp += (s64_t)L - (s64_t)pos;
  // The first pos characters shift one byte toward base_ptr, which opens the gap for '.' without
  // moving the tail.
  std::memmove(T - 1, T, pos);
  T--;
  T[pos] = '.';
  L++;
  dot_applied = 1;
}

void FloatString::apply_sign() {
  if (sign_applied) refuse("Sign has already been applied.");
  // A positive number writes nothing and leaves sign_applied clear.
  if (sign == 1) return;
  if (T <= base_ptr) refuse("T <= base_ptr");
  *--T = '-';
  L++;
  // Setting sign to 1 is what lets text() accept the result.
  sign = 1;
  sign_applied = 1;
}

void FloatString::apply_exp(const char* marker) {
  // A zero exponent appends nothing but still counts as applied.
  if (exp == 0) {
    exp_applied = 1;
    return;
  }
  // A marker " *16^ " with exp -8 gives " *16^ -8".
  std::string text = std::string(marker) + std::to_string(exp);
  s64_t room = room_behind(*this);
  if (room < (s64_t)text.size()) buffer_too_small("FloatString::apply_exp()", room < 0 ? 0 : (u64_t)room, text.size());
  std::memcpy(T + L, text.data(), text.size());
  L += text.size();
  // The appended text has no terminator yet, so formatted is cleared until terminate sets it
  // again.
  formatted = 0;
  exp_applied = 1;
}

// Counts the digits after the leading '0's, at least one. Any excess over `digits` is dropped from
// the end without rounding, and exp rises by the same count. "00123456" with 4 digits keeps
// "001234" and adds 2 to exp.
void FloatString::cut_significant(upL_t digits) {
  upL_t zeros = 0;
  while (zeros < L && T[zeros] == '0') zeros++;
  upL_t n = L - zeros;
  if (n < 1) n = 1;
  if (n > digits) {
    L -= n - digits;
    exp += (s64_t)(n - digits);
  }
}

// Fails when exp > 0, which would need trailing zeros, or when exp + L < 0, which would need zeros
// after the point. When exp + L == 0, a '0' is put in front of the point.
bool FloatString::format_fixed(upL_t digits) {
  if (formatted) refuse("Formatting has already been set.");
  check_truncate();
  cut_significant(digits);
  if (exp > 0) return false;
  if (exp + (s64_t)L < 0) return false;
  if (exp + (s64_t)L == 0) {
    if (T <= base_ptr) refuse("T <= base_ptr");
    *--T = '0';
    L++;
  }
  // exp + L digits precede the point. apply_dot therefore brings exp to 0, which text() requires.
  apply_dot((upL_t)(exp + (s64_t)L));
  strip_zeros();
  apply_sign();
  terminate(*this, "FloatString::format_fixed()");
  return true;
}

void FloatString::format_sci(upL_t digits, const char* marker) {
  if (formatted) refuse("Formatting has already been set.");
  // Leading zeros are stripped first, so the single digit before the point is significant.
  strip_zeros();
  check_truncate();
  cut_significant(digits);
  apply_dot(1);
  apply_sign();
  apply_exp(marker);
  terminate(*this, "FloatString::format_sci()");
}

const char* FloatString::text() const {
  // The text counts as finished only once the sign is written, any nonzero exponent is appended
  // and the terminator is set.
  if (sign == 1 && (exp_applied || exp == 0) && formatted) return T;
  return nullptr;
}

template <typename W>
char* BigInt<W>::format_hex(char* buffer, const BigInt& X) {
  if (X.L == 0) {
    std::strcpy(buffer, "0");
    return buffer;
  }
  constexpr upL_t NIBBLES = sizeof(W) * 2;
  FloatString fs;
  fs.base_ptr = buffer;
  // The digits start 3 bytes in, leaving room in front for the sign; size grants 25 bytes behind
  // the hex digits.
  fs.T = buffer + 3;
  fs.L = X.L * NIBBLES;
  fs.exp = 0;
  fs.sign = X.sign;
  fs.size = fs.L + 25;
  write_hex_words(fs.T, X.T, X.L);
  fs.truncate(0, '5', '9');
  fs.strip_zeros();
  fs.apply_sign();
  fs.T[fs.L] = 0;
  return fs.T;
}

template <typename W>
char* BigFloat<W>::format_hex(char* buffer, const BigFloat& X, upL_t digits) {
  if (X.L == 0) {
    std::strcpy(buffer, "0.");
    return buffer;
  }
  constexpr upL_t NIBBLES = sizeof(W) * 2;
  // Only the top k words are converted, at most digits / NIBBLES + 2 of them. For 64-bit words and
  // 20 digits, k = 3.
  upL_t k = digits / NIBBLES + 2;
  if (k > X.L) k = X.L;
  FloatString fs;
  fs.base_ptr = buffer;
  fs.T = buffer + 3;
  fs.L = k * NIBBLES;
  // The exponent counts hex digits: the dropped low words plus X.exp, times NIBBLES.
  fs.exp = (X.exp + (s64_t)(X.L - k)) * (s64_t)NIBBLES;
  fs.sign = X.sign;
  fs.size = 6 + fs.L + 25;
  write_hex_words(fs.T, X.T + (X.L - k), k);
  if (!fs.format_fixed(digits)) fs.format_sci(digits, " *16^ ");
  return const_cast<char*>(fs.text());
}

template char* BigInt<u32_t>::format_hex(char*, const BigInt<u32_t>&);
template char* BigInt<u64_t>::format_hex(char*, const BigInt<u64_t>&);
template char* BigFloat<u32_t>::format_hex(char*, const BigFloat<u32_t>&, upL_t);
template char* BigFloat<u64_t>::format_hex(char*, const BigFloat<u64_t>&, upL_t);

}  // namespace kzp
