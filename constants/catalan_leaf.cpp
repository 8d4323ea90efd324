// Leaves of the two series of Catalan's constant: Lupas' hypergeometric
// series (P, Q, R, alternating; leaf_split.h) and Huvent's base-64 BBP-type
// series (one fraction per term).
#include "constants/leaf_split.h"
#include "constants/leaf_words.h"
#include "constants/series_leaves.h"

#include <memory>

#include "platform/hashes/hash61.h"
#include "platform/word_mul.h"

namespace tarnex {

namespace {

// Huvent's numerator polynomial Q(a) T(a), coefficients of a^0 .. a^16; the
// four lowest are negative.
const s64_t HUVENT_POLY[17] = {-11728430425ll,       -360406957080ll,      -4419704161120ll,     -24153149527360ll,
                               5572409156528ll,      1029713994232704ll,   8098743309464448ll,   36670081182465024ll,
                               113872382317283328ll, 256653109156773888ll, 428868733241327616ll, 532937589964406784ll,
                               486920573914447872ll, 318025249742389248ll, 140614334152704000ll, 37721048963088384ll,
                               4636372233093120ll};

// x = v as an exact float at exponent 0 over its base.
template <typename W, int N>
void store_exact(ExactFloat<W>& x, const SmallNat<N>& v) {
  BasicInt<W> b(x.base, x.AL);
  store_nat(b, v);
  x.T = x.base;
  x.L = b.L;
  x.exp = 0;
  x.hash = b.hash;
}

// The single term k: R = 32 k^3 (2k - 1), P = R (40k^2 + 56k + 19),
// Q = (4k + 1)^2 (4k + 3)^2.
template <typename W>
void lupas_term(BasicInt<W>& p, BasicInt<W>& q, BasicInt<W>& r, u64_t k) {
  const bool small = sizeof(W) == 8 || k <= ((u64_t)1 << 30) - 1;
  check_capacity(p, small ? 7 : 13, "Catalan_Lupas_BSR_End1()");
  check_capacity(q, small ? 4 : 8, "Catalan_Lupas_BSR_End1()");
  check_capacity(r, small ? 4 : 8, "Catalan_Lupas_BSR_End1()");
  // R = (4k - 2) k (4k)^2 = 32 k^3 (2k - 1).
  SmallNat<4> rv(k);
  rv.mul(4 * k).mul(4 * k).mul(4 * k - 2);
  SmallNat<3> c(k);
  c.mul(40).add(56).mul(k).add(19);
  SmallNat<7> pv = SmallNat<7>::from(rv);
  pv.mul(SmallNat<7>::from(c));
  SmallNat<4> qv(4 * k + 1);
  qv.mul(4 * k + 1).mul(4 * k + 3).mul(4 * k + 3);
  store_nat(r, rv);
  store_nat(p, pv);
  store_nat(q, qv);
}

// ---- Lupas' leaf with common factors removed --------------------------------
//
// At a merge of [first, mid) and [mid, end) the left R (factors 2^5 k^3 (2k-1))
// and the right Q (factors (4j+1)^2 (4j+3)^2) share the odd primes that divide
// both a k and a j of the two halves; such a p divides 4(j - k) + c with c in
// {1, 3, 5}, so it is below 4 (end - first) + 5. Each term's exponents of those
// small primes come from a sieve over the range; a node keeps the exponents of
// its R and Q as they stand after its own merges, so the common factor g of a
// merge is read off the two halves' exponents, and R1 and Q2 are divided by g
// one word of primes at a time before the products.

constexpr u32_t LUPAS_PRIME_BOUND = 4 * LUPAS_REDUCED_TERMS + 5;
// Distinct odd primes below the bound dividing one term's four factors: at
// most 15 for each factor below 2^64.
constexpr u32_t LUPAS_TERM_FACTORS = 64;

struct LupasPrimes {
  u32_t p[LUPAS_PRIME_BOUND] = {};
  // 1 / p modulo 2^64 and the largest multiple of p over p: x is a multiple
  // of p exactly when x / p modulo 2^64 (x times the inverse) is at most that.
  u64_t inverse[LUPAS_PRIME_BOUND] = {};
  u64_t limit[LUPAS_PRIME_BOUND] = {};
  // The residues of k mod p at which p divides k, 2k - 1, 4k + 1 and 4k + 3.
  u32_t root[LUPAS_PRIME_BOUND][4] = {};
  u32_t count = 0;
};

constexpr LupasPrimes lupas_primes() {
  LupasPrimes t;
  for (u32_t p = 3; p <= LUPAS_PRIME_BOUND; p += 2) {
    bool prime = true;
    for (u32_t d = 3; d * d <= p; d += 2)
      if (p % d == 0) prime = false;
    if (!prime) continue;
    const u32_t inv4 = p % 4 == 1 ? (3 * p + 1) / 4 : (p + 1) / 4;
    t.p[t.count] = p;
    u64_t inv = p;
    for (int i = 0; i < 5; i++) inv *= 2 - (u64_t)p * inv;
    t.inverse[t.count] = inv;
    t.limit[t.count] = ~(u64_t)0 / p;
    t.root[t.count][0] = 0;
    t.root[t.count][1] = (p + 1) / 2;
    t.root[t.count][2] = (p - inv4) % p;
    t.root[t.count][3] = (p - 3 * inv4 % p) % p;
    t.count++;
  }
  return t;
}
constexpr LupasPrimes LUPAS_PRIMES = lupas_primes();

constexpr u32_t LUPAS_PRIME_COUNT = LUPAS_PRIMES.count;

// One prime (index into LUPAS_PRIMES) of one term, with its exponents in the
// term's R and Q.
// A term's exponents stay below 3 * 40 (k < 2^62, and k, 2k - 1 coprime),
// a node's below 2^16.
struct PrimeExponents {
  u16_t prime;
  u8_t r;
  u8_t q;
};
static_assert(LUPAS_PRIME_COUNT < 65536 && LUPAS_REDUCED_TERMS * 120 < 65536, "exponents fit their fields");

// A node's exponents of every prime of the table in its R and in its Q.
struct NodeExponents {
  u16_t r[LUPAS_PRIME_COUNT];
  u16_t q[LUPAS_PRIME_COUNT];
};

// The factors of one leaf: each term's primes (LUPAS_TERM_FACTORS entries a
// term), and the exponents of node [lo, hi) at slot lo - first once a merge
// has divided factors out of it (a smaller node has the sum of its terms').
struct LupasLists {
  PrimeExponents entry[LUPAS_REDUCED_TERMS * LUPAS_TERM_FACTORS];
  u32_t length[LUPAS_REDUCED_TERMS];
  NodeExponents node[LUPAS_REDUCED_TERMS];
  // 1 / p modulo 2^61 - 1, for the hashes of the quotients.
  u64_t inverse[LUPAS_PRIME_COUNT];
};

// Merges of fewer terms divide nothing: the primes they share are few, and
// stay for the merges above, which divide them out with the rest.
constexpr u64_t LUPAS_REDUCED_MERGE = 8;

// The exponent of prime i in a multiple x of it.
u32_t valuation(u64_t x, u32_t i) {
  const u64_t inv = LUPAS_PRIMES.inverse[i], limit = LUPAS_PRIMES.limit[i];
  u32_t v = 1;
  for (x *= inv; x * inv <= limit; x *= inv) v++;
  return v;
}

// Each term's primes, in increasing order.
void sieve_terms(LupasLists& lists, u64_t first, u64_t end) {
  const u32_t n = (u32_t)(end - first);
  for (u32_t t = 0; t < n; t++) lists.length[t] = 0;
  for (u32_t i = 0; i < LUPAS_PRIME_COUNT; i++) {
    const u32_t p = LUPAS_PRIMES.p[i];
    // A 32-bit remainder where it does: the faster division.
    const u32_t r0 = first + 1 <= 0xFFFFFFFFu ? (u32_t)(first + 1) % p : (u32_t)((first + 1) % p);
    for (int f = 0; f < 4; f++) {
      const u32_t root = LUPAS_PRIMES.root[i][f];
      for (u32_t t = root >= r0 ? root - r0 : root + p - r0; t < n; t += p) {
        const u64_t k = first + 1 + t;
        const u64_t x = f == 0 ? k : f == 1 ? 2 * k - 1 : f == 2 ? 4 * k + 1 : 4 * k + 3;
        const u32_t v = valuation(x, i);
        PrimeExponents* list = lists.entry + (upL_t)t * LUPAS_TERM_FACTORS;
        u32_t& len = lists.length[t];
        if (len == 0 || list[len - 1].prime != i) list[len++] = PrimeExponents{(u16_t)i, 0, 0};
        if (f == 0) list[len - 1].r = (u8_t)(list[len - 1].r + 3 * v);
        if (f == 1) list[len - 1].r = (u8_t)(list[len - 1].r + v);
        if (f >= 2) list[len - 1].q = (u8_t)(list[len - 1].q + 2 * v);
      }
    }
  }
}

// x = x / (d[0] d[1] ... d[k-1]) for odd words whose product divides x: each
// word passes through the k quotient steps in turn, so the k borrow chains
// overlap. A borrow left at the top means the product did not divide.
template <typename W>
void divide_exact_words(BasicInt<W>& x, const W* d, const W* inv, u32_t k, const char* where) {
  constexpr u32_t STEP = 8;
  for (u32_t j0 = 0; j0 < k; j0 += STEP) {
    const u32_t n = std::min(STEP, k - j0);
    W borrow[STEP] = {};
    for (upL_t i = 0; i < x.L; i++) {
      W s = x.T[i];
      for (u32_t j = 0; j < n; j++) {
        const W q = (W)(s - borrow[j]) * inv[j0 + j];
        W hi;
        kzp::mul_wide(q, d[j0 + j], hi);
        borrow[j] = hi + (W)(s < borrow[j]);
        s = q;
      }
      x.T[i] = s;
    }
    for (u32_t j = 0; j < n; j++)
      if (borrow[j] != 0)
        kzp::assertion_failure("Internal Error:   ", where, "A common factor does not divide.");
    while (x.L > 0 && x.T[x.L - 1] == 0) x.L--;
  }
}

// Divides R1 and Q2 by the common factor of a merge whose left half has the
// exponents x and right half y (the primes of R1 in x.r, of Q2 in y.q), and
// sets out to the merged range's; inverse holds 1 / p modulo 2^61 - 1.
template <typename W>
void divide_common_factor(const NodeExponents& x, const NodeExponents& y, NodeExponents& out, BasicInt<W>& R1,
                          BasicInt<W>& Q2, const u64_t* inverse, const char* where) {
  // Words of primes, divided out of both numbers a batch at a time.
  constexpr u32_t BATCH = 32;
  W d[BATCH], inv[BATCH];
  u32_t k = 0;
  auto flush = [&] {
    for (u32_t j = 0; j < k; j++) {
      W v = d[j];  // correct to 3 bits for odd d; each step doubles them
      for (int i = 0; i < 5; i++) v *= (W)(2 - d[j] * v);
      inv[j] = v;
    }
    divide_exact_words(R1, d, inv, k, where);
    divide_exact_words(Q2, d, inv, k, where);
    k = 0;
  };
  // The exponents first, over all primes at once; then the primes shared.
  u16_t common[LUPAS_PRIME_COUNT];
  for (u32_t i = 0; i < LUPAS_PRIME_COUNT; i++) {
    const u16_t g = std::min(x.r[i], y.q[i]);
    common[i] = g;
    out.r[i] = (u16_t)(x.r[i] - g + y.r[i]);
    out.q[i] = (u16_t)(x.q[i] + y.q[i] - g);
  }
  W c = 1;
  u64_t h = 1;
  for (u32_t i = 0; i < LUPAS_PRIME_COUNT; i++) {
    const u32_t g = common[i];
    if (g == 0) continue;
    const W p = (W)LUPAS_PRIMES.p[i];
    for (u32_t e = 0; e < g; e++) {
      if (c > (W) ~(W)0 / p) {
        d[k++] = c;
        c = 1;
        if (k == BATCH) flush();
      }
      c *= p;
      h = kzp::hash61_mul(h, inverse[i]);
    }
  }
  if (c != 1) d[k++] = c;
  if (k != 0) flush();
  R1.hash = kzp::hash61_mul(R1.hash, h);
  Q2.hash = kzp::hash61_mul(Q2.hash, h);
}

// The exponents of node [lo, hi) into x.
void node_exponents(NodeExponents& x, const LupasLists& lists, u64_t first, u64_t lo, u64_t hi) {
  if (hi - lo >= LUPAS_REDUCED_MERGE) {
    x = lists.node[lo - first];
    return;
  }
  std::fill(x.r, x.r + LUPAS_PRIME_COUNT, 0);
  std::fill(x.q, x.q + LUPAS_PRIME_COUNT, 0);
  for (u64_t t = lo - first; t < hi - first; t++) {
    const PrimeExponents* e = lists.entry + (upL_t)t * LUPAS_TERM_FACTORS;
    for (u32_t j = 0; j < lists.length[t]; j++) {
      x.r[e[j].prime] = (u16_t)(x.r[e[j].prime] + e[j].r);
      x.q[e[j].prime] = (u16_t)(x.q[e[j].prime] + e[j].q);
    }
  }
}

// At the merge of [lo, mid) and [mid, hi): divides R1 and Q2 by their common
// factor, one word of primes at a time, and keeps the merged node's
// exponents at slot lo.
template <typename W>
void reduce_merge(LupasLists& lists, BasicInt<W>& R1, BasicInt<W>& Q2, u64_t first, u64_t lo, u64_t mid, u64_t hi) {
  if (hi - lo < LUPAS_REDUCED_MERGE) return;
  NodeExponents a, b;
  node_exponents(a, lists, first, lo, mid);
  node_exponents(b, lists, first, mid, hi);
  divide_common_factor(a, b, lists.node[lo - first], R1, Q2, lists.inverse, "Catalan_Lupas_BSR_End()");
}

LupasLists& lupas_lists() {
  thread_local std::unique_ptr<LupasLists> lists;
  if (!lists) {
    lists = std::make_unique<LupasLists>();
    for (u32_t i = 0; i < LUPAS_PRIMES.count; i++) {
      u64_t x = LUPAS_PRIMES.p[i];
      kzp::pow_mod_M61(x, kzp::HASH61_P - 2);
      lists->inverse[i] = x;
    }
  }
  return *lists;
}

// ---- Merges above the leaf ---------------------------------------------------
//
// The engine merges leaves and then larger ranges; their halves still share
// the small primes of the table. Each thread keeps the exponents of the ranges
// it has computed whose merge is still to come (a leaf's from its own merges,
// a merged range's from its halves'), and the merge of [a, m) and [m, b)
// divides R1 and Q2 by the common factor read off the two halves' exponents,
// as the leaf's own merges do. A half whose exponents are not at hand (a range
// computed elsewhere) leaves its merge, and the merges above it, undivided.
//
// Above the leaf most of what two halves share lies in primes beyond the
// table, so the factor per merge is short; the division, one pass over each
// number per batch of words of primes, stays small beside the products up to
// the largest merges the engine runs in one thread.

// A computed range and its exponents; first == end marks a free slot.
struct KeptRange {
  u64_t first = 0;
  u64_t end = 0;
  NodeExponents x;
};

// Ranges waiting for their merge: one per level of the recursion in this
// thread, and a few more.
constexpr u32_t KEPT_RANGES = 64;

struct KeptRanges {
  KeptRange slot[KEPT_RANGES];
  u32_t next = 0;  // the slot to overwrite when none is free

