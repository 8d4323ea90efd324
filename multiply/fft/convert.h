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

// The kernel of width b (9 to 21); any other width is an assertion report.
void h32v2_unpack(int b, u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_pack(int b, const u32_t* points, u64_t N, u32_t* words, u64_t L);

// Checks the preconditions of width b for N slots and L words; an assertion
// report ("Invalid Function Parameters:   ") when one fails.
void h32v2_check(int b, u64_t N, u64_t L);

// Plain scalar forms of every width, straight from the bit-stream definition.
// The 32-bit program converts through them; the vector kernels are measured
// against them.
void h32v2_unpack_portable(int b, u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_pack_portable(int b, const u32_t* points, u64_t N, u32_t* words, u64_t L);

#if defined(TARNEX_X64)
// The AVX2 kernels, one per width and direction.
void h32v2_unpack_9(u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_unpack_10(u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_unpack_11(u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_unpack_12(u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_unpack_13(u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_unpack_14(u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_unpack_15(u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_unpack_16(u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_unpack_17(u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_unpack_18(u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_unpack_19(u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_unpack_20(u32_t* points, u64_t N, const u32_t* words, u64_t L);
void h32v2_unpack_21(u32_t* points, u64_t N, const u32_t* words, u64_t L);

void h32v2_pack_9(const u32_t* points, u64_t N, u32_t* words, u64_t L);
void h32v2_pack_10(const u32_t* points, u64_t N, u32_t* words, u64_t L);
void h32v2_pack_11(const u32_t* points, u64_t N, u32_t* words, u64_t L);
void h32v2_pack_12(const u32_t* points, u64_t N, u32_t* words, u64_t L);
void h32v2_pack_13(const u32_t* points, u64_t N, u32_t* words, u64_t L);
void h32v2_pack_14(const u32_t* points, u64_t N, u32_t* words, u64_t L);
void h32v2_pack_15(const u32_t* points, u64_t N, u32_t* words, u64_t L);
void h32v2_pack_16(const u32_t* points, u64_t N, u32_t* words, u64_t L);
void h32v2_pack_17(const u32_t* points, u64_t N, u32_t* words, u64_t L);
void h32v2_pack_18(const u32_t* points, u64_t N, u32_t* words, u64_t L);
void h32v2_pack_19(const u32_t* points, u64_t N, u32_t* words, u64_t L);
void h32v2_pack_20(const u32_t* points, u64_t N, u32_t* words, u64_t L);
void h32v2_pack_21(const u32_t* points, u64_t N, u32_t* words, u64_t L);
#endif

}  // namespace kzp
