// Conversions between the three forms in which digits move through the digit
// files, and the counting of digit values:
//
//   value      one byte per digit, 0..9 or 0..15
//   character  one byte per digit, '0'..'9' then lower-case 'a'..'f'
//   word       a u64 of 19 decimal digits (d0*10^18 + ... + d18, below 10^19)
//              or of 16 hexadecimal digits (d0 in the top nibble)
//
// Every kernel works on caller-owned buffers, keeps no state and takes any
// length, 0 included. The byte kernels work in place. Each program has one
// table of kernels, chosen in digit_kernels.cpp; the free functions call it.
// The portable table is corvo's and the reference of vesk's AVX2 table: both
// give the same bytes for every input they accept.
#pragma once
#include "platform/types.h"

namespace kzp {

using DigitByteKernel = void (*)(u8_t* bytes, upL_t n);
// Converts in place; true when some byte was not a digit character.
using DigitCheckKernel = bool (*)(u8_t* bytes, upL_t n);
// 19*n (decimal) or 16*n (hexadecimal) digit values into n words. Values
// outside the radix give wrong words; callers pass digit values only.
using DigitPackKernel = void (*)(const u8_t* values, u64_t* words, upL_t n);
// n words into 19*n or 16*n digits, word after word, first digit first.
// Decimal words of 10^19 or more (only a damaged file holds one) give
// unspecified bytes; readers reject such words before unpacking them.
using DigitUnpackKernel = void (*)(u8_t* bytes, const u64_t* words, upL_t n);
// Adds the counts of n digit values to counts[0 .. radix-1] and returns n; when
// some byte is radix or more, returns the index of the first such byte and
// leaves the counts untouched.
using DigitTallyKernel = upL_t (*)(u64_t* counts, const u8_t* values, upL_t n);

struct DigitKernels {
  const char* name;
  DigitByteKernel dec_values_to_chars;
  DigitByteKernel hex_values_to_chars;
  DigitCheckKernel dec_chars_to_values;
  DigitCheckKernel hex_chars_to_values;
  DigitPackKernel pack_dec_words;
  DigitPackKernel pack_hex_words;
  DigitUnpackKernel unpack_dec_values;
  DigitUnpackKernel unpack_dec_chars;
  DigitUnpackKernel unpack_hex_values;
  DigitUnpackKernel unpack_hex_chars;
  DigitTallyKernel tally_dec;
  DigitTallyKernel tally_hex;
};

extern const DigitKernels digit_kernels_portable;
#if defined(TARNEX_X64)
extern const DigitKernels digit_kernels_avx2;
#endif
// The table of this program.
const DigitKernels& digit_kernels();

// The kernels of this program by name.
void dec_values_to_chars(u8_t* bytes, upL_t n);
void hex_values_to_chars(u8_t* bytes, upL_t n);
bool dec_chars_to_values(u8_t* bytes, upL_t n);
bool hex_chars_to_values(u8_t* bytes, upL_t n);
void pack_dec_words(const u8_t* values, u64_t* words, upL_t n);
void pack_hex_words(const u8_t* values, u64_t* words, upL_t n);
void unpack_dec_values(u8_t* bytes, const u64_t* words, upL_t n);
void unpack_dec_chars(u8_t* bytes, const u64_t* words, upL_t n);
void unpack_hex_values(u8_t* bytes, const u64_t* words, upL_t n);
void unpack_hex_chars(u8_t* bytes, const u64_t* words, upL_t n);

// Digits per word of a radix (19 for 10, 16 for 16).
constexpr u64_t digits_per_word(int radix) { return radix == 16 ? 16 : 19; }
// The largest decimal word: 10^19 - 1.
constexpr u64_t MAX_DEC_WORD = 9999999999999999999ull;

// The kernels a digit file uses for its radix: pack into words, unpack into
// values (raw) or characters. Null for a radix other than 10 or 16.
DigitPackKernel pack_kernel(int radix);
DigitUnpackKernel unpack_kernel(int radix, bool raw);

}  // namespace kzp