  KeptRange* find(u64_t first, u64_t end) {
    for (KeptRange& r : slot)
      if (r.first == first && r.end == end && first != end) return &r;
    return nullptr;
  }
  NodeExponents& keep(u64_t first, u64_t end) {
    KeptRange* r = find(first, end);
    for (u32_t i = 0; r == nullptr && i < KEPT_RANGES; i++)
      if (slot[i].first == slot[i].end) r = &slot[i];
    if (r == nullptr) {
      r = &slot[next];
      next = (next + 1) % KEPT_RANGES;
    }
    r->first = first;
    r->end = end;
    return r->x;
  }
};

KeptRanges& kept_ranges() {
  thread_local std::unique_ptr<KeptRanges> kept;
  if (!kept) kept = std::make_unique<KeptRanges>();
  return *kept;
}

// Merges of more terms divide nothing (nor keep exponents for the merges
// above): past that the division costs more than the shorter products save.
constexpr u64_t LUPAS_MERGE_TERMS = 2048;
// A range's exponent of p is at most 4 per term over p - 1 and 4 log_p of its
// largest factor: the exponents of these ranges fit their fields.
static_assert(2 * LUPAS_MERGE_TERMS + 4 * 64 < 65536, "exponents fit their fields");

template <typename W>
void reduce_above_leaf(BasicInt<W>& R1, BasicInt<W>& Q2, u64_t a, u64_t m, u64_t b) {
  KeptRanges& kept = kept_ranges();
  KeptRange* lo = kept.find(a, m);
  KeptRange* hi = kept.find(m, b);
  if (b - a > LUPAS_MERGE_TERMS) {
    // The halves' slots are free for the ranges still to come.
    if (lo != nullptr) lo->first = lo->end = 0;
    if (hi != nullptr) hi->first = hi->end = 0;
    return;
  }
  if (lo == nullptr || hi == nullptr) {
    // Exponents kept for [a, b) by an earlier run would not describe the
    // undivided numbers: the merges above must not read them.
    if (KeptRange* r = kept.find(a, b)) r->first = r->end = 0;
    return;
  }
  NodeExponents out;
  divide_common_factor(lo->x, hi->x, out, R1, Q2, lupas_lists().inverse, "Catalan_Lupas_reduce_halves()");
  lo->first = lo->end = hi->first = hi->end = 0;
  kept.keep(a, b) = out;
}

}  // namespace

template <typename W>
void Catalan_Lupas_BSR_End1(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2,
                            u64_t first, u64_t end) {
  auto term = [](BasicInt<W>& p, BasicInt<W>& q, BasicInt<W>& r, u64_t k) { lupas_term<W>(p, q, r, k); };
  p2b3_leaf_split(term, true, P, Q, R, S1, S2, first, end);
}

template <typename W>
void Catalan_Lupas_BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2,
                           u64_t first, u64_t end) {
  if (end - first > LUPAS_REDUCED_TERMS)
    kzp::assertion_failure("Invalid Function Parameters:   ", "Catalan_Lupas_BSR_End()",
                           "The range is longer than the leaf's factor lists.");
  LupasLists& lists = lupas_lists();
  sieve_terms(lists, first, end);
  auto term = [](BasicInt<W>& p, BasicInt<W>& q, BasicInt<W>& r, u64_t k) { lupas_term<W>(p, q, r, k); };
  auto reduce = [&lists, first](BasicInt<W>& R1, BasicInt<W>& Q2, u64_t lo, u64_t mid, u64_t hi) {
    reduce_merge<W>(lists, R1, Q2, first, lo, mid, hi);
  };
  p2b3_leaf_split(term, reduce, true, P, Q, R, S1, S2, first, end);
  node_exponents(kept_ranges().keep(first, end), lists, first, first, end);
}

