// The entries and tables of the 48-bit NTT, the choice of transform
// parameters and the lookup-table slot. Tables are built with exact 128-bit
// arithmetic: every stored factor canonical, every companion exact.
#include "multiply/c17/c17_tables.h"
#include <cstring>
#include <new>
#include "multiply/c17/c17_residue.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

// This is the number of entries per root table. Each group owns two such tables (W, W_inv), or
// four when m > 1 adds G and G_inv.
constexpr u64_t TABLE_LEN = (u64_t)1 << C17_TABLE_DEPTH;

// Reverses the low `bits` bits of j and ignores higher ones: with bits = 3, j = 1 gives 4 and j =
// 6 gives 3.
u64_t brev(u64_t j, u32_t bits) {
  u64_t r = 0;
  for (u32_t i = 0; i < bits; i++) r |= ((j >> i) & 1) << (bits - 1 - i);
  return r;
}
// Computes the Fermat inverse a^(p-2) mod p, which needs p prime and a nonzero mod p.
u64_t inverse_mod(u64_t a, u64_t p) { return c17_pow_exact(a, p - 2, p); }

// Stores the factor and its companion in the same lane, so each stored pair stays matched.
void set_lane(C17_VectorPair& v, int lane, u64_t w, u64_t p) {
  v.w[lane] = w;
  v.c[lane] = c17_companion_exact(w, p);
}

// The digits (base 2^48) of the product of the primes of the set except
// `skip` (none when skip >= f).
void product_digits(const C17_PrimeSet& s, u32_t skip, u64_t* out) {
  for (u32_t d = 0; d < 9; d++) out[d] = 0;
  out[0] = 1;
  for (u32_t i = 0; i < s.f; i++) {
    if (i == skip) continue;
    c17_u128 carry = 0;
    for (u32_t d = 0; d < 9; d++) {
      // Each digit keeps its low 48 bits and carries the rest into the next digit. A carry out of
      // the ninth digit is dropped.
      carry += (c17_u128)out[d] * s.primes[i];
      out[d] = (u64_t)carry & C17_MASK48;
      carry >>= 48;
    }
  }
}

// Lane j of group g: prime 4g + j, the group's first prime past the last.
u32_t lane_prime(u32_t f, u32_t g, u32_t j) { return 4 * g + j < f ? 4 * g + j : 4 * g; }

// Points W, W_inv and, when m > 1, G and G_inv at consecutive tables after the header. It then
// fills all four lanes; a lane past the set's primes repeats the group's first prime.
void build_group(const C17_Entry& e, u32_t g, C17_GroupTables* t, C17_VectorPair* tables) {
  std::memset((void*)t, 0, sizeof(*t));
  const C17_PrimeSet& s = *e.set;
  const u32_t m = e.m, D = C17_TABLE_DEPTH;
  t->W = tables;
  t->W_inv = tables + TABLE_LEN;
  t->G = m > 1 ? tables + 2 * TABLE_LEN : nullptr;
  t->G_inv = m > 1 ? tables + 3 * TABLE_LEN : nullptr;
  for (int j = 0; j < 4; j++) {
    const u32_t i = lane_prime(e.f, g, j);
    const u64_t p = s.primes[i];
    const C17_ScalarConstants k = c17_scalar_constants(p);
    t->k.prime[j] = k.p;
    t->k.neg_prime_high[j] = k.neg_prime_high;
    t->k.bias[j] = k.bias;
    t->k.prime_f64[j] = k.prime_f64;
    t->k.prime_recip[j] = k.prime_recip;
    t->k.inv104_low[j] = k.inv104_low;
    t->k.inv104_high[j] = k.inv104_high;
    set_lane(t->pow48, j, ((u64_t)1 << 48) % p, p);

    // xi_j by squaring down from the set's root.
    u64_t xi[C17_LEVELS] = {};
    // Each squaring halves a root's order. If xi[kmax] has order m*2^kmax, then xi[L] has order
    // m*2^L and xi[0] has order m. kmax must stay below C17_LEVELS to fit the array.
    xi[s.kmax] = s.roots[i];
    for (u32_t L = s.kmax; L > 0; L--) xi[L - 1] = c17_mul_exact(xi[L], xi[L], p);
    for (u32_t L = 0; L <= s.kmax && L < C17_LEVELS; L++) {
      set_lane(t->root[L], j, xi[L], p);
      set_lane(t->root_inv[L], j, inverse_mod(xi[L], p), p);
    }
    const u64_t omega = xi[0], omega_inv = inverse_mod(omega, p);
    // The seven slots allow m up to 7: slot q holds omega^q for q < m and a zero pair past that.
    // For example, m = 3 fills slots 0..2 and zeroes slots 3..6.
    for (u32_t q = 0; q < 7; q++) {
      set_lane(t->omega[q], j, q < m ? c17_pow_exact(omega, q, p) : 0, p);
      set_lane(t->omega_inv[q], j, q < m ? c17_pow_exact(omega_inv, q, p) : 0, p);
    }
    // (P/p mod p) * m * 2^k, inverted.
    u64_t cof = 1;
    // cof becomes P/p mod p, and crt_scale[L] is the inverse of cof*m*2^L. Doubling scale at each
    // step moves from level L to level L+1.
    for (u32_t q = 0; q < e.f; q++)
      if (q != i) cof = c17_mul_exact(cof, s.primes[q] % p, p);
    u64_t scale = c17_mul_exact(cof, m, p);
    for (u32_t L = 0; L < C17_LEVELS; L++) {
      set_lane(t->crt_scale[L], j, inverse_mod(scale, p), p);
      scale = c17_mul_exact(scale, 2, p);
    }

    // W[j] = z^brev(j), z = xi_(D+1)^m of order 2^(D+1); G[l] = xi_D^brev(l).
    const u64_t z = c17_pow_exact(xi[D + 1], m, p), zi = inverse_mod(z, p);
    const u64_t x = xi[D], xinv = inverse_mod(x, p);
    // a, b, c and d step through z^q, z^-q, x^q and x^-q with one multiplication each per step.
    // Each power is stored at the bit-reversed index; with D = 3, q = 1 lands in slot 4.
    u64_t a = 1, b = 1, c = 1, d = 1;
    for (u64_t q = 0; q < TABLE_LEN; q++) {
      const u64_t r = brev(q, D);
      set_lane(t->W[r], j, a, p);
      set_lane(t->W_inv[r], j, b, p);
      if (m > 1) {
        set_lane(t->G[r], j, c, p);
        set_lane(t->G_inv[r], j, d, p);
      }
      a = c17_mul_exact(a, z, p), b = c17_mul_exact(b, zi, p);
      c = c17_mul_exact(c, x, p), d = c17_mul_exact(d, xinv, p);
    }
  }
}

