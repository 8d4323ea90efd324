// Digits of decimal radix words: the portable forms.
#include "numbers/decimal_digits.h"
#include <cmath>

namespace kzp {

namespace {

template <typename W, int D>
void divide_words(char* out, const W* words, upL_t n) {
  for (upL_t j = 0; j < n; j++) {
    W v = words[j];
    char* d = out + (n - 1 - j) * D;
    for (int k = D - 1; k >= 0; k--) {
      d[k] = (char)(v % 10);
      v /= 10;
    }
  }
}

}  // namespace

void radix_digits_divide(char* out, const u32_t* words, upL_t n) { divide_words<u32_t, 9>(out, words, n); }
void radix_digits_divide(char* out, const u64_t* words, upL_t n) { divide_words<u64_t, 19>(out, words, n); }

void radix_digits_double(char* out, const u32_t* words, upL_t n) {
  // v = u * 10^-8 carries the first digit in its integer part; each further
  // digit comes from the fraction times 10 (slightly more, so that a fraction
  // that should be exact never falls just below an integer).
  upL_t groups = n / 4 * 4;
  for (upL_t j = 0; j < groups; j += 4) {
    double v[4];
    for (int l = 0; l < 4; l++) v[l] = (double)words[j + l] * 1e-8;
    for (int k = 0; k < 9; k++) {
      for (int l = 0; l < 4; l++) {
        double f = std::floor(v[l]);
        out[(n - 1 - (j + l)) * 9 + k] = (char)f;
        v[l] = (v[l] - f) * 10.00000002;
      }
    }
  }
  for (upL_t j = groups; j < n; j++) {
    u32_t v = words[j];
    char* d = out + (n - 1 - j) * 9;
    for (int k = 8; k >= 0; k--) {
      d[k] = (char)(v % 10);
      v /= 10;
    }
  }
}

}  // namespace kzp