template <typename W>
void Catalan_Lupas_reduce_halves(BasicInt<W>& R1, BasicInt<W>& Q2, u64_t a, u64_t m, u64_t b) {
  reduce_above_leaf<W>(R1, Q2, a, m, b);
}

template <typename W>
void Catalan_Huvent_BSR_End(ExactFloat<W>& P, ExactFloat<W>& Q, u64_t a) {
  // 32-bit words need twice the words; the report then counts 64-bit words.
  const upL_t need = 18 * (8 / sizeof(W));
  const upL_t per = 8 / sizeof(W);
  if (P.AL < need) kzp::throw_BufferTooSmall("Catalan_Huvent_BSR_End()", P.AL / per, 18);
  if (Q.AL < need) kzp::throw_BufferTooSmall("Catalan_Huvent_BSR_End()", Q.AL / per, 18);
  const u64_t factors[9] = {2 * a + 1,  4 * a + 1,  4 * a + 3,  6 * a + 1,  6 * a + 5,
                            12 * a + 1, 12 * a + 5, 12 * a + 7, 12 * a + 11};
  SmallNat<18> q(1);
  for (u64_t f : factors) q.mul(f).mul(f);
  // Horner's rule from the top coefficient; the negative low coefficients are
  // subtracted (the value stays positive for a >= 1).
  SmallNat<18> p((u64_t)HUVENT_POLY[16]);
  for (int i = 15; i >= 0; i--) {
    p.mul(a);
    if (HUVENT_POLY[i] >= 0)
      p.add((u64_t)HUVENT_POLY[i]);
    else
      p.sub((u64_t)0 - (u64_t)HUVENT_POLY[i]);
  }
  store_exact(Q, q);
  store_exact(P, p);
  P <<= -(s64_t)(6 * a);
}

#define INSTANTIATE(W)                                                                                                 \
  template void Catalan_Lupas_BSR_End1<W>(BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, u64_t, \
                                          u64_t);                                                                      \
  template void Catalan_Lupas_BSR_End<W>(BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, u64_t,  \
                                         u64_t);                                                                       \
  template void Catalan_Lupas_reduce_halves<W>(BasicInt<W>&, BasicInt<W>&, u64_t, u64_t, u64_t);                  \
  template void Catalan_Huvent_BSR_End<W>(ExactFloat<W>&, ExactFloat<W>&, u64_t);
INSTANTIATE(kzp::u32_t)
INSTANTIATE(kzp::u64_t)
#undef INSTANTIATE

}  // namespace tarnex
