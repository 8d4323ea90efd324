// Conversion between a number's words and the point slots of the
// floating-point FFT.
//
// Words: L unsigned 32-bit words, least significant first, read or written as
// one little-endian bit string (bit i is bit i mod 32 of word i/32). With b bits
// per point (9 to 21), field k is bits k*b to k*b+b-1 of that string; bits at or
// beyond 32*L are zero.
//
// Points: N unsigned 32-bit slots holding the N fields as two streams of N/2
// fields: the low stream (fields 0 to N/2-1) and the high stream (fields N/2 to
// N-1). The slots come in vectors of eight; vector v holds fields 4v to 4v+3 of
// the low stream in its first four slots and fields 4v to 4v+3 of the high stream
// in its last four. A slot holds its field zero-extended; packing uses only its
// low b bits.
//
// Preconditions of every kernel, checked before anything is touched (a failure
// is an assertion report that ends the program):
//   N != 0, N a multiple of 128 (of 32 for b = 16), and 32*L <= N*b.
// When N*b >= 64*L the words lie within the low stream: unpacking writes every
// high slot 0 and packing reads no high slot.
//
// Unpack writes all N slots and reads exactly the L words; pack writes exactly
// the L words and reads only slots. Neither demands alignment, allocates, or
// keeps anything between calls.
#pragma once
#include "platform/types.h"

namespace kzp {

constexpr int H32V2_MIN_BITS = 9;
constexpr int H32V2_MAX_BITS = 21;

// The kernel of width b (9 to 21) of the program's table; any other width is an
// assertion report.
void h32v2_unpack(int b, u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_pack(int b, const u32_t* points, u64_t N, u32_t* words, u64_t L);

// Checks the preconditions of width b for N slots and L words; an assertion
// report ("Invalid Function Parameters:   ") when one fails.
void h32v2_check(int b, u64_t N, u64_t L);

// Plain scalar forms of every width, straight from the bit-stream definition:
// the portable table's kernels and the reference of the vector ones.
void h32v2_unpack_portable(int b, u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_pack_portable(int b, const u32_t* points, u64_t N, u32_t* words, u64_t L);

// The kernel table of the conversions: one kernel per width b at index b - 9,
// each checking its own preconditions. The portable table runs the scalar forms
// (the 32-bit program's), the AVX2 table one vector kernel per width and
// direction (vesk's). h32v2_kernels() is the program's choice (convert.cpp).
using H32v2_Unpack = void (*)(u32_t* points, u64_t N, const u32_t* words, u64_t L);
using H32v2_Pack = void (*)(const u32_t* points, u64_t N, u32_t* words, u64_t L);
constexpr int H32V2_WIDTHS = H32V2_MAX_BITS - H32V2_MIN_BITS + 1;
struct H32v2_Kernels {
  const char* name;  // "portable" or "AVX2"
  const H32v2_Unpack* unpack;
  const H32v2_Pack* pack;
};
const H32v2_Kernels& h32v2_kernels();
const H32v2_Kernels& h32v2_kernels_portable();
const H32v2_Kernels& h32v2_kernels_avx2();

// The AVX2 kernels of the widths, written apart from the scalar forms (vesk only).
extern const H32v2_Unpack h32v2_unpack_avx2[H32V2_WIDTHS];
extern const H32v2_Pack h32v2_pack_avx2[H32V2_WIDTHS];

}  // namespace kzp
