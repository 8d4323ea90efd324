// The records every table of the 48-bit NTT is made of, the tuning vectors
// that choose a transform for a product, and the engine's limits.
//
// Lanes. A vector of four lanes holds four values of one prime (a prime
// block, c17_table_entry.h) or one value of four primes (a group block: lane
// j of group g is prime 4g + j, a last group with fewer than four primes
// repeating its first prime in the empty lanes, whose results are never read).
#pragma once
#include "multiply/ntt_tuning.h"
#include "platform/types.h"

namespace kzp {

// The seven constant vectors of the lane operations.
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

// Levels of the per-level root tables: roots of order m*2^L, L < 48.
constexpr u32_t C17_LEVELS = 48;

// The multipliers' limit in bits, 9*2^46, VST's; the tuning vectors end at
// C17_global_limit, and a product between the two finds no parameters
// (code -4).
constexpr u64_t C17_LIMIT_BITS = 633318697598976ull;

// The capacity of the last entry of C17_tuning_B, (6, 5, 39): the program's
// entries (C17_global_entries()) describe every row the vectors name up to it.
constexpr u64_t C17_global_limit = 329853488332800ull;

// ceil(log2 a): the doublings of 1 that reach at least a (0 for a <= 1).
constexpr u32_t C17_ceil_log2(u64_t a) {
  u32_t t = 0;
  while (((u64_t)1 << t) < a) t++;
  return t;
}

// The entry of (f, m) in an entry storage of 24 entries: f = 4..9, within f
// m = 1, 3, 5, 7.
inline u32_t c17_entry_index(u32_t f, u32_t m) { return (f - 4) * 4 + (m - 1) / 2; }

// The tuning vectors: the transform for a product is the first entry of A that
// holds it, else the first of B. 123 and 302 entries of strictly increasing
// capacity (f-1)*48*m*2^(k-1) bits; f = 6..9 only.
extern const NTT_TuningList C17_tuning_A;
extern const NTT_TuningList C17_tuning_B;

}  // namespace kzp
