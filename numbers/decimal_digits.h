// Digits of decimal radix words: a word below 10^9 (32-bit words) gives 9
// digits, a word below 10^19 (64-bit words) gives 19, leading zeros kept. The
// words are least significant first; the digits are written top word first,
// word j of n at out + (n - 1 - j) * D, as values 0 to 9 (not characters).
#pragma once
#include "platform/types.h"

namespace kzp {

// Integer division by 10: the reference, and the tail of the faster forms.
void radix_digits_divide(char* out, const u32_t* words, upL_t n);
void radix_digits_divide(char* out, const u64_t* words, upL_t n);

// Without integer division: groups of four words in double precision (32-bit
// words), the last one to three words by division.
void radix_digits_double(char* out, const u32_t* words, upL_t n);

#if defined(TARNEX_X64)
// 64-bit words, four lanes at a time with fused multiply-add in 256-bit
// vectors; the last one to three words by division.
void radix_digits_avx2(char* out, const u64_t* words, upL_t n);
#endif

// The form each build uses.
inline void radix_digits(char* out, const u32_t* words, upL_t n) { radix_digits_double(out, words, n); }
inline void radix_digits(char* out, const u64_t* words, upL_t n) {
#if defined(TARNEX_X64)
  radix_digits_avx2(out, words, n);
#else
  radix_digits_divide(out, words, n);
#endif
}

}  // namespace kzp
