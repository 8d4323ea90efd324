// The prime sets of the 48-bit NTT: one constant record per (prime count f,
// length factor m), f = 4..9 and m = 1, 3, 5, 7.
//
// Every prime is c*2^e + 1 with 2^45 < p < 2^48, e >= 37 and m dividing c; the
// primes of a set are stored in strictly decreasing order. kmax is the smallest
// e of the set, so m*2^kmax divides every p - 1. For prime i:
//   roots[i]        g^((p - 1)/N) mod p, N = m*2^kmax, g the smallest primitive
//                   root of p: a root of unity of order exactly N;
//   inv_2m[i]       1/(2m) mod p;
//   crt_basis       row i (f digits base 2^48, lowest first) is the idempotent
//                   e_i = (P/p_i)*((P/p_i)^-1 mod p_i) mod P, P the product;
//   modulus_digits  the f base-2^48 digits of P;
//   modulus_scale   the double nearest 2^(48f)/P.
#pragma once
#include "platform/types.h"

namespace kzp {

struct C17_PrimeSet {
  u8_t f;
  u8_t m;
  u8_t kmax;
  const u64_t* primes;
  const u64_t* roots;
  const u64_t* inv_2m;
  const u64_t* crt_basis;
  const u64_t* modulus_digits;
  double modulus_scale;
};

// Set (f, m) at (f - 4)*4 + (m - 1)/2; none is null.
extern const C17_PrimeSet* const C17_prime_sets[24];

// The set of (f, m); null outside f = 4..9, m = 1, 3, 5, 7.
inline const C17_PrimeSet* c17_prime_set(u32_t f, u32_t m) {
  if (f < 4 || f > 9 || m > 7 || (m & 1) == 0) return nullptr;
  return C17_prime_sets[(f - 4) * 4 + (m - 1) / 2];
}

}  // namespace kzp
