/*
 * Counts digit values with the tally kernel of the table digit_kernels picks, in pieces of at most
 * 2^30 values.
 */
#include "digits/digit_counters.h"
#include <string>
#include "digits/digit_errors.h"
#include "digits/digit_kernels.h"

namespace kzp {

namespace {

// Counts in pieces that fit the kernel's length type (32-bit in corvo).
void count(u64_t* counts, const u8_t* digits, u64_t n, u64_t position, DigitTallyKernel tally, unsigned radix) {
  u64_t local[16] = {};
  const u64_t piece = (u64_t)1 << 30;
  for (u64_t done = 0; done < n;) {
    upL_t k = (upL_t)(n - done < piece ? n - done : piece);
    // tally returns the index of the first bad byte in the piece, so position + done + bad is its
    // stream position. Counts reach the caller only after every piece passes, so a throw leaves
    // them unchanged.
    upL_t bad = tally(local, digits + done, k);
    if (bad != k) digit_error("Invalid Digit: " + std::to_string(position + done + bad), DIGIT_INVALID_DIGIT);
    done += k;
  }
  for (unsigned d = 0; d < radix; d++) counts[d] += local[d];
}

}  // namespace

void count_digits_dec(DigitCounters& c, const u8_t* digits, u64_t n, u64_t position) {
  count(c.dec, digits, n, position, digit_kernels().tally_dec, 10);
}

void count_digits_hex(DigitCounters& c, const u8_t* digits, u64_t n, u64_t position) {
  count(c.hex, digits, n, position, digit_kernels().tally_hex, 16);
}

}  // namespace kzp
