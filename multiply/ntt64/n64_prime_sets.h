// The prime sets of the 64-bit NTT: for every prime count f = 3..9 and row radix
// m in {1, 3, 5, 7}, f primes c*2^e + 1 between 2^62 and 2^63 with their roots of
// order m*2^kmax and the constants that the CRT recombination needs.
#pragma once
#include "platform/types.h"

namespace kzp {

struct N64_PrimeSet {
  u8_t f;                // prime count
  u8_t m;                // radix of the row part
  u8_t kmax;             // the primes support lengths up to m*2^kmax
  const u64_t* primes;   // f primes
  const u64_t* roots;    // f roots of exact order m*2^kmax
  const u64_t* inv_2m;   // f values 1/(2m) mod p
  const u64_t* basis;    // f x f: row i is e_i = (P/p_i)*((P/p_i)^-1 mod p_i), f words
  const u64_t* product;  // P = p_0*...*p_(f-1), f words, least significant first
  double scale;          // 2^(64f)/P rounded to nearest
};

// The prime sets of all four NTT multipliers in one array of 104 pointers: C17
// (f = 4..9) at 0..23, VST (f = 4..9) at 24..47, N64 (f = 3..9) at 48..75, N32
// (f = 3..9) at 76..103; within an algorithm at (f - f_min)*4 + m/2. Null means the
// pair does not exist. Only the N64 sets belong to this folder; the others stay
// null until their algorithms land.
// Built on first use (the roots and CRT constants are derived from the primes).
const N64_PrimeSet* const* ntt_prime_sets();
constexpr int NTT_PRIME_SETS_N64 = 48;

// The N64 prime set of (f, m), or null when there is none.
const N64_PrimeSet* n64_prime_set(u32_t f, u32_t m);

// Modular helpers for building tables, exact for any prime with 2^62 < p < 2^63.
u64_t n64_recip_lo(u64_t p);                   // floor(2^128/p) mod 2^64
u64_t n64_mul_mod(u64_t a, u64_t b, u64_t p);  // fully reduced a*b mod p (a, b < p)
u64_t n64_pow_mod(u64_t a, u64_t e, u64_t p);  // left-to-right square-and-multiply
inline u64_t n64_inv_mod(u64_t a, u64_t p) { return n64_pow_mod(a, p - 2, p); }

}  // namespace kzp
