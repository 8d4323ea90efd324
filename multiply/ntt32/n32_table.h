// The lookup table of the 32-bit NTT: one entry per (prime count f, radix m) and,
// for the pairs a product can use, the built per-prime blocks of constants, the
// per-group blocks of root tables and the per-prime level areas of twiddle
// tables that every kernel reads.
//
// The memory formats are fixed byte layouts and the same in both programs:
// pointers stand in 64-bit slots, vectors are eight 32-bit lanes (32 bytes,
// 32-byte aligned) also where the portable kernels read them a lane at a time.
//
// Memory of a built entry, from its cursor:
//   | prime blocks: f x 12448 | group blocks: ceil(f/8) x 16608 | level areas: f x level_bytes |
// Level area of one prime (d = depth_max, a = row_shift + depth_min, base =
// max(16*2^d, 32)):
//   0                                 forward scalar rows, 2^d pairs (row r at pairs 2^(r-1) .. 2^r - 1)
//   8*2^d                             inverse scalar rows
//   base + m*64*2^(i-4)               forward vector table of level i = 4 .. a
//   base + m*64*2^(a-3) + m*64*2^(i-4) inverse vector table of level i
#pragma once
#include <cstddef>
#include <cstdint>
#include "multiply/ntt32/n32_prime_sets.h"
#include "multiply/ntt_tuning.h"
#include "multiply/ptr64.h"
#include "platform/types.h"

namespace kzp {

// Eight lanes of one vector.
struct alignas(32) N32_Vec {
  u32_t l[8];
};
// Eight factors, then their eight companions: lane i pairs with lane i.
struct N32_VecPair {
  N32_Vec w, c;
};
// One factor and its companion floor(w*2^32/p).
struct N32_Pair {
  u32_t w, c;
};
// One level of the power tables: (r^16, r, .., r^7), companions, (r^8, .., r^15),
// companions.
struct N32_PowerLevel {
  N32_Vec w0, c0, w1, c1;
};
// One level of a root table: the roots of the group's lanes, the same with the
// lanes of each pair exchanged, their companions, the companions exchanged.
struct N32_RootLevel {
  N32_Vec w, w_sw, c, c_sw;
};

// The seven vectors at the head of every prime block (all lanes one prime) and
// every group block (lane i the group's prime i).
struct N32_ModulusHeader {
  N32_Vec p;
  N32_Vec neg_p;          // 2^32 - p
  N32_Vec recip_lo;       // low word of floor((2^64 - 1)/p)
  N32_Vec recip_lo_swap;  // the same, lanes of each pair exchanged
  N32_Vec recip_hi;       // high word: 2 or 3
  N32_Vec recip_hi_swap;
  N32_Vec two_p;
};

struct N32_PrimeBlock;
// Row kernels: forward (block, source row, destination row), square (block,
// destination row, source row), multiply (block, destination row, row a, row b).
using N32_RowForward = void (*)(const N32_PrimeBlock*, u32_t*, u32_t*);
using N32_RowSquare = void (*)(const N32_PrimeBlock*, u32_t*, const u32_t*);
using N32_RowMultiply = void (*)(const N32_PrimeBlock*, u32_t*, const u32_t*, const u32_t*);

struct N32_PrimeBlock {
  N32_ModulusHeader header;
  u32_t prime;
  u32_t radix;
  u32_t max_depth;              // kmax
  alignas(8) u64_t max_points;  // m*2^kmax
  u32_t vec_levels;             // a = row_shift + depth_min
  u32_t scalar_levels;          // d = depth_max
  u32_t bit_mask;               // 2^31 - 1
  N32_Vec pow32;                // 2^32 mod p
  N32_Vec pow32_comp;           // its companion
  N32_VecPair lane_tw_fwd[3];   // levels 2, 3 and 4 of the in-vector twiddles
  N32_VecPair lane_tw_inv[3];
  N32_VecPair radix_roots[6];   // entry i: u^(i+1), u of order m
  N32_VecPair cross_tw_fwd[6];  // entry i, lane l: v^(l*(i+1)), v of order 8m
  N32_VecPair cross_tw_inv[6];
  N32_Pair norm[32];  // 1/(m*2^j)
  Ptr64<const N32_VecPair> vec_tw_fwd[32];
  Ptr64<const N32_VecPair> vec_tw_inv[32];
  Ptr64<const N32_Pair> scalar_rows_fwd[32];
  Ptr64<const N32_Pair> scalar_rows_inv[32];
  N32_PowerLevel pow16_fwd[32];
  N32_PowerLevel pow16_inv[32];
  N32_Pair chain_a[32];  // the level roots rho_j, of order m*2^j
  N32_Pair chain_b[32];  // their inverses
  N32_Pair chain_c[32];  // rho_j^m, of order 2^j
  N32_Pair chain_d[32];  // their inverses
  u32_t row_shift;
  alignas(8) u64_t row_points;
  alignas(8) u64_t row_vectors;
  alignas(8) u64_t row_pitch;
  Ptr64<void> row_forward;
  Ptr64<void> row_square;
  Ptr64<void> row_multiply;

