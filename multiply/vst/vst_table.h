// The lookup-table entry of the VST transform for one (prime count f, length
// factor m), and the per-prime and per-group blocks that every kernel reads.
//
// The layouts are fixed byte formats shared by builders and kernels, the same in
// both programs (pointers in 64-bit slots). Every 4-lane vector sits on a 32-byte
// boundary when the build cursor does; the code assumes no alignment of them (a
// misaligned table costs speed only).
//
// Memory that VST_TableEntry::build lays out from its cursor:
//
//   [f prime blocks][ceil(f/4) group blocks][f level areas of X + Y bytes]
//
//   level area:  [scalar tables, Y bytes][forward vector region][inverse vector region]
//   D = s + min depth, X = 16*m*2^D bytes when D > 2 (else 0), Y = max(16*2^max depth, 32)
//
// Scalar level table of level L (1 <= L <= max depth): the 2^(L-1) doubles from
// index 2^(L-1) of a table of 2^max depth doubles, entry n = v_L^n (v_L^-n
// inverse), v_L = w_L^m the primitive 2^L-th root of unity; entry 0 of the table
// is 1. Vector level table of level L (3 <= L <= D): m*2^(L-3) vectors from
// vector m*2^(L-3) of its region, lane l of vector n = w_L^(4n+l) (w_L^-(4n+l)),
// w_L of order m*2^L. Read as rows of R = m*2^s doubles, the table of level
// s + j gives the across-row twiddles of level j: row r, point c = w^(rR + c).
#pragma once
#include <cstddef>
#include "multiply/ptr64.h"
#include "multiply/vst/vst_prime_sets.h"
#include "platform/types.h"

namespace kzp {

struct VST_PrimeBlock;
struct VST_Kernels;

// Row kernels: forward (block, row) -> the address after the row, square (block,
// row), multiply (block, row a, row b).
using VST_RowForward = double* (*)(const VST_PrimeBlock*, double*);
using VST_RowSquare = void (*)(const VST_PrimeBlock*, double*);
using VST_RowMultiply = void (*)(const VST_PrimeBlock*, double*, const double*);

// Level pointer table slots.
constexpr u32_t VST_FWD_VECTOR = 0, VST_INV_VECTOR = 48, VST_FWD_SCALAR = 96, VST_INV_SCALAR = 144;

struct VST_PrimeBlock {
  double p[4];
  double h[4];  // -1/p
  double g[4];  // h*2^48
  double p_scalar;
  u32_t m;
  u32_t kmax;
  u64_t longest;       // m*2^kmax
  u32_t vector_depth;  // D = s + min depth
  u32_t max_depth;
  double lane_fwd4[4];  // (1, i, 1, i), i = v_2
  double lane_fwd8[4];  // (1, e, e^2, e^3), e = v_3
  double lane_inv4[4];
  double lane_inv8[4];
  double radix_a[6][4];   // A_n = z^(n+1), z = w_0 of order m
  double radix_b[6][4];   // B_n lane l = u^(l(n+1)), u = w_2 of order 4m
  double radix_bi[6][4];  // B'_n lane l = u^(-l(n+1))
  double scale[48];       // 1/(m*2^j)
  Ptr64<const double> levels[192];
  double fwd_power[48][8];  // level j: (w^8, w, w^2, .., w^7), w = w_j
  double inv_power[48][8];
  double root[4][48];  // w_j, w_j^-1, v_j = w_j^m, v_j^-1
  u32_t row_shift;
  u32_t unused0;
  u64_t row_points;   // R = m*2^s
  u64_t row_vectors;  // R/4
  u64_t row_stride;   // R/4 + 1
  Ptr64<void> row_forward;
  Ptr64<void> row_square;
  Ptr64<void> row_multiply;
  double cofactor_inverse;  // ((M/p) mod p)^-1, balanced: the CRT's factor beside the scale

