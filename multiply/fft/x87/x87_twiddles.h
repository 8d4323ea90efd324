// The x87 FFT's twiddle table: one shared, read-only table of roots of unity.
//
// The lookup-table object records how deep each radix part must be and builds
// the table into memory that the owner of the lookup-table set provides. The
// built table, an FFT_TwiddleSet:
//
//   | 4 part records (radix 1, 3, 5, 7) | radix-1 part | radix-3 part | radix-5 part |
//   <-------- HEADER_BYTES ------------>
//
// One part of radix r and depth d (N = r*2^d), byte offsets from its base:
//
//   0 .. 16r                      2r doubles of constants, 0 but the butterfly ones
//   16r*2^(L-2) .. 16r*2^(L-1)    level L (2 <= L <= d): r*2^(L-2) pairs (cos, sin)
//                                 of 2*pi*j/(r*2^L), the first quarter circle
//
// so every level lies directly below the next and the part ends at 8N bytes.
// Only the top level is computed; each lower level copies every other entry of
// the level above. The radix-7 part is sized but never counted or built: no
// transform has radix 7.
#pragma once
#include <memory>
#include "multiply/fft/x87/x87_parameters.h"
#include "multiply/lookup_tables.h"
#include "platform/memory/guarded_block.h"
#include "platform/types.h"

namespace kzp {
namespace x87 {

// The record of one part.
struct FFT_TwiddlePart {
  double* base;
  // levels[L]: start of level L for 2 <= L <= depth; null elsewhere.
  double* levels[33];
  u32_t depth;
};

// The built table: the four records at its start, the parts behind them.
struct FFT_TwiddleSet {
  FFT_TwiddlePart parts[4];  // radix 1, 3, 5, 7

  const FFT_TwiddlePart& part(u32_t r) const { return parts[r == 1 ? 0 : r == 3 ? 1 : r == 5 ? 2 : 3]; }
};

class FFT_LookupTable : public LookupTable {
 public:
  // The records, rounded up to whole cache lines: 576 bytes in corvo, more
  // where pointers are 64 bits wide.
  static constexpr u32_t HEADER_BYTES = (sizeof(FFT_TwiddleSet) + 63) / 64 * 64;

  // Depths of the radix-1, 3, 5 and 7 parts; they only ever grow.
  u32_t d1 = 4, d3 = 4, d5 = 4, d7 = 4;
  // Part bytes, 8*r*2^d each; data_bytes = size1 + size3 + size5.
  u64_t size1 = 0, size3 = 0, size5 = 0, size7 = 0;

  FFT_LookupTable() { header_bytes = HEADER_BYTES; }
  explicit FFT_LookupTable(u64_t n_bits) : FFT_LookupTable() { configure(n_bits); }

  // Serves products up to n bits: the depths grow to those of the covering
  // transform of n bits (code -4 above 2^34 bits), the configured size becomes n
  // (also when smaller than before).
  void configure(u64_t n_bits) override;
  // Builds the radix-1, 3 and 5 parts at base and their records in set (an
  // FFT_TwiddleSet); a null set builds nothing.
  void build(void* set, void* base) const override;
  std::unique_ptr<LookupTable> clone() const override { return std::make_unique<FFT_LookupTable>(*this); }

  // Raises d1 to d and, for r = 3, 5 or 7, that radix's depth too, then resizes;
  // an unconfigured table counts as configured for 1 bit.
  void reserve_radix(u32_t r, u32_t d);
  // The same raising, without touching the configured size or the sizes.
  void raise_depth(u32_t r, u32_t d);
  // Serves every exact shape up to the first of at least n bits (the whole-
  // operand products of the hybrid NTT's points); code -4 past the last.
  void widen_exact(u64_t n_bits);
  // The four part sizes and the total from the depths.
  void update_sizes();

  // Builds one part of radix r and depth d (at least 2) at base, without its
  // constants, and fills its record.
  static void build_twiddles(FFT_TwiddlePart& record, double* base, u32_t r, u32_t d);
  // The radix-3 and radix-5 butterfly constants from the finished level 2.
  static void write_constants(FFT_TwiddlePart& record, u32_t r);
};

// Whether a built set is deep enough for the transforms of a size type (a null
// set serves none).
bool FFT_table_serves(const FFT_TwiddleSet* set, u32_t size_type);

// The built set in a block from FFT_Parameters::make_table.
inline const FFT_TwiddleSet* FFT_table_of(const OwnedBuffer& block) {
  return static_cast<const FFT_TwiddleSet*>(block.get());
}

}  // namespace x87
}  // namespace kzp
