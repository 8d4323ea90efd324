// The lookup table of the 64-bit NTT: one entry per (prime count f, row radix m),
// and, for the pairs a run can use, the per-prime blocks of constants and twiddle
// tables and the per-group root-power blocks that every kernel reads.
//
// The memory formats are fixed byte layouts (the kernels address them directly)
// and identical in both programs: pointers are kept in 64-bit slots, and vectors
// are four 64-bit lanes also where the portable kernels read them one lane at a
// time.
#pragma once
#include <cstddef>
#include "multiply/ntt64/n64_prime_sets.h"
#include "multiply/ntt_tuning.h"
#include "multiply/ptr64.h"
#include "platform/types.h"

namespace kzp {

// A root power and its companion floor(w*2^64/p).
struct N64_TwiddlePair {
  u64_t w, c;
};
// Four root powers, then their four companions; lane i pairs with lane i.
struct N64_TwiddleGroup {
  u64_t w[4], c[4];
};
// A twiddle in vector form: value, value with the 32-bit halves of each lane
// exchanged, companion, companion exchanged.
struct N64_ShoupTwiddle {
  u64_t w[4], w_sw[4], c[4], c_sw[4];
};

// The seven constant vectors at the head of every prime block (all lanes one prime)
// and every root-power block (lane i its group's prime i).
struct N64_PrimeHeader {
  u64_t p[4];
  u64_t neg_p_hi[4];  // -(p >> 32); the arithmetic uses its low 32 bits
  u64_t recip_lo[4];  // floor(2^128/p) mod 2^64
  u64_t recip_lo_sw[4];
  u64_t recip_hi[4];  // floor(2^64/p): 2 or 3
  u64_t recip_hi_sw[4];
  u64_t two_p[4];
};

struct N64_PrimeBlock;
// Row kernels: forward (block, work row, transform row), square (block, work row,
// transform row) and multiply (block, work row, transform row a, transform row b).
using N64_RowForward = void (*)(const N64_PrimeBlock*, u64_t*, u64_t*);
using N64_RowSquare = void (*)(const N64_PrimeBlock*, u64_t*, const u64_t*);
using N64_RowMultiply = void (*)(const N64_PrimeBlock*, u64_t*, const u64_t*, const u64_t*);

struct N64_PrimeBlock {
  N64_PrimeHeader header;
  u64_t p;
  s32_t m;
  s32_t kmax;
  u64_t longest;          // m << kmax
  s32_t top_point_level;  // n = A + dmin
  s32_t top_level;        // dmax
  u64_t bit_mask;         // 2^63 - 1
  u8_t unused0[24];
  u64_t pow64[4];               // 2^64 mod p
  u64_t pow64_companion[4];     // its companion (equal to recip_lo)
  N64_TwiddleGroup radix4;      // [1, w4, 1, w4]
  N64_TwiddleGroup radix8;      // [1, w8, w8^2, w8^3]
  N64_TwiddleGroup inv_radix4;  // the same with the inverse roots
  N64_TwiddleGroup inv_radix8;
  // Slot i-1: broadcast omega(m)^i and its broadcast companion (m = 1: one slot of 1).
  N64_TwiddleGroup radix_m[6];
  // Slot j-1: [omega(4m)^(j*t), t = 0..3] forward, and with the inverse root.
  N64_TwiddleGroup fwd_row_twiddles[6];
  N64_TwiddleGroup inv_row_twiddles[6];
  N64_TwiddlePair scale[64];                    // slot j: 1/(m*2^j)
  Ptr64<const N64_TwiddleGroup> fwd_point[64];  // point tables by level K
  Ptr64<const N64_TwiddleGroup> inv_point[64];
  Ptr64<const N64_TwiddlePair> fwd_level[64];  // level tables by level L
  Ptr64<const N64_TwiddlePair> inv_level[64];
  // Level L, o = omega(m*2^L): [o^8, o, o^2, o^3], [o^4, o^5, o^6, o^7].
  N64_TwiddleGroup fwd_seed[64][2];
  N64_TwiddleGroup inv_seed[64][2];
  N64_TwiddlePair level_roots[64];      // omega(m*2^L)
  N64_TwiddlePair inv_level_roots[64];  // omega(m*2^L)^-1
  N64_TwiddlePair pow2_roots[64];       // omega(2^L)
  N64_TwiddlePair inv_pow2_roots[64];   // omega(2^L)^-1
  s32_t row_shift;
  u32_t unused1;
  u64_t row_points;   // R
  u64_t row_vectors;  // C = R/4
  u64_t row_stride;   // C + 1
  Ptr64<void> row_forward;
  Ptr64<void> row_square;
  Ptr64<void> row_multiply;
  u64_t reserved;

