// Shapes of the x87 FFT (corvo's floating-point FFT): P = m*2^k points of b bits,
// m = 1, 3 or 5, each point one double.
//
// A shape is named by its size type t, one small integer that grows with P:
//
//   t mod 4 | m | k
//   --------+---+---------------
//      0    | 1 | t/4
//      2    | 3 | t/4 - 1
//      1    | 5 | t/4 - 2
//      3    | 7 | t/4 - 2       (decodes, but no table row or transform has it)
//
// that is P = (4 + t mod 4) * 2^(t/4 - 2). Two constant tables of shapes, both
// sorted by capacity P*b, are generated from the per-radix bit limits:
//   size table  (73 rows):  the smallest transform covering a product length;
//   exact table (385 rows): the transform whose capacity is exactly a length,
//                           for the products modulo 2^N + 1.
#pragma once
#include <array>
#include "platform/memory/guarded_block.h"
#include "platform/types.h"

namespace kzp {
namespace x87 {

// One row of either shape table.
struct FFT_SizeRow {
  u64_t capacity;  // P * b, the product bits the transform holds
  u32_t size_type;
  u32_t bits_per_point;
};

// The widest point of each (radix, k), per radix: entry k (0..31) is one more
// than the covering table's bits per point; 0 marks a k without a transform.
// Entries below 6 are never read.
struct FFT_BitLimitTable {
  u32_t L1[32];
  u32_t L3[32];
  u32_t L5[32];
};
inline constexpr FFT_BitLimitTable FFT_BitLimits = {
    // k:  0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18  19  20  21  22  23  24  25
    //    26  27  28  29  30  31
    {22, 22, 22, 22, 22, 22, 22, 22, 21, 20, 20, 19, 19, 18, 18, 17,
     17, 16, 16, 15, 15, 14, 14, 13, 13, 12, 12, 11, 10, 10, 9,  9},
    {21, 21, 21, 21, 21, 21, 21, 21, 20, 20, 19, 18, 18, 18, 17, 17,
     16, 15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9,  0,  0},
    {21, 21, 21, 21, 21, 21, 21, 20, 20, 19, 18, 18, 17, 17, 16, 16,
     15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9,  0,  0,  0},
};

constexpr int FFT_SIZE_TABLE_ROWS = 73;
constexpr int FFT_EXACT_TABLE_ROWS = 385;
extern const std::array<FFT_SizeRow, FFT_SIZE_TABLE_ROWS> FFT_SizeTable;
extern const std::array<FFT_SizeRow, FFT_EXACT_TABLE_ROWS> FFT_ExactTable;

// The largest capacity of the size table: the FFT multipliers' limit in bits.
constexpr u64_t FFT_MAX_BITS = u64_t(1) << 34;
// The largest capacity of the exact table.
constexpr u64_t FFT_MAX_EXACT_BITS = u64_t(1) << 33;

// The shape of one transform. Built in the caller's storage; owns nothing.
struct FFT_Parameters {
  u32_t m = 1;
  u32_t k = 6;
  u32_t bits_per_point = 21;
  u32_t size_type = 24;
  u32_t points = 64;
  u64_t capacity = 1344;

  FFT_Parameters() = default;
  // Decodes a size type; capacity = P * b. A size type whose k leaves the
  // 32-bit point count gets 0 points (no driver accepts it).
  FFT_Parameters(u32_t size_type, u32_t bits);
  // Size type and bits of row i of a table.
  FFT_Parameters(const FFT_SizeRow* table, int i);
  // The transform whose capacity is exactly n bits; code -3 when no exact-table
  // row has that capacity (also below 448 and above 2^33 bits).
  explicit FFT_Parameters(u64_t n_bits);

  // The smallest covering transform of n bits; code -4 above 2^34 bits.
  static FFT_Parameters for_size(u64_t n_bits);

  // Recomputes m, k, points and capacity from the stored size type and bits.
  void decode();

  // A twiddle table for this transform alone (x87_twiddles.h), built in a
  // 64-byte aligned guarded heap block of its own, the set at its start.
  OwnedBuffer make_table() const;
};

// Bytes of one transform buffer of that size type: 8*P, counted in 64 bits (the
// largest shapes pass 2^32 bytes).
u64_t FFT_transform_bytes(u32_t size_type);
// L_m[k] - 1: the covering bits per point of the size type (m = 1, 3, 5 only).
u32_t FFT_bit_limit(u32_t size_type);
// P * (L_m[k] - 1).
u64_t FFT_max_capacity(u32_t size_type);
// The largest size type among the exact-table rows of at most n bits; 24 below
// the first row.
u32_t FFT_max_exact_size_type(u64_t n_bits);

// The table generators: rebuild a table from the bit limits and print it as
// source text ("Table Size", then one row a line between "{" and "};").
void FFT_build_size_table();
void FFT_build_exact_table(u32_t min_bits);

}  // namespace x87
}  // namespace kzp