  VST_RowForward forward_kernel() const { return (VST_RowForward)row_forward.get(); }
  VST_RowSquare square_kernel() const { return (VST_RowSquare)row_square.get(); }
  VST_RowMultiply multiply_kernel() const { return (VST_RowMultiply)row_multiply.get(); }
  // Level tables: vector (forward/inverse, 3 <= L <= D) and scalar (1 <= L <= max depth).
  const double* fwd_vector(u32_t L) const { return levels[VST_FWD_VECTOR + L].get(); }
  const double* inv_vector(u32_t L) const { return levels[VST_INV_VECTOR + L].get(); }
  const double* fwd_scalar(u32_t L) const { return levels[VST_FWD_SCALAR + L].get(); }
  const double* inv_scalar(u32_t L) const { return levels[VST_INV_SCALAR + L].get(); }
};

// One group of four primes; lane q is prime 4g + q, lanes past the last prime
// repeat the group's first prime.
struct VST_RootPowerBlock {
  double p[4];
  double h[4];
  double g[4];
  double root[4][48][4];  // tables t0..t3, level j, lane q
};
using VST_PrimeGroupBlock = VST_RootPowerBlock;

constexpr upL_t VST_PRIME_BLOCK_BYTES = 10496;
constexpr upL_t VST_ROOT_POWER_BLOCK_BYTES = 6240;
constexpr upL_t VST_ENTRY_BYTES = 2464;
constexpr upL_t VST_ENTRY_STORAGE_BYTES = 24 * VST_ENTRY_BYTES;  // 59136

struct VST_BlockPasses;

// One entry: the block-pass object's address, then the entry data.
struct VST_TableEntry {
  Ptr64<const VST_BlockPasses> passes;
  u32_t f;
  u32_t groups;     // ceil(f/4)
  u32_t row_shift;  // s = vst_row_shift(m)
  u32_t unused0;
  u64_t row_points;               // R = m*2^s
  u64_t row_vectors;              // R/4
  u64_t row_stride;               // R/4 + 1 (padded row, vectors)
  u64_t data_row_stride;          // f*(R/4 + 1)
  u64_t packed_row_vectors;       // 3R/16 (32-byte units of one prime's packed row)
  u64_t packed_data_row_vectors;  // f*3R/16
  u32_t f2;
  u32_t min_depth;
  u32_t max_depth;  // 0: not built
  u32_t unused1;
  u64_t packed_row_bytes;  // 6fR
  Ptr64<const VST_PrimeSet> set;
  u32_t m;
  u32_t kmax;
  u64_t longest;  // m*2^kmax
  Ptr64<VST_PrimeBlock> prime_blocks;
  Ptr64<VST_RootPowerBlock> root_blocks;
  u32_t outer_levels;  // max depth - ceil(log2 f): the tile depth T
  u32_t unused2;
  u64_t unused4[2];
  double modulus_scale[4];  // 2^(48f)/M, on a 32-byte boundary of the entry
  double modulus[9];
  double basis[81];  // digit j of E_i at i*f + j
  double modulus_lo[9];
  double modulus_hi[9];
  // Digit j of the cofactor M/p_i at i*f + j: f - 1 digits (|d| < 2^48), the
  // last what remains; digit f - 1 is zero. The CRT sums y_i*(M/p_i) over
  // residues y_i already multiplied by the cofactor's inverse.
  double cofactor[81];
  u64_t unused5[81];
  u64_t row_capacity_bits;  // 24*(f-1)*R
  u32_t log2_m;             // ceil(log2 m)
  u32_t unused3;
  u64_t scratch_rows;           // (R/4 + 1)*(2^max depth + 1) vectors
  u64_t scratch_points;         // f*2^max depth twiddle records
  u64_t data_row_stride2;       // f*(R/4 + 1)
  u64_t data_row_stride_bytes;  // 32*f*(R/4 + 1)
  // The kernel set the entry was built with (its row kernels, and the kernels
  // the drivers run over it); null until built.
  Ptr64<const VST_Kernels> kernels;
  u8_t reserved[56];

