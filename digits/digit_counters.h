// How often each digit value occurs in the digits of a run: the decimal
// outputs count into the first ten counters, the hexadecimal outputs into the
// last sixteen, while the digits are still values in memory.
#pragma once
#include "platform/types.h"

namespace kzp {

struct DigitCounters {
  u64_t dec[10] = {};
  u64_t hex[16] = {};
};

// Adds the counts of n digit values. A byte of 10 (16) or more is not counted
// anywhere: it raises "Invalid Digit: " with its position, position being the
// stream position of digits[0], and the counters stay as they were.
void count_digits_dec(DigitCounters& counters, const u8_t* digits, u64_t n, u64_t position = 0);
void count_digits_hex(DigitCounters& counters, const u8_t* digits, u64_t n, u64_t position = 0);

}  // namespace kzp
