// The portable word kernels and the one place that chooses the forms.
#include "radix/radix_kernels.h"

#include <cmath>
#include <cstring>

namespace kzp {

namespace {

// Five values of x < 10^5 at out[0 .. 5).
inline void five_digits(u8_t* out, u32_t x) {
  for (int k = 4; k >= 0; k--) {
    out[k] = (u8_t)(x % 10);
    x /= 10;
  }
}

}  // namespace

void dec_word_to_chars(u8_t* out, u64_t w) {
  // w = hi 10^10 + lo; hi < 10^9 and each half splits at 10^5 into two
  // groups of five values, the top group's first value always 0.
  const u64_t hi = w / 10000000000ull;
  const u64_t lo = w - hi * 10000000000ull;
  const u32_t h = (u32_t)hi;
  const u32_t l_hi = (u32_t)(lo / 100000);
  const u32_t l_lo = (u32_t)(lo - (u64_t)l_hi * 100000);
  u8_t top[5];
  five_digits(top, h / 100000);
  std::memcpy(out, top + 1, 4);
  five_digits(out + 4, h % 100000);
  five_digits(out + 9, l_hi);
  five_digits(out + 14, l_lo);
}

void dec_words_to_chars_portable(u8_t* out, const u64_t* words, u64_t word_count) {
  for (u64_t i = 0; i < word_count; i++) dec_word_to_chars(out + 19 * (word_count - 1 - i), words[i]);
}

void hex_words_to_chars_portable(u8_t* out, const u64_t* words, u64_t word_count) {
  for (u64_t i = 0; i < word_count; i++) {
    u8_t* o = out + 16 * (word_count - 1 - i);
    const u64_t w = words[i];
    for (int b = 7; b >= 0; b--) {
      const u32_t byte = (u32_t)(w >> (8 * b)) & 0xFF;
      *o++ = (u8_t)(byte >> 4);
      *o++ = (u8_t)(byte & 15);
    }
  }
}

void dec_words_to_chars(u8_t* out, const u32_t* words, u64_t word_count) {
  // Four words at a time in double precision: v = u 10^-8 carries the first
  // value in its integer part, each further one comes from the fraction times
  // 10 (a little more, so that a fraction that should be exact never falls
  // just below an integer). Exact for every word below 10^9. The last one to
  // three words by division.
  const u64_t groups = word_count / 4 * 4;
  for (u64_t j = 0; j < groups; j += 4) {
    double v[4];
    for (int l = 0; l < 4; l++) v[l] = (double)words[j + l] * 1e-8;
    for (int k = 0; k < 9; k++) {
      for (int l = 0; l < 4; l++) {
        const double f = std::floor(v[l]);
        out[(word_count - 1 - (j + l)) * 9 + k] = (u8_t)f;
        v[l] = (v[l] - f) * 10.00000002;
      }
    }
  }
  for (u64_t j = groups; j < word_count; j++) {
    u32_t v = words[j];
    u8_t* d = out + (word_count - 1 - j) * 9;
    for (int k = 8; k >= 0; k--) {
      d[k] = (u8_t)(v % 10);
      v /= 10;
    }
  }
}

void hex_words_to_chars(u8_t* out, const u32_t* words, u64_t word_count) {
  for (u64_t i = 0; i < word_count; i++) {
    u8_t* o = out + 8 * (word_count - 1 - i);
    const u32_t w = words[i];
    for (int k = 7; k >= 0; k--) *o++ = (u8_t)((w >> (4 * k)) & 15);
  }
}

const RadixKernels& radix_kernels_portable() {
  static constexpr RadixKernels table = {dec_words_to_chars_portable, hex_words_to_chars_portable};
  return table;
}

const RadixKernels& radix_kernels() {
#if defined(TARNEX_X64)
  return radix_kernels_avx2();
#else
  return radix_kernels_portable();
#endif
}

void dec_words_to_chars(u8_t* out, const u64_t* words, u64_t word_count) {
  radix_kernels().dec64(out, words, word_count);
}
void hex_words_to_chars(u8_t* out, const u64_t* words, u64_t word_count) {
  radix_kernels().hex64(out, words, word_count);
}

}  // namespace kzp
