// Digit kernels: runs of words become digit values, one byte each (0 to 9 or 0
// to 15, never characters), most significant word first.
//
//   decimal, 64-bit words below 10^19: 19 values per word
//   decimal, 32-bit words below 10^9:   9 values per word
//   hexadecimal, 64-bit words:         16 values per word
//   hexadecimal, 32-bit words:          8 values per word
//
// Word i of a run of c words fills the slot of bytes [S (c - 1 - i), S (c - i))
// of the output (S the values per word); inside its slot a word's values
// stand most significant first, leading zeros kept. A kernel writes exactly
// those S c bytes, allocates nothing and needs no alignment.
//
// Each kernel exists as a vector form (AVX2 with fused multiply-add, 64-bit
// program only) and a portable form that gives the same values; one table,
// chosen once, says which form runs.
#pragma once
#include "platform/types.h"

namespace kzp {

using DigitKernel64 = void (*)(char* out, const u64_t* words, u64_t word_count);
// Adds to counts[v] the number of values v among the first n values (v below
// radix, 10 or 16).
using DigitCountKernel = void (*)(u64_t* counts, const char* values, u64_t n, u32_t radix);

struct DigitKernels {
  DigitKernel64 dec64;
  DigitKernel64 hex64;
  DigitCountKernel count;
};

// The forms this process runs: the vector forms where the processor has AVX2
// and FMA (64-bit program), the portable forms otherwise.
const DigitKernels& digit_kernels();
const DigitKernels& portable_digit_kernels();
#if defined(TARNEX_X64)
const DigitKernels& avx2_digit_kernels();
#endif

// Through the table.
inline void dec_words_to_chars(char* out, const u64_t* words, u64_t word_count) {
  digit_kernels().dec64(out, words, word_count);
}
inline void hex_words_to_chars(char* out, const u64_t* words, u64_t word_count) {
  digit_kernels().hex64(out, words, word_count);
}
inline void count_digit_values(u64_t* counts, const char* values, u64_t n, u32_t radix) {
  digit_kernels().count(counts, values, n, radix);
}

// The 32-bit word forms (portable in both programs).
void dec_words_to_chars(char* out, const u32_t* words, u64_t word_count);
void hex_words_to_chars(char* out, const u32_t* words, u64_t word_count);

// The forms themselves.
void dec_words_to_chars_portable(char* out, const u64_t* words, u64_t word_count);
void hex_words_to_chars_portable(char* out, const u64_t* words, u64_t word_count);
void count_digit_values_portable(u64_t* counts, const char* values, u64_t n, u32_t radix);
#if defined(TARNEX_X64)
void dec_words_to_chars_avx2(char* out, const u64_t* words, u64_t word_count);
void hex_words_to_chars_avx2(char* out, const u64_t* words, u64_t word_count);
void count_digit_values_avx2(u64_t* counts, const char* values, u64_t n, u32_t radix);
#endif

// The 19 values of one word below 10^19 by integer division.
void dec_word_to_chars(char* out, u64_t w);

// Values per word of each kernel.
template <typename W>
constexpr u32_t dec_digits_per_word() {
  return sizeof(W) == 8 ? 19 : 9;
}
template <typename W>
constexpr u32_t hex_digits_per_word() {
  return 2 * sizeof(W);
}

}  // namespace kzp