// Gives the size of one group: its header plus 2 or 4 tables. build() and C17_make_group_block
// place exactly this much per group.
u64_t group_bytes(u32_t m) { return sizeof(C17_GroupTables) + (m > 1 ? 4 : 2) * TABLE_LEN * sizeof(C17_VectorPair); }

}  // namespace

// groups = ceil(f/4), so f = 6 gives two groups, the second with lanes on primes 4, 5, 4, 4.
// log2_m is ceil(log2 m) for m = 1, 3, 5, 7. Skip 99 is no prime index, so modulus is the full
// product. tables stays null until build().
void C17_Entry::init(const C17_PrimeSet& s) {
  set = &s;
  f = s.f;
  m = s.m;
  groups = (f + 3) / 4;
  kmax = s.kmax;
  log2_m = m == 1 ? 0 : m == 3 ? 2 : 3;
  tables = nullptr;
  product_digits(s, 99, modulus);
  for (u32_t i = 0; i < f; i++) {
    product_digits(s, i, cofactor[i]);
    recip[i] = 1.0 / (double)s.primes[i];
  }
}

// Returns true exactly when P > m*2^(k+1)*2^(48(f-1)). A larger top digit decides it; an equal top
// digit needs some nonzero lower digit, so P equal to the bound gives false.
bool C17_Entry::exact_for(u32_t k) const {
  // P = top*2^(48(f-1)) + low against 2N*2^(48(f-1)).
  const u64_t top = modulus[f - 1];
  bool low = false;
  for (u32_t d = 0; d + 1 < f; d++) low |= modulus[d] != 0;
  const u64_t twoN = (u64_t)m << (k + 1);
  return top > twoN || (top == twoN && low);
}

u64_t C17_Entry::table_bytes() const { return groups * group_bytes(m); }

// X must hold table_bytes(): all group headers first, then each group's tables in order. The
// returned pointer is just past the last table.
char* C17_Entry::build(char* X) {
  C17_GroupTables* t = (C17_GroupTables*)X;
  char* data = X + groups * sizeof(C17_GroupTables);
  for (u32_t g = 0; g < groups; g++) {
    const u64_t pairs = (m > 1 ? 4 : 2) * TABLE_LEN;
    build_group(*this, g, t + g, (C17_VectorPair*)data);
    data += pairs * sizeof(C17_VectorPair);
  }
  tables = t;
  return data;
}

// tables points into the returned buffer, so the entry must not be used once that buffer is freed.
OwnedBuffer C17_Entry::build_owned() {
  OwnedBuffer block(aligned_malloc(nullptr, table_bytes(), 64));
  build((char*)block.get());
  return block;
}

// Builds a single group into its own buffer, with its tables right after its header. group >=
// groups is rejected, and the local entry is discarded.
OwnedBuffer C17_make_group_block(const C17_PrimeSet& set, u32_t group) {
  C17_Entry e;
  e.init(set);
  if (group >= e.groups) assertion_failure("Invalid Function Parameters:   ", "", "");
  OwnedBuffer block(aligned_malloc(nullptr, group_bytes(e.m), 64));
  C17_GroupTables* t = (C17_GroupTables*)block.get();
  build_group(e, group, t, (C17_VectorPair*)(t + 1));
  return block;
}

const C17_Entry* C17_global_entries() {
  // The 24 entries are initialised once, on the first call, entry i from prime set i. Only init
  // runs here, so their tables stay null.
  static const C17_Entry* entries = [] {
    static C17_Entry e[24];
    for (u32_t i = 0; i < 24; i++) e[i].init(*C17_prime_sets[i]);
    return e;
  }();
  return entries;
}

}  // namespace kzp
