// The residue operations on one vector of eight residues of one prime, in
// portable form: one lane at a time. The kernels of the 32-bit NTT are written
// once over an operations type; this one serves corvo and is the reference of
// the AVX2 type (n32_vector_ops_avx2.h), which computes the same values.
#pragma once
#include "platform/isa.h"
#include "multiply/ntt32/n32_residue.h"
#include "multiply/ntt32/n32_table.h"

namespace kzp {
TARNEX_ISA_BEGIN

struct N32_PortableOps {
  struct V {
    u32_t l[8];
  };
  // Eight factors (canonical) and their companions.
  struct Tw {
    u32_t w[8], c[8];
  };
  u32_t p, neg_p, rlo, rhi;
  explicit N32_PortableOps(const N32_PrimeBlock* b)
      : p(b->header.p.l[0]), neg_p(b->header.neg_p.l[0]), rlo(b->header.recip_lo.l[0]), rhi(b->header.recip_hi.l[0]) {}

  static V load(const u32_t* a) {
    V v;
    for (int i = 0; i < 8; i++) v.l[i] = a[i];
    return v;
  }
  static void store(u32_t* a, const V& v) {
    for (int i = 0; i < 8; i++) a[i] = v.l[i];
  }
  // The transform buffer's accesses: streaming in the vector form.
  static V stream_load(const u32_t* a) { return load(a); }
  static void stream(u32_t* a, const V& v) { store(a, v); }
  static void fence() {}
  static void prefetch(const void*) {}
  static V zero() { return V{}; }
  static V broadcast(u32_t x) {
    V v;
    for (int i = 0; i < 8; i++) v.l[i] = x;
    return v;
  }

  static Tw pair(const N32_Pair& t) {
    Tw r;
    for (int i = 0; i < 8; i++) r.w[i] = t.w, r.c[i] = t.c;
    return r;
  }
  static Tw vec(const N32_VecPair& t) {
    Tw r;
    for (int i = 0; i < 8; i++) r.w[i] = t.w.l[i], r.c[i] = t.c.l[i];
    return r;
  }
  static Tw vec(const N32_Vec& w, const N32_Vec& c) {
    Tw r;
    for (int i = 0; i < 8; i++) r.w[i] = w.l[i], r.c[i] = c.l[i];
    return r;
  }

  V add(const V& a, const V& b) const {
    V r;
    for (int i = 0; i < 8; i++) r.l[i] = n32_add(a.l[i], b.l[i], p);
    return r;
  }
  V sub(const V& a, const V& b) const {
    V r;
    for (int i = 0; i < 8; i++) r.l[i] = n32_sub(a.l[i], b.l[i], p);
    return r;
  }
  V reduce(const V& a) const {
    V r;
    for (int i = 0; i < 8; i++) r.l[i] = n32_reduce(a.l[i], p);
    return r;
  }
  // a + b, uncorrected.
  static V add_lazy(const V& a, const V& b) {
    V r;
    for (int i = 0; i < 8; i++) r.l[i] = a.l[i] + b.l[i];
    return r;
  }
  // a - b + p, uncorrected.
  V sub_lazy(const V& a, const V& b) const {
    V r;
    for (int i = 0; i < 8; i++) r.l[i] = a.l[i] - b.l[i] + p;
    return r;
  }
  // x*w in [0, 2p), any 32-bit x.
  V mul_lazy(const V& x, const Tw& t) const {
    V r;
    for (int i = 0; i < 8; i++) r.l[i] = n32_mul_lazy(x.l[i], t.w[i], t.c[i], neg_p);
    return r;
  }
  V mul(const V& x, const Tw& t) const { return reduce(mul_lazy(x, t)); }
  // The companions of canonical values.
  V companion(const V& w) const {
    V r;
    for (int i = 0; i < 8; i++) r.l[i] = n32_companion(w.l[i], rlo, rhi, p);
    return r;
  }
  Tw own(const V& w) const {
    Tw t;
    const V c = companion(w);
    for (int i = 0; i < 8; i++) t.w[i] = w.l[i], t.c[i] = c.l[i];
    return t;
  }
  // x*y in [0, 2p) for canonical y (its companion computed here), any x.
  V mul_values(const V& x, const V& y) const { return mul_lazy(x, own(y)); }

  // The three in-vector levels of one vector in place (spans 4, 2, 1; lane
  // factors lt[1] for span 4, lt[0] for span 2): canonical in, canonical out,
  // the lanes left where the butterflies put them.
  void lanes_forward(u32_t* y, const N32_VecPair* lt) const {
    for (int l = 0; l < 4; l++) {
      const u32_t s = n32_add(y[l], y[l + 4], p);
      y[l + 4] = n32_mul(y[l] - y[l + 4] + p, lt[1].w.l[l], lt[1].c.l[l], p);
      y[l] = s;
    }
    for (int l : {0, 1, 4, 5}) {
      // the span-2 factor of lane l sits where the vector form has it
      const int f = (l & 1) | (l & 4 ? 2 : 0);
      const u32_t s = n32_add(y[l], y[l + 2], p);
      y[l + 2] = n32_mul(y[l] - y[l + 2] + p, lt[0].w.l[f], lt[0].c.l[f], p);
      y[l] = s;
    }
    for (int l = 0; l < 8; l += 2) {
      const u32_t s = n32_add(y[l], y[l + 1], p);
      y[l + 1] = n32_sub(y[l], y[l + 1], p);
      y[l] = s;
    }
  }
  // Its inverse, lazy in and lazy out.
  void lanes_inverse(u32_t* z, const N32_VecPair* lt) const {
    for (int l = 0; l < 8; l += 2) n32_inv_butterfly(z[l], z[l + 1], p);
    for (int l : {0, 1, 4, 5}) {
      const int f = (l & 1) | (l & 4 ? 2 : 0);
      n32_inv_butterfly(z[l], z[l + 2], lt[0].w.l[f], lt[0].c.l[f], p);
    }
    for (int l = 0; l < 4; l++) n32_inv_butterfly(z[l], z[l + 4], lt[1].w.l[l], lt[1].c.l[l], p);
  }

  // The in-vector levels of two working vectors a and b, then the storage order
  // of the row: a = lanes 0, 2, 4, 6 of a and of b, b = lanes 1, 3, 5, 7 of both.
  void vec8_forward(V& a, V& b, const N32_VecPair* lt) const {
    lanes_forward(a.l, lt);
    lanes_forward(b.l, lt);
    const V x = a, y = b;
    for (int l = 0; l < 4; l++) {
      a.l[l] = x.l[2 * l], a.l[4 + l] = y.l[2 * l];
      b.l[l] = x.l[2 * l + 1], b.l[4 + l] = y.l[2 * l + 1];
    }
  }
  // Its inverse on lazy inputs in the storage order: working vectors back, lazy.
  void vec8_inverse(V& a, V& b, const N32_VecPair* lt) const {
    const V x = a, y = b;
    for (int l = 0; l < 4; l++) {
      a.l[2 * l] = x.l[l], b.l[2 * l] = x.l[4 + l];
      a.l[2 * l + 1] = y.l[l], b.l[2 * l + 1] = y.l[4 + l];
    }
    lanes_inverse(a.l, lt);
    lanes_inverse(b.l, lt);
  }
  // One vector alone (rows of an odd number of vectors): the same levels, the
  // lanes stored in place.
  void vec8_forward(V& a, const N32_VecPair* lt) const { lanes_forward(a.l, lt); }
  void vec8_inverse(V& a, const N32_VecPair* lt) const { lanes_inverse(a.l, lt); }
};

TARNEX_ISA_END
}  // namespace kzp
