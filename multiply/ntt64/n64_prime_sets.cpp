/*
 * Builds the 28 N64 prime sets from their c*2^e + 1 forms. For each prime it derives a primitive
 * root, a root of unity of order m*2^kmax and the inverse of 2m; for each set, the product P of
 * the primes, the CRT basis and a floating-point scale near 2^(64f)/P. The sets are built together
 * on the first call to ntt_prime_sets and read through n64_prime_set. The modular helpers
 * n64_mul_mod and n64_pow_mod recompute the two-word reciprocal of p from n64_recip_lo on every
 * call.
 */
#include "multiply/ntt64/n64_prime_sets.h"
#include <cmath>
#include "multiply/ntt64/n64_residue.h"
#include "platform/word_mul.h"
#include "platform/errors.h"

namespace kzp {

namespace {

struct PrimeForm {
  u32_t c, e;  // c*2^e + 1
};
struct SetDescription {
  u8_t f, m, kmax;
  PrimeForm primes[9];
};

// The N64 sets in table order: f = 3..9, within f m = 1, 3, 5, 7.
const SetDescription N64_SETS[28] = {
    {3, 1, 55, {{197, 55}, {87, 56}, {131, 55}}},
    {3, 3, 54, {{477, 54}, {429, 54}, {87, 56}}},
    {3, 5, 53, {{505, 54}, {965, 53}, {575, 53}}},
    {3, 7, 52, {{1981, 52}, {1827, 52}, {1365, 52}}},
    {4, 1, 54, {{505, 54}, {477, 54}, {439, 54}, {429, 54}}},
    {4, 3, 54, {{477, 54}, {429, 54}, {87, 56}, {333, 54}}},
    {4, 5, 52, {{505, 54}, {965, 53}, {1755, 52}, {1615, 52}}},
    {4, 7, 52, {{1981, 52}, {1827, 52}, {1365, 52}, {1323, 52}}},
    {5, 1, 54, {{505, 54}, {477, 54}, {439, 54}, {429, 54}, {197, 55}}},
    {5, 3, 53, {{477, 54}, {921, 53}, {429, 54}, {753, 53}, {729, 53}}},
    {5, 5, 52, {{505, 54}, {965, 53}, {1755, 52}, {1615, 52}, {1555, 52}}},
    {5, 7, 52, {{1981, 52}, {1827, 52}, {1365, 52}, {1323, 52}, {1197, 52}}},
    {6, 1, 54, {{505, 54}, {477, 54}, {439, 54}, {429, 54}, {197, 55}, {87, 56}}},
    {6, 3, 52, {{477, 54}, {921, 53}, {1827, 52}, {1755, 52}, {429, 54}, {1677, 52}}},
    {6, 5, 52, {{505, 54}, {965, 53}, {1755, 52}, {1615, 52}, {1555, 52}, {1545, 52}}},
    {6, 7, 51, {{4067, 51}, {4011, 51}, {1981, 52}, {3801, 51}, {3731, 51}, {1827, 52}}},
    {7, 1, 53, {{505, 54}, {965, 53}, {477, 54}, {953, 53}, {921, 53}, {439, 54}, {429, 54}}},
    {7, 3, 52, {{477, 54}, {921, 53}, {1827, 52}, {1755, 52}, {429, 54}, {1677, 52}, {1623, 52}}},
    {7, 5, 51, {{4085, 51}, {505, 54}, {3995, 51}, {3945, 51}, {965, 53}, {3845, 51}, {3755, 51}}},
    {7, 7, 51, {{4067, 51}, {4011, 51}, {1981, 52}, {3801, 51}, {3731, 51}, {1827, 52}, {3101, 51}}},
    {8, 1, 52, {{505, 54}, {2011, 52}, {1981, 52}, {965, 53}, {477, 54}, {953, 53}, {921, 53}, {1831, 52}}},
    {8, 3, 51, {{4047, 51}, {4011, 51}, {3951, 51}, {3945, 51}, {477, 54}, {3801, 51}, {921, 53}, {1827, 52}}},
    {8, 5, 51, {{4085, 51}, {505, 54}, {3995, 51}, {3945, 51}, {965, 53}, {3845, 51}, {3755, 51}, {3665, 51}}},
    {8, 7, 50, {{4067, 51}, {4011, 51}, {1981, 52}, {7735, 50}, {7707, 50}, {7623, 50}, {3801, 51}, {3731, 51}}},
    {9, 1, 52, {{505, 54}, {2011, 52}, {1981, 52}, {965, 53}, {477, 54}, {953, 53}, {921, 53}, {1831, 52}, {1827, 52}}},
    {9,
     3,
     51,
     {{4047, 51}, {4011, 51}, {3951, 51}, {3945, 51}, {477, 54}, {3801, 51}, {921, 53}, {1827, 52}, {3585, 51}}},
    {9,
     5,
     50,
     {{4085, 51}, {505, 54}, {3995, 51}, {7965, 50}, {7905, 50}, {3945, 51}, {7735, 50}, {965, 53}, {3845, 51}}},
    {9,
     7,
     50,
     {{4067, 51}, {4011, 51}, {1981, 52}, {7735, 50}, {7707, 50}, {7623, 50}, {3801, 51}, {3731, 51}, {1827, 52}}},
};

// The set's pointers refer into these arrays. Each SetData is allocated once and never freed, so
// those pointers stay valid.
struct SetData {
  u64_t primes[9], roots[9], inv_2m[9], basis[81], product[9];
  N64_PrimeSet set;
};

[[noreturn]] void bad_prime_data() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// The smallest primitive root of p = c*2^e + 1: g^((p-1)/q) != 1 for every prime q
// dividing p - 1.
u64_t primitive_root(u64_t p, u32_t c) {
  // 2 is always a factor because e >= kmax. The odd factors of c are found by trial division, and
  // the cofactor left when q^2 exceeds it is prime. For example, c = 45 gives 3, then 5 appended,
  // so the factors are {2, 3, 5}.
  u64_t factors[16];
  int n = 0;
  factors[n++] = 2;
  for (u32_t q = 3, r = c; r > 1; q += 2) {
    if (q * q > r) {
      factors[n++] = r;
      break;
    }
    if (r % q == 0) {
      factors[n++] = q;
      while (r % q == 0) r /= q;
    }
  }
  for (u64_t g = 2;; g++) {
    bool ok = true;
    // g is a primitive root exactly when no g^((p-1)/q) equals 1.
    for (int i = 0; i < n && ok; i++) ok = n64_pow_mod(g, (p - 1) / factors[i], p) != 1;
    if (ok) return g;
  }
}

// x[0..n) *= y, the carry out returned.
u64_t mul_words(u64_t* x, int n, u64_t y) {
  u64_t carry = 0;
  for (int i = 0; i < n; i++) {
    u64_t hi, lo = mul_wide(x[i], y, hi);
    lo += carry;
    carry = hi + (lo < carry);
    x[i] = lo;
  }
  return carry;
}

// x[0..n) mod p by Horner's rule over 64-bit digits.
u64_t mod_words(const u64_t* x, int n, u64_t p) {
  u64_t rhi = ~(u64_t)0 / p, rlo = n64_recip_lo(p);
  u64_t pow64 = (u64_t)0 - rhi * p;  // 2^64 mod p
  u64_t r = 0;
  // Horner's rule from the top digit: r = r*2^64 + x[i] mod p.
  for (int i = n - 1; i >= 0; i--)
    r = n64_add_mod(n64_reduce_lazy(n64_mul_residues(pow64, r, rlo, rhi, p), p), x[i] % p, p);
  return r;
}

// 2^(64f)/P rounded to nearest, from an exact long division.
double scale_of(const u64_t* P, int f) {
  u64_t rem[10] = {};
  u64_t q[2] = {};
  // The dividend is 2^(64f+64), so the quotient carries 64 extra fraction bits that the final
  // ldexp removes. rem has f + 1 words for the bit shifted out at the top.
  int total = 64 * f + 64;  // the numerator 2^(64f + 64), one bit at a time
  // The lone 1 enters on the first step and total zeros follow, which builds 2^total bit by bit.
  // Quotient bits at 128 and above are not stored.
  for (int bit = total; bit >= 0; bit--) {
    u64_t top = rem[f] >> 63;
    for (int i = f; i > 0; i--) rem[i] = (rem[i] << 1) | (rem[i - 1] >> 63);
    rem[0] = (rem[0] << 1) | (bit == total ? 1 : 0);
    // rem >= P?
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
      u64_t borrow = 0;
      for (int i = 0; i < f; i++) {
        u64_t d = rem[i] - P[i] - borrow;
        borrow = (rem[i] < P[i]) || (rem[i] == P[i] && borrow) ? 1 : 0;
        rem[i] = d;
      }
      rem[f] -= borrow;
      if (bit < 128) q[bit >> 6] |= (u64_t)1 << (bit & 63);
    }
  }
  bool sticky = false;
  for (int i = 0; i <= f; i++) sticky |= rem[i] != 0;
  // q = 2^(64f + 64)/P < 2^(2f + 64): round its top 53 bits to nearest, ties to even.
  int bits = q[1] ? 128 - __builtin_clzll(q[1]) : 64 - __builtin_clzll(q[0]);
  int shift = bits - 53;
  u64_t mant = shift >= 64 ? q[1] >> (shift - 64) : (q[0] >> shift) | (shift ? q[1] << (64 - shift) : 0);
  // the bits below the mantissa, as "above half", "exactly half" or "below half"
  auto bit_at = [&](int i) { return (q[i >> 6] >> (i & 63)) & 1; };
  // half is the guard bit and rest covers everything below it, including a nonzero remainder. They
  // round up only above half, or on an exact half when the mantissa is odd (ties to even).
  bool half = bit_at(shift - 1) != 0;
  bool rest = sticky;
  for (int i = 0; i < shift - 1 && !rest; i++) rest = bit_at(i) != 0;
  if (half && (rest || (mant & 1))) mant++;
  // The result is mant*2^shift / 2^64, which is q/2^64.
  return std::ldexp((double)mant, shift - 64);
}

SetData* build_set(const SetDescription& s) {
  SetData* d = new SetData();
  int f = s.f;
  u64_t order_m = s.m;
  for (int i = 0; i < f; i++) {
    const PrimeForm pf = s.primes[i];
    u64_t p = ((u64_t)pf.c << pf.e) + 1;
    // The order m*2^kmax must divide p - 1.
    if (pf.c % s.m != 0 || pf.e < s.kmax) bad_prime_data();
    d->primes[i] = p;
    u64_t g = primitive_root(p, pf.c);
    // Since g is primitive, g^((p-1)/(m*2^kmax)) has order exactly m*2^kmax.
    d->roots[i] = n64_pow_mod(g, (p - 1) / (order_m << s.kmax), p);
    d->inv_2m[i] = n64_inv_mod(2 * order_m, p);
  }
  // P, one factor at a time.
  u64_t* P = d->product;
  for (int j = 0; j < 9; j++) P[j] = 0;
  P[0] = 1;
  for (int i = 0; i < f; i++) {
    // Each prime is below 2^64, so the product of all f primes fits in f words; only the f low
    // words are kept.
    u64_t tmp[10] = {};
    for (int j = 0; j < f; j++) tmp[j] = P[j];
    tmp[f] = mul_words(tmp, f, d->primes[i]);
    for (int j = 0; j < f; j++) P[j] = tmp[j];
  }
  // e_i = M_i * (M_i^-1 mod p_i) with M_i = P/p_i.
  for (int i = 0; i < f; i++) {
    // M_i starts at 1 and is multiplied by every other prime. inv < p_i, so M_i*inv < P and stays
    // within f words.
    u64_t M[10] = {1};
    for (int j = 0; j < f; j++)
      if (j != i) mul_words(M, f, d->primes[j]);
    u64_t inv = n64_inv_mod(mod_words(M, f, d->primes[i]), d->primes[i]);
    mul_words(M, f, inv);
    for (int j = 0; j < f; j++) d->basis[i * f + j] = M[j];
  }
  d->set.f = s.f;
  d->set.m = s.m;
  d->set.kmax = s.kmax;
  d->set.primes = d->primes;
  d->set.roots = d->roots;
  d->set.inv_2m = d->inv_2m;
  d->set.basis = d->basis;
  d->set.product = d->product;
  d->set.scale = scale_of(P, f);
  return d;
}

struct AllSets {
  // Only the 28 N64 slots from NTT_PRIME_SETS_N64 on are filled; the rest stay null.
  const N64_PrimeSet* table[104] = {};
  AllSets() {
    // Table order (f - 3)*4 + m/2 matches the lookup in n64_prime_set.
    for (int i = 0; i < 28; i++) table[NTT_PRIME_SETS_N64 + i] = &build_set(N64_SETS[i])->set;
  }
};

}  // namespace

