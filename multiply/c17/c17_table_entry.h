// The per-prime-row tables of the 48-bit NTT: one table entry per (prime count
// f, radix m), its row geometry and depth pair, and the blocks its build lays
// out (per-prime blocks, prime-group blocks, level-table areas).
//
// Rows. A transform of m*2^k points of one prime is 2^(k-s) rows of R = m*2^s
// points (s the row shift of m); a row kernel transforms one row in place. A
// row is c = R/4 row vectors of four consecutive points (an unpacked row adds
// one pad vector); packed, its R residues of 48 bits take d = 3c/4 vectors.
//
// Depths. An entry is built for the pair {A, B}: the row-level tables reach
// s + A levels (the levels inside a row and A more in a table), the
// power-of-two tables B levels; n = B - ceil(log2 f) is the tile depth. The
// lookup table passes {D - 1, D} for a table depth D, and {~0, 0} for an entry
// that gets no tables.
//
// Table data of a built entry, from the address handed to build:
//   | f per-prime blocks | ceil(f/4) group blocks | f level-table areas |
// Level-table area of one prime (levels L of the roots r_L of order m*2^L,
// z_L = r_L^m of order 2^L):
//   | fwd pow2: 2^B pairs | inv pow2: 2^B pairs | fwd row levels | inv row levels |
//   pow2 pair 0 = 1; level L holds z_L^j, j < 2^(L-1), at pairs 2^(L-1) onward
//   row levels (each 64*m*2^(s+A-2) bytes, when s + A >= 3): level L at byte
//   64*m*2^(L-3), m*2^(L-3) entries, entry e = r_L^(4e .. 4e+3) and companions
#pragma once
#include "multiply/c17/c17_prime_sets.h"
#include "multiply/c17/c17_tables.h"
#include "platform/memory/guarded_block.h"
#include "platform/types.h"

namespace kzp {

// A fixed factor and its companion floor(w*2^52/p).
struct C17_ScalarPair {
  u64_t w, c;
};

struct C17_PrimeBlock;
// The row kernels: one row of R lanes of one prime, in place.
using C17_RowForward = void (*)(const C17_PrimeBlock* block, u64_t* row);
using C17_RowSquare = void (*)(const C17_PrimeBlock* block, u64_t* row);
using C17_RowMultiply = void (*)(const C17_PrimeBlock* block, u64_t* row, const u64_t* other);

// The row shift of a radix: 7, 6, 5, 5 for m = 1, 3, 5, 7; 0 for any other.
constexpr u32_t C17_row_shift(u32_t m) { return m == 1 ? 7 : m == 3 ? 6 : (m == 5 || m == 7) ? 5 : 0; }

struct C17_RowGeometry {
  u32_t shift;
  u64_t points;   // R = m*2^s
  u64_t vectors;  // c = R/4

  explicit C17_RowGeometry(u32_t m)
      : shift(C17_row_shift(m)), points((u64_t)m << C17_row_shift(m)), vectors(((u64_t)m << C17_row_shift(m)) >> 2) {}
};

// The leading fields of a table entry.
struct C17_EntryGeometry {
  u32_t prime_count = 0;
  u32_t group_count = 0;  // prime groups of four
  u32_t shift = 0;
  u64_t points = 0;
  u64_t vectors = 0;

  C17_EntryGeometry() = default;
  C17_EntryGeometry(u32_t f, u32_t m)
      : prime_count(f),
        group_count(((f - 1) >> 2) + 1),
        shift(C17_row_shift(m)),
        points((u64_t)m << C17_row_shift(m)),
        vectors(((u64_t)m << C17_row_shift(m)) >> 2) {}

