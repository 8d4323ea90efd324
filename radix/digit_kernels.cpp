// The portable digit kernels and the one place that chooses the forms.
#include "radix/digit_kernels.h"

#include <cmath>
#include <cstring>

namespace kzp {

namespace {

// Five values of x < 10^5 at out[0 .. 5).
inline void five_digits(char* out, u32_t x) {
  for (int k = 4; k >= 0; k--) {
    out[k] = (char)(x % 10);
    x /= 10;
  }
}

bool has_avx2_fma() {
#if defined(TARNEX_X64)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

}  // namespace

void dec_word_to_chars(char* out, u64_t w) {
  // w = hi 10^10 + lo; hi < 10^9 and each half splits at 10^5 into two
  // groups of five values, the top group's first value always 0.
  const u64_t hi = w / 10000000000ull;
  const u64_t lo = w - hi * 10000000000ull;
  const u32_t h = (u32_t)hi;
  const u32_t l_hi = (u32_t)(lo / 100000);
  const u32_t l_lo = (u32_t)(lo - (u64_t)l_hi * 100000);
  char top[5];
  five_digits(top, h / 100000);
  std::memcpy(out, top + 1, 4);
  five_digits(out + 4, h % 100000);
  five_digits(out + 9, l_hi);
  five_digits(out + 14, l_lo);
}

void dec_words_to_chars_portable(char* out, const u64_t* words, u64_t word_count) {
  for (u64_t i = 0; i < word_count; i++) dec_word_to_chars(out + 19 * (word_count - 1 - i), words[i]);
}

void hex_words_to_chars_portable(char* out, const u64_t* words, u64_t word_count) {
  for (u64_t i = 0; i < word_count; i++) {
    char* o = out + 16 * (word_count - 1 - i);
    const u64_t w = words[i];
    for (int b = 7; b >= 0; b--) {
      const u32_t byte = (u32_t)(w >> (8 * b)) & 0xFF;
      *o++ = (char)(byte >> 4);
      *o++ = (char)(byte & 15);
    }
  }
}

void count_digit_values_portable(u64_t* counts, const char* values, u64_t n, u32_t radix) {
  // Four tables so that runs of one value do not wait on one counter.
  u64_t c[4][16] = {};
  u64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    c[0][(u8_t)values[i] & 15]++;
    c[1][(u8_t)values[i + 1] & 15]++;
    c[2][(u8_t)values[i + 2] & 15]++;
    c[3][(u8_t)values[i + 3] & 15]++;
  }
  for (; i < n; i++) c[0][(u8_t)values[i] & 15]++;
  for (u32_t v = 0; v < radix && v < 16; v++) counts[v] += c[0][v] + c[1][v] + c[2][v] + c[3][v];
}

void dec_words_to_chars(char* out, const u32_t* words, u64_t word_count) {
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
        out[(word_count - 1 - (j + l)) * 9 + k] = (char)f;
        v[l] = (v[l] - f) * 10.00000002;
      }
    }
  }
  for (u64_t j = groups; j < word_count; j++) {
    u32_t v = words[j];
    char* d = out + (word_count - 1 - j) * 9;
    for (int k = 8; k >= 0; k--) {
      d[k] = (char)(v % 10);
      v /= 10;
    }
  }
}

void hex_words_to_chars(char* out, const u32_t* words, u64_t word_count) {
  for (u64_t i = 0; i < word_count; i++) {
    char* o = out + 8 * (word_count - 1 - i);
    const u32_t w = words[i];
    for (int k = 7; k >= 0; k--) *o++ = (char)((w >> (4 * k)) & 15);
  }
}

const DigitKernels& portable_digit_kernels() {
  static const DigitKernels k = {dec_words_to_chars_portable, hex_words_to_chars_portable,
                                 count_digit_values_portable};
  return k;
}

const DigitKernels& digit_kernels() {
#if defined(TARNEX_X64)
  static const DigitKernels& chosen = has_avx2_fma() ? avx2_digit_kernels() : portable_digit_kernels();
  return chosen;
#else
  (void)has_avx2_fma;
  return portable_digit_kernels();
#endif
}

}  // namespace kzp
