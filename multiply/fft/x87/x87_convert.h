// Operand words to transform points and back for the x87 FFT.
//
// An operand of n 32-bit words is a bit stream (bit i is bit i mod 32 of word
// i / 32); point j holds stream bits j*b .. j*b + b - 1, so the operand is the
// sum of point j times 2^(j*b). Points are unsigned 32-bit integers, one per
// transform point, in the integer point area beside the transform buffers.
#pragma once
#include "platform/types.h"

namespace kzp {
namespace x87 {

// Writes count points: the b-bit fields of the n words, then zeros. The stream
// must fit: 32n <= count*b.
void f64v0_unpack(const u32_t* words, u32_t* points, upL_t count, upL_t n, u32_t b);
// Writes n words from the points, b bits each, reading ceil(32n/b) points; bits
// of the last point past word n - 1 are dropped. Every point must be below 2^b.
void f64v0_pack(u32_t* words, const u32_t* points, upL_t n, u32_t b);

}  // namespace x87
}  // namespace kzp
