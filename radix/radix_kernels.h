// Word kernels: runs of radix words become digit values, one byte each (0 to 9 or 0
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
// Each 64-bit word kernel exists as a vector form (AVX2 with fused
// multiply-add, vesk only) and a portable form (integer arithmetic) that gives
// the same values; one table, chosen once, says which form runs.
#pragma once
#include "platform/isa.h"
#include "platform/types.h"

namespace kzp {

using RadixWordKernel = void (*)(u8_t* out, const u64_t* words, u64_t word_count);

struct RadixKernels {
  RadixWordKernel dec64;
  RadixWordKernel hex64;
};

// The program's table: the vector forms in vesk, the portable forms in corvo.
const RadixKernels& radix_kernels();
const RadixKernels& radix_kernels_portable();
#if defined(TARNEX_X64)
const RadixKernels& radix_kernels_avx2();
#endif

// Through the program's table.
void dec_words_to_chars(u8_t* out, const u64_t* words, u64_t word_count);
void hex_words_to_chars(u8_t* out, const u64_t* words, u64_t word_count);

// The 32-bit word forms (portable in both programs).
void dec_words_to_chars(u8_t* out, const u32_t* words, u64_t word_count);
void hex_words_to_chars(u8_t* out, const u32_t* words, u64_t word_count);

// The forms themselves.
void dec_words_to_chars_portable(u8_t* out, const u64_t* words, u64_t word_count);
void hex_words_to_chars_portable(u8_t* out, const u64_t* words, u64_t word_count);
#if defined(TARNEX_X64)
void dec_words_to_chars_avx2(u8_t* out, const u64_t* words, u64_t word_count);
void hex_words_to_chars_avx2(u8_t* out, const u64_t* words, u64_t word_count);
#endif

// The 19 values of one word below 10^19 by integer division.
void dec_word_to_chars(u8_t* out, u64_t w);

TARNEX_ISA_BEGIN
// Values per word of each kernel.
template <typename W>
constexpr u32_t dec_digits_per_word() {
  return sizeof(W) == 8 ? 19 : 9;
}
template <typename W>
constexpr u32_t hex_digits_per_word() {
  return 2 * sizeof(W);
}
TARNEX_ISA_END

}  // namespace kzp