  // The first R lanes of a row as signed numbers, then a line break.
  void print_row(const u64_t* values) const;
};

// The depth pair: in-table depth A, block depth B.
struct C17_DepthPair {
  u32_t a, b;
};

// One prime's constants and tables. Every stored factor is canonical and
// followed by its exact companion.
struct alignas(32) C17_PrimeBlock {
  C17_PrimeConstants constants;  // all four lanes this prime
  u64_t prime;
  u32_t m, kmax;
  u64_t max_length;            // m << kmax
  u32_t row_depth;             // s + A
  u32_t block_depth;           // B
  u64_t prime_mask;            // 2^(bit length of p) - 1
  C17_VectorPair pow48;        // 2^48 mod p
  C17_VectorPair quarter_fwd;  // (1, i, 1, i), i = z_2
  C17_VectorPair eighth_fwd;   // (1, zeta, zeta^2, zeta^3), zeta = z_3
  C17_VectorPair quarter_inv;
  C17_VectorPair eighth_inv;
  C17_VectorPair radix_powers[6];  // omega^(j+1), omega = r_0 (one entry 1 for m = 1)
  C17_VectorPair radix4_fwd[6];    // lane l: rho^(l(j+1)), rho = r_2
  C17_VectorPair radix4_inv[6];
  C17_ScalarPair inv_scale[C17_LEVELS];  // 1/(m*2^k)
  C17_VectorPair* fwd_level_tables[C17_LEVELS];
  C17_VectorPair* inv_level_tables[C17_LEVELS];
  C17_ScalarPair* fwd_pow2_tables[C17_LEVELS];
  C17_ScalarPair* inv_pow2_tables[C17_LEVELS];
  C17_VectorPair fwd_level_vectors[C17_LEVELS];  // (r_k^4, r_k, r_k^2, r_k^3)
  C17_VectorPair inv_level_vectors[C17_LEVELS];
  C17_ScalarPair root_fwd[C17_LEVELS];  // r_k, order m*2^k
  C17_ScalarPair root_inv[C17_LEVELS];
  C17_ScalarPair root2_fwd[C17_LEVELS];  // z_k, order 2^k
  C17_ScalarPair root2_inv[C17_LEVELS];
  u32_t shift;
  u64_t points;
  u64_t vectors;
  u64_t padded_vectors;
  C17_RowForward row_fwd;
  C17_RowSquare row_sqr;
  C17_RowMultiply row_mul;
};

// The root tables of four primes, lane j of group g for prime 4g + j (a last
// group of fewer primes repeats prime 4g in its empty lanes).
struct alignas(32) C17_GroupBlock {
  C17_PrimeConstants constants;
  C17_VectorPair root_fwd[C17_LEVELS];
  C17_VectorPair root_inv[C17_LEVELS];
  C17_VectorPair root2_fwd[C17_LEVELS];
  C17_VectorPair root2_inv[C17_LEVELS];
};
// What the twiddle builders read of a group block: the root-power block of
// its four primes, whose tables t0 .. t3 are root_fwd, root_inv, root2_fwd
// and root2_inv (C17_root_pow_t0 .. C17_root_pow_t3, c17_twiddles.h). One
// record serves both; the entry's group_blocks are its root-power blocks.
using C17_RootPowerBlock = C17_GroupBlock;

struct C17_TableEntry : C17_EntryGeometry {
  u64_t padded_vectors = 0;      // c + 1
  u64_t padded_vectors_all = 0;  // f*(c + 1)
  u64_t packed_vectors = 0;      // d = 3c/4
  u64_t packed_stride = 0;       // f*d
  u32_t prime_count_2 = 0;
  u32_t depth_a = 0;
  u32_t depth_b = 0;
  u64_t packed_stride_bytes = 0;
  const C17_PrimeSet* prime_set = nullptr;
  u32_t m = 0;
  u32_t kmax = 0;
  u64_t max_length = 0;
  C17_PrimeBlock* prime_blocks = nullptr;
  C17_GroupBlock* group_blocks = nullptr;
  u32_t tile_depth = 0;
  // The Chinese-remainder constants as doubles (digits base 2^48).
  double modulus_scale = 0;
  double modulus_top2 = 0;  // digit f-2 of P times 2^-96
  double modulus_top1 = 0;  // digit f-1 of P times 2^-48
  double modulus_digits[9] = {};
  double crt_basis[81] = {};
  u64_t row_bits = 0;  // operand bits of one row
  u32_t log2_m = 0;
  u64_t rows_vectors_b = 0;  // (c + 1) + ((c + 1) << B)
  u64_t prime_rows_b = 0;    // f << B
  u64_t stage_vectors = 0;   // (c + 1)*f
  u64_t stage_bytes = 0;

  // Fills the fields from the prime set and the depth pair; no tables. A
  // block depth below the in-table depth is a broken precondition; a tile
  // depth below 3 throws "Buffer is too small.".
  C17_TableEntry& init(const C17_PrimeSet& set, const C17_DepthPair& depths);
  // Builds the tables at X and answers the end of them; an entry of block
  // depth 0 stays unbuilt. X must be 16-byte aligned; off the 32-byte grid the
  // vectors load slower, and every block built there says so.
  // The size of every entry's data is a multiple of 32, so entries built one
  // after the other keep the alignment of the first.
  char* build(char* X);
  // The tables in a guarded heap block of their own, which the entry then
  // points into.
  OwnedBuffer build_owned();
};

// Bytes of one prime's level-table area for radix m and the depth pair.
u64_t C17_level_tables_size(u32_t m, const C17_DepthPair& depths);
// Bytes of an entry's table data (what build uses).
u64_t C17_table_data_size(const C17_PrimeSet& set, const C17_DepthPair& depths);
// One prime's block followed by its level-table area, built, in a guarded
// heap block aligned to 32 bytes.
OwnedBuffer C17_make_prime_block(const C17_PrimeSet& set, u32_t index, const C17_DepthPair& depths);

// The table depth the lookup table gives every entry it enables: the smallest
// D >= 7 with 32*(R/4 + 1)*2^D above 256 KiB (8 for every radix).
u32_t C17_default_depth(u32_t m);
// Table bytes of (f, m) at table depth D (pair {D - 1, D}).
u64_t C17_depth_table_bytes(u32_t f, u32_t m, u32_t D);

// The 24 entries in entry order (c17_entry_index) of the program's entry
// storage (C17_global_table_storage(), c17_lookup_table.h), initialised once
// and never built: every pair that a tuning vector names up to
// C17_global_limit at the default depth, the others without tables.
// Transforms over them only read their parameters and sizes.
const C17_TableEntry* C17_global_entries();

// The redundancy check of a product over m*2^k points, in memory and over
// swap files alike. A point of a cyclic or weighted product of full-length
// operands reaches m*2^k*(2^w - 1)^2 in magnitude (w the bits of an input
// point), so its top digit, 48*(f - 1) bits up and rounded to the nearest,
// reaches m*2^k; word ORs the points' tops, and only a bit above those of
// m*2^k tells a wrong coefficient (code 1, "Coefficient is too large."). For
// m = 1 that is bit k + 1: the top 2^k itself comes out of an all-ones square.
void C17_check_redundancy(u64_t word, u32_t k, u32_t m);

// The first R lanes of a row (R from the block), then a line break.
void C17_print_block_row(const C17_PrimeBlock* block, const u64_t* values);

}  // namespace kzp