  N32_RowForward forward_kernel() const { return (N32_RowForward)row_forward.get(); }
  N32_RowSquare square_kernel() const { return (N32_RowSquare)row_square.get(); }
  N32_RowMultiply multiply_kernel() const { return (N32_RowMultiply)row_multiply.get(); }
  u32_t p() const { return header.p.l[0]; }
};

struct N32_GroupBlock {
  N32_ModulusHeader header;
  // t0: the level roots, t1 their inverses, t2 their m-th powers, t3 those inverses.
  N32_RootLevel tables[4][32];
};

constexpr upL_t N32_PRIME_BLOCK_BYTES = 12448;
constexpr upL_t N32_GROUP_BLOCK_BYTES = 16608;

// The CRT constants of an entry, handed to the CRT output kernels by pointer.
struct alignas(32) N32_CrtConstants {
  double crt_scale[4];  // 2^(32f)/P in four lanes
  Ptr64<const u32_t> product;
  Ptr64<const u32_t> crt_basis;
};

struct N32_TableEntry {
  u32_t prime_count;                 // f
  u32_t group_count;                 // ceil(f/8)
  u32_t row_shift;                   // s = n32_row_shift(m)
  alignas(8) u64_t row_points;       // R = m*2^s
  alignas(8) u64_t row_vectors;      // V = R/8
  alignas(8) u64_t row_pitch;        // V + 1
  alignas(8) u64_t all_row_pitch;    // f*(V + 1)
  alignas(8) u64_t row_vectors2;     // V
  alignas(8) u64_t all_row_vectors;  // f*V
  u32_t prime_count2;                // f
  u32_t depth_min;                   // the block depth
  u32_t depth_max;                   // the twiddle depth; 0: not built
  alignas(8) u64_t all_row_bytes;    // f*V*32
  Ptr64<const N32_PrimeSet> prime_set;
  u32_t radix;                         // m
  u32_t max_depth;                     // kmax
  alignas(8) u64_t max_points;         // m*2^kmax
  Ptr64<N32_PrimeBlock> prime_blocks;  // null until built
  Ptr64<N32_GroupBlock> group_blocks;  // null until built
  s32_t table_levels;                  // depth_max - ceil(log2 f), 0 when not built
  N32_CrtConstants crt;
  alignas(8) u64_t row_bits;             // 16*(f - 1)*R
  s32_t radix_log;                       // ceil(log2 m)
  alignas(8) u64_t row_scratch_vectors;  // (V + 1)*(2^depth_max + 1)
  alignas(8) u64_t twiddle_units;        // f*2^depth_max
  alignas(8) u64_t stage_vectors;        // f*(V + 1)
  alignas(8) u64_t stage_bytes;          // f*(V + 1)*32

  // Fills the fields from the set and the depth pair; builds nothing. A twiddle
  // depth that leaves fewer than 3 table levels raises "Buffer is too small.".
  void init(const N32_PrimeSet* set, u32_t depth_min, u32_t depth_max);
  // Lays out and fills the entry's memory at cursor (32-byte aligned); returns the
  // cursor behind it. An entry with depth_max 0 builds nothing.
  char* build(char* cursor);
  // Bytes that build takes for a prime set at depth d (pair {d - 2, d}).
  static u64_t storage_bytes(u32_t f, u32_t m, u32_t d);
  // Bytes of one prime's level area.
  static u64_t level_bytes(u32_t m, u32_t row_shift, u32_t depth_min, u32_t depth_max);

  // The steps of build.
  static void init_prime(N32_PrimeBlock* block, const N32_PrimeSet* set, u32_t i);
  static void init_chains(N32_PrimeBlock* block, u32_t root);
  static void init_radix_roots(N32_PrimeBlock* block);
  static void init_lane_twiddles(N32_PrimeBlock* block);
  static void init_power_tables(N32_PrimeBlock* block);
  // list: up to 8 prime blocks, null-terminated.
  static void init_group(N32_GroupBlock* group, const N32_PrimeBlock* const* list);
  static void init_levels(N32_PrimeBlock* block, char* area, u32_t a, u32_t d);

