// The prime sets of the 32-bit NTT: for every prime count f = 3..9 and radix
// m in {1, 3, 5, 7} the f largest primes p = c*m*2^kmax + 1 between 2^30 and
// 2^31, in descending order, a root of exact order m*2^kmax of each, and the
// constants that the CRT output kernels need.
#pragma once
#include "platform/types.h"

namespace kzp {

struct N32_PrimeSet {
  std::int8_t f;           // prime count
  std::int8_t m;           // radix
  std::int8_t kmax;        // every prime is 1 modulo m*2^kmax
  const u32_t* primes;     // f primes, descending
  const u32_t* roots;      // f roots of exact order m*2^kmax
  const u32_t* inv_2m;     // f values 1/(2m) mod p
  const u32_t* crt_basis;  // f rows of f words: E_i = (P/p_i)*((P/p_i)^-1 mod p_i)
  const u32_t* product;    // P = p_0*...*p_(f-1), f words, least significant first
  double crt_scale;        // 2^(32f)/P rounded to nearest
};

// The 28 sets at (f - 3)*4 + (m - 1)/2; built on first use (the roots and CRT
// constants are derived from the primes).
const N32_PrimeSet* n32_prime_sets();
// The set of (f, m); null outside f = 3..9, m = 1, 3, 5, 7.
const N32_PrimeSet* n32_prime_set(u32_t f, u32_t m);

}  // namespace kzp
