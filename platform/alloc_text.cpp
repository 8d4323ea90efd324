/*
 * Formats counts as comma-grouped digits and as four-character values in units of 1024, rounding
 * within each width and stepping to the next unit when rounding reaches 1000.
 */
#include "platform/alloc_text.h"

namespace kzp {
namespace alloc_text {

std::string commas(u64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  // Length of the leading group, 1 to 3: seven digits give (7 + 2) % 3 + 1 = 1, so 1048576 becomes
  // 1,048,576.
  size_t first = (digits.size() + 2) % 3 + 1;
  out.append(digits, 0, first);
  for (size_t i = first; i < digits.size(); i += 3) {
    out += ',';
    out.append(digits, i, 3);
  }
  return out;
}

static std::string two_digits(u64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string bytes(u64_t n) {
  static const char* const units[] = {" bytes", " KiB", " MiB", " GiB", " TiB", " PiB", " EiB", " ZiB"};
  if (n < 1000) return std::to_string(n) + units[0];
  int u = 1;
  while (n >= 1024000) {
    n >>= 10;
    u++;
  }
  // n < 1024000 here, so n * 1000 cannot overflow.
  u64_t t = n * 1000 / 1024;
  std::string num;
  // t is thousandths of the next unit up. 1048576 shifts once to 1024 with u = 2, giving t = 1000,
  // h = 100 and "1.00 MiB"; 1000 gives t = 976 and "0.98 KiB".
  if (t < 1000) {
    u64_t h = (t + 5) / 10;
    num = h == 100 ? "1.00" : "0." + two_digits(h);
  } else if (t < 10000) {
    u64_t h = (t + 5) / 10;
    num = h == 1000 ? "10.0" : std::to_string(h / 100) + "." + two_digits(h % 100);
  } else if (t < 100000) {
    u64_t d = (t + 50) / 100;
    num = d == 1000 ? " 100" : std::to_string(d / 10) + "." + std::to_string(d % 10);
  } else {
    u64_t w = (t + 500) / 1000;
    // A value that rounds to 1000 of the current unit is shown as 0.98 of the next.
    if (w == 1000) {
      num = "0.98";
      u++;
    } else {
      num = " " + std::to_string(w);
    }
  }
  return num + units[u];
}

std::string commas_bytes(u64_t value) { return commas(value) + " (" + bytes(value) + ")"; }

}  // namespace alloc_text
}  // namespace kzp
