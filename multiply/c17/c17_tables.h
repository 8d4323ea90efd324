// The tables of the 48-bit NTT: per (prime count f, length factor m) an entry
// with the Chinese-remainder constants of its prime set and, once built, one
// table block per group of four primes.
//
// Lanes. Every vector of the transform holds one point for four primes: lane j
// of group g is prime 4g + j; a last group with fewer than four primes repeats
// its first prime in the empty lanes (their results are never read).
//
// Roots. xi_j is a root of unity of order m*2^j (xi_kmax the set's root, each
// level below the square of the one above), z_j = xi_j^m of order 2^j and
// omega = xi_0 of order m. The twiddle tables are in bit-reversed order, so
// that every level of every transform length reads a prefix of them:
//   W[j] = z_(D+1)^brev_D(j)   (j < 2^D, D = C17_TABLE_DEPTH)
//   G[l] = xi_D^brev_D(l)      (l < 2^D; only for m > 1)
// and W_inv, G_inv hold their inverses. A butterfly of block b at depth d of
// a transform tree reads W[b] (b < 2^d), a leaf l of m points reads G[l].
//
// Built memory of an entry: groups x [C17_GroupTables][W][W_inv][G][G_inv]
// (G parts only for m > 1), each table 2^D vector pairs of 64 bytes.
#pragma once
#include "multiply/c17/c17_prime_sets.h"
#include "multiply/lookup_tables.h"
#include "multiply/ntt_parameters.h"
#include "multiply/ntt_tuning.h"
#include "platform/memory/guarded_block.h"
#include "platform/types.h"

namespace kzp {

// The seven constant vectors of the lane operations (lane j: prime 4g + j).
struct alignas(32) C17_PrimeConstants {
  u64_t prime[4];
  u64_t neg_prime_high[4];  // -(p >> 32)
  u64_t bias[4];            // 8p
  double prime_f64[4];      // p
  double prime_recip[4];    // 1/p
  u64_t inv104_low[4];      // floor((2^52 mod p)*2^52/p)
  u64_t inv104_high[4];     // floor(2^52/p)
};

// Four fixed factors (canonical) and their companions floor(w*2^52/p).
struct alignas(32) C17_VectorPair {
  u64_t w[4];
  u64_t c[4];
};

constexpr u32_t C17_LEVELS = 48;
// log2 of the group tables' twiddle tables' length.
constexpr u32_t C17_TABLE_DEPTH = 12;
// The multipliers' limit in bits, 9*2^46 (the tuning vectors themselves end
// at C17_global_limit()).
constexpr u64_t C17_LIMIT_BITS = 633318697598976ull;
// The shortest: m*2^4 points (blocks of 16 points feed the limb kernels).
constexpr u32_t C17_MIN_K = 4;

struct alignas(64) C17_GroupTables {
  C17_PrimeConstants k;
  C17_VectorPair pow48;                  // 2^48 mod p
  C17_VectorPair omega[7];               // omega^t, t < m
  C17_VectorPair omega_inv[7];           // omega^-t
  C17_VectorPair root[C17_LEVELS];       // xi_j (levels up to kmax)
  C17_VectorPair root_inv[C17_LEVELS];   // xi_j^-1
  C17_VectorPair crt_scale[C17_LEVELS];  // ((P/p)*m*2^k)^-1 mod p, by k
  C17_VectorPair* W;
  C17_VectorPair* W_inv;
  C17_VectorPair* G;
  C17_VectorPair* G_inv;
};

struct C17_Entry {
  const C17_PrimeSet* set = nullptr;
  u32_t f = 0, m = 0, groups = 0, kmax = 0;
  u32_t log2_m = 0;  // ceil(log2 m)
  // Built tables, one block per group; null until built.
  C17_GroupTables* tables = nullptr;
  // The Chinese-remainder constants: digit d (base 2^48, lowest first) of
  // P/p_i at cofactor[i][d], of P at modulus[d]; 1/p_i rounded.
  u64_t cofactor[9][9] = {};
  u64_t modulus[9] = {};
  double recip[9] = {};

  // Fills the fields above from the set (no tables).
  void init(const C17_PrimeSet& s);
  // The bytes build writes.
  u64_t table_bytes() const;
  // Builds the tables at X (64-byte aligned) and answers the address after them.
  char* build(char* X);
  // The tables built in a guarded heap block of their own: the entry points
  // into the returned buffer, so it is usable only while the buffer lives.
  OwnedBuffer build_owned();
  bool built() const { return tables != nullptr; }
  // Points carry 24*(f-1) bits.
  u32_t point_bits() const { return 24 * (f - 1); }
  u64_t capacity(u32_t k) const { return (u64_t)point_bits() * ((u64_t)m << k); }
  // True when m*2^k-point convolutions of full points recombine exactly:
  // P > 2*N*2^(48(f-1)), N = m*2^k.
  bool exact_for(u32_t k) const;
};

// One group's tables of the prime set without an entry or a lookup table: the
// group block and its twiddle tables in one guarded heap block (the block's
// table pointers point into it).
OwnedBuffer C17_make_group_block(const C17_PrimeSet& set, u32_t group);

// ceil(log2 a): the doublings of 1 that reach at least a (0 for a <= 1).
constexpr u32_t C17_ceil_log2(u64_t a) {
  u32_t t = 0;
  while (((u64_t)1 << t) < a) t++;
  return t;
}

// The entry of (f, m) in a table storage of 24 entries.
inline u32_t c17_entry_index(u32_t f, u32_t m) { return (f - 4) * 4 + (m - 1) / 2; }
// The 24 entries without tables (for sizes and parameters only).
const C17_Entry* C17_global_entries();

// The tuning vectors: the transform for a product is the first entry of A that
// holds it, else the first of B. 123 and 302 entries of increasing capacity
// (f-1)*48*m*2^(k-1) bits; f = 6..9 only.
extern const NTT_TuningList C17_tuning_A;
extern const NTT_TuningList C17_tuning_B;
// Their leading parts that this engine runs (see C17_get_parameters).
const NTT_TuningList& C17_runnable_A();
const NTT_TuningList& C17_runnable_B();

// The parameters of a product of bits bits through VST_get_parameters: over
// the runnable part of A, else of B; false above both. An entry runs when its
// length is at most m*2^kmax of its prime set and its points recombine
// exactly (every entry of both vectors does); each vector is searched up to
// its first entry that does not, so the sizes served stay contiguous.
bool C17_get_parameters(NTT_Parameters& p, u64_t bits);
// The half-length transform of a CRT product of bits bits: the choice for
// bits, one level shorter (its negacyclic transform reads the root of the
// full length, which the prime set has).
bool C17_crt_parameters(NTT_Parameters& half, u64_t bits);
// The multipliers' limit (C17_LIMIT_BITS); products above C17_global_limit()
// and below it find no parameters (code -4).
u64_t C17_limit_bits();
// The largest product the runnable entries hold, in bits: 329853488332800.
u64_t C17_global_limit();
[[noreturn]] void C17_no_parameters();

}  // namespace kzp
