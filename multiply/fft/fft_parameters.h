// Shapes of the floating-point FFT: m*2^k points (m = 1, 3 or 5) of b bits each,
// and the two constant tables they are chosen from.
//
//   size table:  the tuned shapes that ordinary products use; a product length
//                takes the first row that holds it.
//   exact table: for every length it lists, the shape whose capacity equals it;
//                the products modulo 2^(32n)+1 need a transform of exactly the
//                operand's length.
#pragma once
#include <array>
#include <cstdint>
#include "platform/memory/guarded_block.h"
#include "platform/types.h"

namespace kzp {

// One row of a shape table, 8 bytes in constant data.
struct FFT_TableRow {
  u32_t capacity;  // points * b
  std::int8_t m;
  std::int8_t k;
  std::int8_t b;
  u8_t zero;
};

constexpr int FFT_SIZE_TABLE_ROWS = 102;
constexpr int FFT_EXACT_TABLE_ROWS = 261;
extern const FFT_TableRow FFT_SizeTable[FFT_SIZE_TABLE_ROWS];
extern const std::array<FFT_TableRow, FFT_EXACT_TABLE_ROWS> FFT_ExactTable;

// The largest capacity of the size table: the FFT multiplier's limit in bits.
constexpr u64_t FFT_MAX_BITS = 100663296;

struct FFT_Parameters {
  s32_t m = 1;
  s32_t k = 7;
  s32_t b = 16;
  u64_t points = 128;
  u64_t capacity = 2048;

  FFT_Parameters() = default;
  // Explicit shape; points and capacity follow from m, k and b.
  FFT_Parameters(s32_t m_, s32_t k_, s32_t b_)
      : m(m_), k(k_), b(b_), points(u64_t(m_) << k_), capacity((u64_t(m_) << k_) * u64_t(b_)) {}
  // The shape whose capacity is exactly n bits, from the exact table: code -3
  // when no shape has that length, code -4 above the table's last row.
  explicit FFT_Parameters(u64_t n_bits);

  // The first size-table row that holds n bits; code -4 above the limit.
  static FFT_Parameters for_size(u64_t n_bits);
  // Row i of a table, unchecked.
  static FFT_Parameters from_row(const FFT_TableRow* table, int i);
  // 4*log2(m*2^k) rounded down, for m = 1, 3, 5, 7; 0 for any other m.
  static int length_class(int m, int k);

  // A stand-alone twiddle table for this shape alone, in a guarded heap block.
  OwnedBuffer make_table() const;
};

// Raises a table-lookup failure: code -4 (no shape large enough) or code -3 (no
// shape of exactly that length); printed, then thrown.
[[noreturn]] void fft_raise_code(s32_t code);

}  // namespace kzp