  // Operand words that one row of points carries: R*16*(f - 1)/32.
  u64_t words_per_point_row() const;
  // The same as a 32-bit count.
  u32_t input_words() const { return (u32_t)words_per_point_row(); }
  // The residues of one row of points held in word planes (plane i: bits 32i ..
  // 32i + 31 of every point, plane after plane) into a padded row of all primes
  // (prime j at vector j*(V + 1)), every residue in [0, p). One member per prime
  // count; each serves only its own f.
  void reduce_points_f3(u32_t* destination, const u32_t* planes) const;
  void reduce_points_f4(u32_t* destination, const u32_t* planes) const;
  void reduce_points_f5(u32_t* destination, const u32_t* planes) const;
  void reduce_points_f6(u32_t* destination, const u32_t* planes) const;
  void reduce_points_f7(u32_t* destination, const u32_t* planes) const;
  void reduce_points_f8(u32_t* destination, const u32_t* planes) const;
  void reduce_points_f9(u32_t* destination, const u32_t* planes) const;
  // The names the portable twin's reduction also goes by.
  void reduce_input_f3(u32_t* out, const u32_t* in) const { reduce_points_f3(out, in); }
  void reduce_input_f4(u32_t* out, const u32_t* in) const { reduce_points_f4(out, in); }
  void reduce_input_f5(u32_t* out, const u32_t* in) const { reduce_points_f5(out, in); }
  void reduce_input_f6(u32_t* out, const u32_t* in) const { reduce_points_f6(out, in); }
  void reduce_input_f7(u32_t* out, const u32_t* in) const { reduce_points_f7(out, in); }
  void reduce_input_f8(u32_t* out, const u32_t* in) const { reduce_points_f8(out, in); }
  void reduce_input_f9(u32_t* out, const u32_t* in) const { reduce_points_f9(out, in); }

  N32_PrimeBlock* prime_block(u32_t i) const { return prime_blocks.get() + i; }
  const N32_GroupBlock* groups() const { return group_blocks.get(); }
  bool built() const { return prime_blocks.get() != nullptr; }
};

// The row shift s of a radix m (0 for any other value). vesk's rows are 32, 48,
// 40 or 56 vectors of eight lanes; corvo keeps the vector format but works
// through one lane at a time, so its rows are as many points (4 to 7 vectors):
//
//   vesk:  m = 1, 3, 5, 7  ->  s = 8, 7, 6, 6   (R = 256, 384, 320, 448 points)
//   corvo: m = 1, 3, 5, 7  ->  s = 5, 4, 3, 3   (R =  32,  48,  40,  56 points)
constexpr u32_t n32_row_shift(u32_t m) {
#if defined(TARNEX_X86)
  return m == 1 ? 5 : m == 3 ? 4 : m == 5 || m == 7 ? 3 : 0;
#else
  return m == 1 ? 8 : m == 3 ? 7 : m == 5 || m == 7 ? 6 : 0;
#endif
}

// Whether the entry (m, k) serves half-length products: its transform of
// length k - 1 keeps at least 4 row levels.
constexpr bool n32_has_crt_half(u32_t m, u32_t k) { return k >= n32_row_shift(m) + 5; }

// Builders of one prime's twiddle tables of one level, both directions (the
// storage is the block's level area; the block's pointer arrays are set).
void N32_build_twiddle_rows(N32_PrimeBlock* block, N32_Pair* fwd, N32_Pair* inv, u32_t r);
void N32_build_twiddle_vectors(N32_PrimeBlock* block, N32_VecPair* fwd, N32_VecPair* inv, u32_t i);

// The two lists, constant from start-up on.
extern const NTT_TuningList N32_tuning_primary;
extern const NTT_TuningList N32_tuning_secondary;

// The capacity in bits of (f, m, k).
inline u64_t n32_capacity(u32_t f, u32_t m, u32_t k) { return ((u64_t)(f - 1) * 32 * m) << ((k - 1) & 63); }

class N32_LookupTable {
 public:
  static constexpr u32_t ENTRIES = 28;

  u64_t limit = 0;          // products of up to limit bits; all ones: every (f, m)
  u64_t storage_bytes = 0;  // the array of 28 entries (a multiple of 64 bytes)
  u64_t table_bytes = 0;    // the built tables, from get_size
  struct Row {
    s32_t depth;
    bool enabled;
  } rows[10][4] = {};

  N32_LookupTable();
  // Clears the rows, enables the ones products of up to limit bits need and
  // returns the table bytes.
  u64_t configure(u64_t limit);
  // storage_bytes + table_bytes; 0 for limit 0.
  u64_t get_memory() const { return limit != 0 ? storage_bytes + table_bytes : 0; }
  // Builds at buffer (32-byte aligned) unless limit is 0; returns the end.
  char* build_at(char* buffer) const;
  // Initialises the 28 entries in storage and builds the enabled ones from cursor.
  void build(char* storage, char* cursor) const;
  void enable_rows(const NTT_TuningList& list);
  u64_t get_size();

  // The depth of the rows of radix m: the smallest d >= 7 for which 2^d padded
  // residue rows of one prime exceed 256 KiB (8 for every radix); corvo keeps 8
  // for its shorter rows.
  static s32_t default_depth(u32_t m);
  // Entry (f, m) of an entry storage.
  static N32_TableEntry* entry(void* storage, u32_t f, u32_t m) {
    return (N32_TableEntry*)storage + (f - 3) * 4 + m / 2;
  }
};

// The process-wide entry storage: the 28 entries initialised for products up to
// the N32 limit from both tuning lists, never built. Transforms over it serve
// for their sizes only.
void* N32_global_table_storage();

}  // namespace kzp