  // Fills the entry from the set and the depth pair {min, max} and returns it.
  // A nonzero max below min is the "Invalid Function Parameters:   " report; a
  // max depth that leaves fewer than 3 tile levels for f raises "Buffer is too
  // small." (code 1). The block-pass word is not touched.
  VST_TableEntry* init(const VST_PrimeSet* prime_set, u32_t depth_min, u32_t depth_max);
  // Lays out and fills the entry's blocks and tables from cursor (32-byte
  // aligned) and returns the cursor after them; with max depth 0 it clears the
  // block pointers and returns cursor. The row kernels and the drivers' kernels
  // come from `with` (the program's set when null).
  char* build(char* cursor, const VST_Kernels* with = nullptr);
  // Fills block `index` of the set (constants, scale, root, lane and power
  // tables) and returns it.
  static VST_PrimeBlock* init_prime(VST_PrimeBlock* block, const VST_PrimeSet* prime_set, u32_t index);
  // Bytes that build takes.
  u64_t build_bytes() const;
  static u64_t build_bytes(u32_t f, u32_t m, u32_t depth_min, u32_t depth_max);

  const VST_PrimeBlock* prime_block(u32_t i) const { return prime_blocks.get() + i; }
  // False for the records of a row the set was not built for.
  bool built() const { return prime_blocks.get() != nullptr; }
  const VST_RootPowerBlock* root_block(u32_t g) const { return root_blocks.get() + g; }
  const VST_Kernels& kernel_set() const { return *kernels.get(); }
};

// The row shift s of a length factor m. vesk's rows are 32, 48, 40 or 56
// vectors of four lanes; corvo keeps the vector format but works through one
// lane at a time, so its rows are 32, 48, 40 or 56 points (8, 12, 10 or 14
// vectors), and its transforms may start two levels lower:
//
//   vesk:  m = 1, 3, 5, 7  ->  s = 7, 6, 5, 5   (R = 128, 192, 160, 224 points)
//   corvo: m = 1, 3, 5, 7  ->  s = 5, 4, 3, 3   (R =  32,  48,  40,  56 points)
constexpr u32_t vst_row_shift(u32_t m) {
#if defined(TARNEX_X86)
  return m == 1 ? 5 : m == 3 ? 4 : 3;
#else
  return m == 1 ? 7 : m == 3 ? 6 : 5;
#endif
}
constexpr u32_t vst_ceil_log2(u64_t n) {
  u32_t c = 0;
  while (((u64_t)1 << c) < n) c++;
  return c;
}

// The builders' steps on one prime block.
void VST_PrimeBlock_init_root_tables(VST_PrimeBlock* block, double root);
void VST_PrimeBlock_init_radix_m_vectors(VST_PrimeBlock* block);
void VST_PrimeBlock_init_lane_vectors(VST_PrimeBlock* block);
void VST_PrimeBlock_init_power_rows(VST_PrimeBlock* block);
// Scalar and vector level tables into a level area of X + Y bytes for {D, max
// depth}; sets the level pointers, D and max depth.
void VST_PrimeBlock_init_level_tables(VST_PrimeBlock* block, char* area, u32_t D, u32_t max_depth);
void VST_PrimeBlock_init_scalar_level(VST_PrimeBlock* block, double* fwd, double* inv, u32_t L);
void VST_PrimeBlock_init_vector_level(VST_PrimeBlock* block, double* fwd, double* inv, u32_t L);
// The group block from a null-terminated list of up to four prime blocks.
void VST_RootPowerBlock_init(VST_RootPowerBlock* group, const VST_PrimeBlock* const* list);
// X + Y of a level area.
u64_t vst_level_area_bytes(u32_t m, u32_t D, u32_t max_depth);

// The entry (f, m) of an entry storage of 24 entries.
inline VST_TableEntry* vst_entry(void* storage, u32_t f, u32_t m) {
  return (VST_TableEntry*)storage + (f - 4) * 4 + m / 2;
}

}  // namespace kzp