  N64_RowForward forward_kernel() const { return (N64_RowForward)row_forward.get(); }
  N64_RowSquare square_kernel() const { return (N64_RowSquare)row_square.get(); }
  N64_RowMultiply multiply_kernel() const { return (N64_RowMultiply)row_multiply.get(); }
};

struct N64_RootPowerBlock {
  N64_PrimeHeader header;
  // t0 = omega(m*2^L), t1 its inverse, t2 = omega(2^L), t3 its inverse.
  N64_ShoupTwiddle tables[4][64];
};

constexpr upL_t N64_PRIME_BLOCK_BYTES = 25376;
constexpr upL_t N64_ROOT_POWER_BLOCK_BYTES = 32992;
constexpr upL_t N64_ENTRY_BYTES = 360;
constexpr upL_t N64_ENTRY_STORAGE_BYTES = 10112;

// The six block operations of an entry; defined with the block passes.
struct N64_BlockPasses;

struct N64_TableEntry {
  Ptr64<const N64_BlockPasses> passes;
  u32_t f;
  s32_t groups;     // ceil(f/4)
  u32_t row_shift;  // A = n64_row_shift(m)
  u32_t unused0;
  alignas(8) u64_t row_points;         // R = m << A
  alignas(8) u64_t row_vectors;        // C = R/4
  alignas(8) u64_t row_stride;         // C + 1
  alignas(8) u64_t all_primes_stride;  // f*(C+1)
  alignas(8) u64_t row_vectors2;
  alignas(8) u64_t all_primes_vectors;  // f*C
  u32_t f2;
  u32_t dmin;
  s32_t dmax;  // 0: the entry is not built
  u32_t unused1;
  alignas(8) u64_t all_primes_row_bytes;  // f*C*32
  Ptr64<const N64_PrimeSet> set;
  u32_t m;
  u32_t kmax;
  alignas(8) u64_t longest;  // m << kmax
  Ptr64<N64_PrimeBlock> prime_blocks;
  Ptr64<N64_RootPowerBlock> root_power_blocks;
  u32_t levels;  // dmax - ceil(log2 f), 0 when not built
  u32_t unused2;
  // CRT constants, read through a pointer to the scale.
  alignas(8) double scale;
  Ptr64<const u64_t> product;
  Ptr64<const u64_t> basis;
  alignas(8) u64_t product_digits[18];  // balanced 32-bit digits of P
  alignas(8) u64_t bits_per_row;        // 32*(f-1)*R
  u32_t log2_m;                         // ceil(log2 m)
  u32_t unused3;
  alignas(8) u64_t block_span;       // (C+1)*(2^dmax + 1)
  alignas(8) u64_t all_primes_rows;  // f << dmax
  alignas(8) u64_t all_primes_stride2;
  alignas(8) u64_t all_primes_stride_bytes;  // f*(C+1)*32

  // Fills the fields from the set and the depth pair {dmin, dmax}.
  void init(const N64_PrimeSet* prime_set, s32_t depth_min, s32_t depth_max);
  // Builds the blocks and twiddle regions at cursor (32-byte aligned); returns the
  // cursor after them. An entry with dmax = 0 builds nothing.
  char* build(char* cursor);
  // Storage bytes that build takes for depth d (dmin = d - 1, dmax = d).
  static u64_t storage_bytes(u32_t f, u32_t m, u32_t d);

  // Fills the constants and per-level tables of prime i's block.
  static void init_prime(N64_PrimeBlock* block, const N64_PrimeSet* prime_set, u32_t i);

  N64_PrimeBlock* prime_block(u32_t i) const { return prime_blocks.get() + i; }
  // False for the records of a row the set was not built for.
  bool built() const { return prime_blocks.get() != nullptr; }
};

// The row shift A of a row radix m. vesk's rows are 32, 48, 40 or 56 vectors of
// four lanes; corvo keeps the vector format but works through one lane at a
// time, so its rows are 32, 48, 40 or 56 points (8, 12, 10 or 14 vectors):
//
//   vesk:  m = 1, 3, 5, 7  ->  A = 7, 6, 5, 5   (R = 128, 192, 160, 224 points)
//   corvo: m = 1, 3, 5, 7  ->  A = 5, 4, 3, 3   (R =  32,  48,  40,  56 points)
constexpr u32_t n64_row_shift(u32_t m) {
#if defined(TARNEX_X86)
  return m == 1 ? 5 : m == 3 ? 4 : 3;
#else
  return m == 1 ? 7 : m == 3 ? 6 : 5;
#endif
}

// Per-block builders of the twiddle region (level and point tables).
void n64_build_twiddle_region(N64_PrimeBlock* block, char* region, s32_t top_point_level, s32_t dmax);
void n64_build_level_tables(N64_PrimeBlock* block, N64_TwiddlePair* fwd, N64_TwiddlePair* inv, u32_t level);
void n64_build_point_tables(N64_PrimeBlock* block, N64_TwiddleGroup* fwd, N64_TwiddleGroup* inv, u32_t level);
// Root-power block of a group from a null-terminated list of its prime blocks.
void n64_build_root_power_block(N64_RootPowerBlock* block, const N64_PrimeBlock* const* list);

// The primary and secondary tuning vectors; filled at start-up by the parameter
// search that owns them. configure reads them for every limit but all ones.
extern NTT_TuningList n64_tuning_vectors[2];
// The block-pass object installed at the head of every entry (defined with the
// block passes).
extern const N64_BlockPasses* n64_block_passes;

class N64_LookupTable {
 public:
  u64_t limit = 0;
  u64_t storage_bytes = N64_ENTRY_STORAGE_BYTES;
  u64_t table_bytes = 0;
  struct Row {
    s32_t depth;
    u8_t enabled;
  } rows[10][4] = {};

  void configure(u64_t bits);
  u64_t get_memory() const;
  // Builds at address (32-byte aligned) and returns the address after the table.
  char* build_at(char* address);
  void build(char* entry_storage, char* cursor) const;
  void enable_rows(const NTT_TuningList& vector);
  u64_t get_size() const;

  // Entry (f, m) of a built entry storage.
  static N64_TableEntry* entry(void* entry_storage, u32_t f, u32_t m) {
    return (N64_TableEntry*)entry_storage + (f - 3) * 4 + m / 2;
  }
  // The depth of the rows: the smallest d >= 7 for which (C+1)*32*2^d > 256 KiB.
  static s32_t default_depth(u32_t m);
};

}  // namespace kzp
