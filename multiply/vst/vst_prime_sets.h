// The static prime sets of the VST transform: for every prime count f = 4..9 and
// length factor m = 1, 3, 5, 7 the f primes below 2^48 (descending), a root of
// order m*2^kmax of each, 1/(2m) modulo each, and the CRT constants, all as
// doubles holding integers (residues balanced: |r| <= (p-1)/2).
//
// Balanced base-2^48 digits of an integer X (f of them, least significant
// first): d_j = X mod 2^48 taken in [-2^47, 2^47) for j < f-1, the last digit
// what remains; the sum of d_j*2^(48j) is X exactly.
#pragma once
#include "platform/types.h"

namespace kzp {

struct VST_PrimeSet {
  u8_t f;
  u8_t m;
  u8_t kmax;  // the largest k with m*2^k dividing p-1 for every prime of the set
  const double* primes;
  const double* roots;    // r_i of order exactly m*2^kmax
  const double* halves;   // 1/(2m) mod p_i
  const double* basis;    // row i: the f digits of E_i = (M/p_i)*((M/p_i)^-1 mod p_i)
  const double* modulus;  // the f digits of M, the product of the primes
  double scale;           // 2^(48f)/M, correctly rounded
};

// The set of (f, m), null outside f = 4..9, m = 1, 3, 5, 7. The 24 sets sit in
// one grid, (f, m) at index (f - 4)*4 + m/2.
const VST_PrimeSet* vst_prime_set(u32_t f, u32_t m);

}  // namespace kzp
