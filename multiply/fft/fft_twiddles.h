// The FFT twiddle table: complex roots of unity (cosine, sine) in the layouts the
// passes read them.
//
// The object records depths and byte sizes; build() writes the roots once into
// memory its owner provides, after which they are read-only and shared.
//
// Built memory: a header of HEADER_BYTES, then nine parts back to back:
//   bit-reversed part (depth E1): 2^(E1-1) roots e^(i*2*pi*rev(j)/2^(E1+1)), the
//       first quadrant in bit-reversed order;
//   quarter parts of radix 1, 3, 5, 7 (depths E1, E3, E5, E7): r zero entries, then
//       levels L = 2..E+1, level L the first quarter of the (r*2^L)-th roots;
//   quartet parts of radix 1, 3, 5, 7 (depths D1..D7): level L (6..D+1) at bytes
//       r*2^(L+2) of the part, groups of four positions j..j+3 holding for the
//       multipliers 1, 9, 5, 13 four cosines then four sines of mu*(j+t)*2*pi/(r*2^L).
#pragma once
#include <memory>
#include "multiply/lookup_tables.h"
#include "platform/memory/guarded_block.h"
#include "platform/types.h"

namespace kzp {

// The radix-r quartet part as the passes see it.
struct FFT_QuartetDescriptor {
  const double* part;
  const double* levels[64];  // level L at index L; null where not built
  double scale[64];          // index L: 1/(r*2^(L-1)), for L = 1..D+1
  u32_t r;
  u32_t depth;
};

struct FFT_TableHeader {
  const double* bit_reversed;
  const double* quarter[4];  // radix 1, 3, 5, 7
  FFT_QuartetDescriptor quartet[4];
  // The quarter depths the parts were built for (E[0] also the bit-reversed one).
  u32_t quarter_depth[4];
};

// Whether a built table holds every level the transform of m*2^k points reads
// (m = 1, 3, 5; k >= 6): the quartet levels and the quarter depths. A null table
// serves nothing.
bool fft_header_covers(const FFT_TableHeader* h, int m, int k);

// Index of radix 1, 3, 5, 7 in the header's arrays; -1 for any other radix.
constexpr int fft_radix_index(int r) { return r == 1 ? 0 : r == 3 ? 1 : r == 5 ? 2 : r == 7 ? 3 : -1; }

// Entry j of level L of a quarter part of radix r, as (cos, sin).
inline const double* fft_quarter_level(const double* part, int r, int L) { return part + 2 * (u64_t(r) << (L - 2)); }

// The table of the lookup-table set's FFT slot. configured: bits last configured
// for (0: not configured); header_bytes: HEADER_BYTES; data_bytes: the nine parts.
class FFT_LookupTable : public LookupTable {
 public:
  static constexpr u64_t HEADER_BYTES = 4224;

  u32_t D[4] = {4, 4, 4, 4};  // quartet depths, radix 1, 3, 5, 7
  u32_t E[4] = {4, 4, 4, 4};  // quarter depths (E[0] also the bit-reversed depth)
  u64_t part_bytes[9] = {};

  FFT_LookupTable() { header_bytes = HEADER_BYTES; }
  explicit FFT_LookupTable(u64_t n_bits) : FFT_LookupTable() { configure(n_bits); }

  // Resets the depths and widens them by the size-table rows up to the first
  // that holds n bits; code -4 when none does.
  void configure(u64_t n_bits) override;
  // Writes the header (an FFT_TableHeader) and the nine parts; a null header
  // does nothing.
  void build(void* header, void* memory) const override;
  std::unique_ptr<LookupTable> clone() const override { return std::make_unique<FFT_LookupTable>(*this); }

  void update_sizes();
  // Widens the depths for one shape (marking the table configured) and resizes.
  void widen(int m, int k);
  // Widens the depths for one shape without resizing.
  void widen_shape(int m, int k);
  // Widens by the exact-table rows up to the first that holds n bits; code -4
  // past the last row. Nothing is reset.
  void widen_exact(u64_t n_bits);
  // Whether the depths serve the transform of m*2^k points.
  bool covers(int m, int k) const;
};

// Stand-alone parts in guarded heap blocks (32-byte aligned).
OwnedBuffer FFT_BitReversedPart(u32_t E);
OwnedBuffer FFT_QuarterPart(u32_t r, u32_t E);

}  // namespace kzp
