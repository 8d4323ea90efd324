// Independent reference arithmetic for the 64-bit NTT tests: shift-and-add
// products and long-division companions, portable to both programs.
#pragma once
#include <vector>
#include "multiply/ntt64/n64_prime_sets.h"
#include "platform/types.h"

namespace n64test {
using namespace kzp;

inline u64_t add_mod(u64_t a, u64_t b, u64_t p) { return a >= p - b ? a - (p - b) : a + b; }
inline u64_t mul_mod(u64_t a, u64_t b, u64_t p) {
  a %= p;
  u64_t r = 0;
  for (int bit = 63; bit >= 0; bit--) {
    r = add_mod(r, r, p);
    if ((b >> bit) & 1) r = add_mod(r, a, p);
  }
  return r;
}
inline u64_t pow_mod(u64_t a, u64_t e, u64_t p) {
  u64_t r = 1 % p;
  a %= p;
  for (; e; e >>= 1, a = mul_mod(a, a, p))
    if (e & 1) r = mul_mod(r, a, p);
  return r;
}
// The same product and power by the compiler's 128-bit product where there is
// one (vesk), for the larger reference transforms; shift-and-add elsewhere.
inline u64_t ref_mul(u64_t a, u64_t b, u64_t p) {
#if defined(__SIZEOF_INT128__)
  return (u64_t)((unsigned __int128)a * b % p);
#else
  return mul_mod(a, b, p);
#endif
}
inline u64_t ref_pow(u64_t a, u64_t e, u64_t p) {
  u64_t r = 1;
  for (a %= p; e; e >>= 1, a = ref_mul(a, a, p))
    if (e & 1) r = ref_mul(r, a, p);
  return r;
}
// floor(x*2^64/p) for x < p, one quotient bit at a time.
inline u64_t companion(u64_t x, u64_t p) {
  u64_t r = x, q = 0;
  for (int i = 0; i < 64; i++) {
    bool top = r >> 63;
    r <<= 1;
    q <<= 1;
    if (top || r >= p) r -= p, q |= 1;
  }
  return q;
}

// The 46 distinct primes of the N64 sets.
inline std::vector<u64_t> all_primes() {
  std::vector<u64_t> v;
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      const N64_PrimeSet* s = n64_prime_set(f, m);
      for (u32_t i = 0; i < s->f; i++) {
        bool seen = false;
        for (u64_t q : v) seen |= q == s->primes[i];
        if (!seen) v.push_back(s->primes[i]);
      }
    }
  return v;
}

// A few primes under qemu, all of them natively.
inline std::vector<u64_t> test_primes() {
  std::vector<u64_t> v = all_primes();
  if (sizeof(void*) == 4) v.resize(4);
  return v;
}

// xorshift generator: reproducible inputs.
struct Rng {
  u64_t s;
  explicit Rng(u64_t seed = 0x9e3779b97f4a7c15ull) : s(seed) {}
  u64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  u64_t below(u64_t n) { return next() % n; }
};

}  // namespace n64test