// Returns the low word of the reciprocal whose high word is rhi. x is floor(rem*2^64/p), found
// from the top bit down: t*p <= rem*2^64 exactly when the 128-bit product (hi, lo) is at most
// (rem, 0).
u64_t n64_recip_lo(u64_t p) {
  u64_t rhi = ~(u64_t)0 / p;
  u64_t rem = (u64_t)0 - rhi * p;  // 2^64 mod p
  // The largest x with x*p <= rem*2^64, one bit at a time from the top.
  u64_t x = 0;
  for (int bit = 63; bit >= 0; bit--) {
    u64_t t = x | ((u64_t)1 << bit);
    u64_t hi, lo = mul_wide(t, p, hi);
    if (hi < rem || (hi == rem && lo == 0)) x = t;
  }
  return x;
}

u64_t n64_mul_mod(u64_t a, u64_t b, u64_t p) {
  u64_t rhi = ~(u64_t)0 / p, rlo = n64_recip_lo(p);
  return n64_reduce_lazy(n64_mul_residues(a, b, rlo, rhi, p), p);
}

u64_t n64_pow_mod(u64_t a, u64_t e, u64_t p) {
  u64_t rhi = ~(u64_t)0 / p, rlo = n64_recip_lo(p);
  u64_t r = 1;
  // Left-to-right square and multiply over all 64 bits of e. Leading zero bits only square the
  // starting 1.
  for (int bit = 63; bit >= 0; bit--) {
    r = n64_reduce_lazy(n64_mul_residues(r, r, rlo, rhi, p), p);
    if ((e >> bit) & 1) r = n64_reduce_lazy(n64_mul_residues(r, a, rlo, rhi, p), p);
  }
  return r;
}

const N64_PrimeSet* const* ntt_prime_sets() {
  // Built on first use. The language makes the initialisation of this local static happen once,
  // even with concurrent callers.
  static const AllSets sets;
  return sets.table;
}

const N64_PrimeSet* n64_prime_set(u32_t f, u32_t m) {
  // Returns null for f outside 3 to 9 and for m that is even or above 7. m/2 maps 1, 3, 5, 7 to 0
  // to 3.
  if (f < 3 || f > 9 || m > 7 || (m & 1) == 0) return nullptr;
  return ntt_prime_sets()[NTT_PRIME_SETS_N64 + (f - 3) * 4 + m / 2];
}

}  // namespace kzp
