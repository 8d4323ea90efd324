#include "multiply/ntt32/n32_prime_sets.h"
#include <cmath>
#include "multiply/ntt32/n32_residue.h"
#include "platform/errors.h"

namespace kzp {

namespace {

// A set as its primes' multipliers: p = c*m*2^kmax + 1.
struct SetDescription {
  u8_t f, m, kmax;
  u16_t c[9];
};

// In table order: f = 3..9, within f m = 1, 3, 5, 7.
const SetDescription SETS[28] = {
    {3, 1, 25, {63, 60, 54}},
    {3, 3, 25, {21, 20, 18}},
    {3, 5, 22, {96, 89, 75}},
    {3, 7, 22, {72, 69, 61}},
    {4, 1, 25, {63, 60, 54, 51}},
    {4, 3, 24, {42, 40, 36, 34}},
    {4, 5, 22, {96, 89, 75, 63}},
    {4, 7, 22, {72, 69, 61, 49}},
    {5, 1, 24, {127, 126, 120, 108, 102}},
    {5, 3, 23, {84, 83, 80, 72, 68}},
    {5, 5, 21, {192, 178, 175, 163, 150}},
    {5, 7, 21, {144, 143, 138, 129, 125}},
    {6, 1, 23, {254, 252, 249, 240, 216, 204}},
    {6, 3, 22, {168, 166, 161, 160, 144, 136}},
    {6, 5, 20, {395, 384, 371, 356, 350, 329}},
    {6, 7, 20, {288, 286, 283, 279, 276, 265}},
    {7, 1, 22, {508, 504, 498, 483, 480, 445, 432}},
    {7, 3, 21, {336, 333, 332, 322, 320, 307, 301}},
    {7, 5, 20, {395, 384, 371, 356, 350, 329, 326}},
    {7, 7, 20, {288, 286, 283, 279, 276, 265, 258}},
    {8, 1, 22, {508, 504, 498, 483, 480, 445, 432, 427}},
    {8, 3, 20, {672, 666, 664, 651, 647, 644, 640, 629}},
    {8, 5, 19, {819, 799, 790, 769, 768, 742, 735, 715}},
    {8, 7, 19, {585, 581, 576, 572, 566, 558, 552, 533}},
    {9, 1, 21, {1016, 1008, 1001, 999, 996, 966, 960, 953, 921}},
    {9, 3, 19, {1365, 1349, 1344, 1332, 1329, 1328, 1307, 1302, 1299}},
    {9, 5, 18, {1638, 1629, 1613, 1598, 1595, 1580, 1577, 1553, 1538}},
    {9, 7, 18, {1170, 1162, 1161, 1152, 1144, 1137, 1132, 1131, 1116}},
};

struct SetData {
  u32_t primes[9], roots[9], inv_2m[9], basis[81], product[9];
  N32_PrimeSet set;
};

[[noreturn]] void bad_prime_data() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// A root of exact order N = m*2^kmax: g^((p-1)/N) for the smallest g whose power
// has that order (its N/2-th power is -1, and for m > 1 its N/m-th power is not 1).
u32_t root_of_order(u32_t p, u32_t m, u32_t kmax) {
  const u64_t N = (u64_t)m << kmax;
  for (u32_t g = 2;; g++) {
    const u32_t r = n32_pow_mod(g, (p - 1) / N, p);
    if (n32_pow_mod(r, N / 2, p) != p - 1) continue;
    if (m > 1 && n32_pow_mod(r, N / m, p) == 1) continue;
    return r;
  }
}

// x[0..n) *= y; returns the carry out.
u32_t mul_words(u32_t* x, int n, u32_t y) {
  u64_t carry = 0;
  for (int i = 0; i < n; i++) {
    carry += (u64_t)x[i] * y;
    x[i] = (u32_t)carry;
    carry >>= 32;
  }
  return (u32_t)carry;
}

// x[0..n) mod p by Horner's rule over the words.
u32_t mod_words(const u32_t* x, int n, u32_t p) {
  u64_t r = 0;
  for (int i = n - 1; i >= 0; i--) r = ((r << 32) | x[i]) % p;
  return (u32_t)r;
}

// 2^(32f)/P rounded to nearest (ties to even), from an exact long division of
// 2^(32f + 64) by P one bit at a time.
double scale_of(const u32_t* P, int f) {
  u32_t rem[10] = {};
  u64_t q[2] = {};
  const int total = 32 * f + 64;
  for (int bit = total; bit >= 0; bit--) {
    const u32_t top = rem[f] >> 31;
    for (int i = f; i > 0; i--) rem[i] = (rem[i] << 1) | (rem[i - 1] >> 31);
    rem[0] = (rem[0] << 1) | (bit == total ? 1 : 0);
    bool ge = top != 0 || rem[f] != 0;
    if (!ge) {
      ge = true;
      for (int i = f - 1; i >= 0; i--)
        if (rem[i] != P[i]) {
          ge = rem[i] > P[i];
          break;
        }
    }
    if (ge) {
      u32_t borrow = 0;
      for (int i = 0; i < f; i++) {
        const u64_t d = (u64_t)rem[i] - P[i] - borrow;
        rem[i] = (u32_t)d;
        borrow = (u32_t)(d >> 63);
      }
      rem[f] -= borrow;
      if (bit < 128) q[bit >> 6] |= (u64_t)1 << (bit & 63);
    }
  }
  bool sticky = false;
  for (int i = 0; i <= f; i++) sticky |= rem[i] != 0;
  // q = floor(2^(32f + 64)/P), below 2^(f + 64): its top 53 bits, rounded.
  const int bits = q[1] ? 128 - __builtin_clzll(q[1]) : 64 - __builtin_clzll(q[0]);
  const int shift = bits - 53;
  const u64_t mant0 = shift >= 64 ? q[1] >> (shift - 64) : (q[0] >> shift) | (shift ? q[1] << (64 - shift) : 0);
  auto bit_at = [&](int i) { return (q[i >> 6] >> (i & 63)) & 1; };
  const bool half = bit_at(shift - 1) != 0;
  bool rest = sticky;
  for (int i = 0; i < shift - 1 && !rest; i++) rest = bit_at(i) != 0;
  u64_t mant = mant0;
  if (half && (rest || (mant & 1))) mant++;
  return std::ldexp((double)mant, shift - 64);
}

SetData* build_set(const SetDescription& s) {
  SetData* d = new SetData();
  const int f = s.f;
  for (int i = 0; i < f; i++) {
    const u64_t p = (((u64_t)s.c[i] * s.m) << s.kmax) + 1;
    if (p <= ((u64_t)1 << 30) || p >= ((u64_t)1 << 31)) bad_prime_data();
    if (i > 0 && p >= d->primes[i - 1]) bad_prime_data();
    d->primes[i] = (u32_t)p;
    d->roots[i] = root_of_order((u32_t)p, s.m, s.kmax);
    d->inv_2m[i] = n32_inv_mod(2 * s.m, (u32_t)p);
  }
  u32_t* P = d->product;
  P[0] = 1;
  for (int i = 0; i < f; i++) mul_words(P, f, d->primes[i]);
  // E_i = M_i*(M_i^-1 mod p_i) with M_i = P/p_i; below P, so f words hold it.
  for (int i = 0; i < f; i++) {
    u32_t M[10] = {1};
    for (int j = 0; j < f; j++)
      if (j != i) mul_words(M, f, d->primes[j]);
    mul_words(M, f, n32_inv_mod(mod_words(M, f, d->primes[i]), d->primes[i]));
    for (int j = 0; j < f; j++) d->basis[i * f + j] = M[j];
  }
  d->set = {(std::int8_t)s.f, (std::int8_t)s.m, (std::int8_t)s.kmax, d->primes,     d->roots,
            d->inv_2m,        d->basis,         d->product,          scale_of(P, f)};
  return d;
}

struct AllSets {
  N32_PrimeSet sets[28];
  AllSets() {
    for (int i = 0; i < 28; i++) sets[i] = build_set(SETS[i])->set;
  }
};

}  // namespace

const N32_PrimeSet* n32_prime_sets() {
  static const AllSets all;
  return all.sets;
}

const N32_PrimeSet* n32_prime_set(u32_t f, u32_t m) {
  if (f < 3 || f > 9 || m > 7 || (m & 1) == 0) return nullptr;
  return n32_prime_sets() + (f - 3) * 4 + m / 2;
}

}  // namespace kzp
