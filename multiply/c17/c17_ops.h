// The portable lane operations of the 48-bit NTT kernels: four lanes as plain
// integers over the scalar model of c17_residue.h.
#pragma once
#include "multiply/c17/c17_residue.h"
#include "multiply/c17/c17_tables.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN

struct C17_PortableOps {
  struct V {
    u64_t l[4];
  };
  struct F {
    u64_t w[4], c[4];
  };
  struct K {
    C17_ScalarConstants s[4];
  };

  static K constants(const C17_PrimeConstants& pc) {
    K k;
    for (int l = 0; l < 4; l++) k.s[l] = c17_scalar_constants(pc.prime[l]);
    return k;
  }
  static V load(const u64_t* p) { return {{p[0], p[1], p[2], p[3]}}; }
  static void store(u64_t* p, const V& v) {
    for (int l = 0; l < 4; l++) p[l] = v.l[l];
  }
  static V set1(u64_t x) { return {{x, x, x, x}}; }
  static V add(const V& a, const V& b) {
    return {{a.l[0] + b.l[0], a.l[1] + b.l[1], a.l[2] + b.l[2], a.l[3] + b.l[3]}};
  }
  static V sub(const V& a, const V& b) {
    return {{a.l[0] - b.l[0], a.l[1] - b.l[1], a.l[2] - b.l[2], a.l[3] - b.l[3]}};
  }
  // The lane moves of the row kernels' last two levels: the 128-bit halves
  // (a0, a1, b0, b1), (a2, a3, b2, b3); the 64-bit interleaves (a0, b0, a2,
  // b2), (a1, b1, a3, b3).
  static V halves_lo(const V& a, const V& b) { return {{a.l[0], a.l[1], b.l[0], b.l[1]}}; }
  static V halves_hi(const V& a, const V& b) { return {{a.l[2], a.l[3], b.l[2], b.l[3]}}; }
  static V unpack_lo(const V& a, const V& b) { return {{a.l[0], b.l[0], a.l[2], b.l[2]}}; }
  static V unpack_hi(const V& a, const V& b) { return {{a.l[1], b.l[1], a.l[3], b.l[3]}}; }
  static F factor(const C17_VectorPair& p) {
    F f;
    for (int l = 0; l < 4; l++) f.w[l] = p.w[l], f.c[l] = p.c[l];
    return f;
  }
  // The factor of canonical lanes, companions by the Barrett steps.
  static F factor_of(const V& w, const K& k) {
    F f;
    for (int l = 0; l < 4; l++) f.w[l] = w.l[l], f.c[l] = c17s::C17_companion(w.l[l], k.s[l]);
    return f;
  }
  static void store_factor(C17_VectorPair* out, const F& f) {
    for (int l = 0; l < 4; l++) out->w[l] = f.w[l], out->c[l] = f.c[l];
  }
  // Lazy x times a factor: reduced.
  static V mulmod(const V& x, const F& f, const K& k) {
    V r;
    for (int l = 0; l < 4; l++) r.l[l] = c17s::C17_mulmod_fixed(x.l[l] + k.s[l].bias, f.w[l], f.c[l], k.s[l]);
    return r;
  }
  // Lazy a times lazy b.
  static V mul_lazy(const V& a, const V& b, const K& k) { return mulmod(a, factor_of(canonical(b, k), k), k); }
  // Lazy a times canonical b.
  static V mul_canonical(const V& a, const V& b, const K& k) { return mulmod(a, factor_of(b, k), k); }
  // A running twiddle (canonical here): x times it, and it times a step.
  using T = V;
  static T twiddle(const V& canonical) { return canonical; }
  static V mul_twiddle(const V& x, const T& m, const K& k) { return mulmod(x, factor_of(m, k), k); }
  static T advance_twiddle(const T& m, const F& step, const K& k) { return normalize(mulmod(m, step, k), k); }
  static V twiddle_canonical(const T& m, const K&) { return m; }
  static V reduce(const V& x, const K& k) {
    V r;
    for (int l = 0; l < 4; l++) r.l[l] = c17s::C17_reduce(x.l[l] + k.s[l].bias, k.s[l]);
    return r;
  }
  // A reduced lane (a product's result) to canonical.
  static V normalize(const V& x, const K& k) {
    V r;
    for (int l = 0; l < 4; l++) r.l[l] = c17s::C17_canonical(x.l[l], k.s[l]);
    return r;
  }
  static V canonical(const V& x, const K& k) {
    V r;
    for (int l = 0; l < 4; l++) r.l[l] = c17s::C17_reduce_canonical(x.l[l] + k.s[l].bias, k.s[l]);
    return r;
  }
  // acc*2^48 + F through the factor T (acc in [0, 2^52)).
  static V horner(const V& acc, const V& field, const F& T, const K& k) {
    V r;
    for (int l = 0; l < 4; l++) r.l[l] = c17s::C17_horner48(acc.l[l], field.l[l], T.w[l], T.c[l], k.s[l]);
    return r;
  }
  // Sixteen canonical residues (the lanes of a, b, c, d in order) to one
  // packed unit of three vectors at dst (c17_packed.h), and back.
  static void pack16(void* dst, const V& a, const V& b, const V& c, const V& d) {
    u64_t* w = (u64_t*)dst;
    for (int l = 0; l < 4; l++) {
      w[l] = a.l[l] | d.l[l] << 48;
      w[4 + l] = b.l[l] | (d.l[l] >> 16) << 48;
      w[8 + l] = c.l[l] | (d.l[l] >> 32) << 48;
    }
  }
  static void unpack16(const void* src, V& a, V& b, V& c, V& d) {
    const u64_t* w = (const u64_t*)src;
    for (int l = 0; l < 4; l++) {
      a.l[l] = w[l] & C17_MASK48, b.l[l] = w[4 + l] & C17_MASK48, c.l[l] = w[8 + l] & C17_MASK48;
      d.l[l] = w[l] >> 48 | (w[4 + l] >> 48) << 16 | (w[8 + l] >> 48) << 32;
    }
  }
  // The same for the packed transform rows, which the AVX2 form reads and
  // writes with streaming accesses (32-byte aligned); fence orders the
  // streaming stores before anything that follows.
  static void pack16_stream(void* dst, const V& a, const V& b, const V& c, const V& d) { pack16(dst, a, b, c, d); }
  static void unpack16_stream(const void* src, V& a, V& b, V& c, V& d) { unpack16(src, a, b, c, d); }
  static void fence() {}
  // A hint that the line at p is read soon, once.
  static void prefetch_once(const void*) {}
  // A hint that the line at p is read soon, into every cache level.
  static void prefetch_all(const void*) {}
  // Four points of a group of L < 4 primes (lanes 0 .. L-1 of x[0..3]) to the
  // L vectors of their residue stream, and back (the other lanes zero).
  static void to_stream(u32_t L, const V* x, V* s) {
    for (u32_t q = 0; q < 4 * L; q++) s[q / 4].l[q % 4] = x[q / L].l[q % L];
  }
  static void from_stream(u32_t L, const V* s, V* x) {
    for (u32_t i = 0; i < 4; i++)
      for (u32_t l = 0; l < 4; l++) x[i].l[l] = l < L ? s[(i * L + l) / 4].l[(i * L + l) % 4] : 0;
  }
  // A nonnegative value below 2^52 to canonical.
  static V canonical_nonneg(const V& y, const K& k) {
    V r;
    for (int l = 0; l < 4; l++) r.l[l] = c17s::C17_reduce_canonical(y.l[l], k.s[l]);
    return r;
  }
};

TARNEX_ISA_END
}  // namespace kzp
