// The residue operations on one 4-lane vector, in portable form: four residues of
// one prime handled one lane at a time. The kernels are written once over an
// operations type; this one serves corvo and is the reference of the AVX2 type
// (n64_vector_ops_avx2.h), which computes the same values.
#pragma once
#include "multiply/ntt64/n64_residue.h"
#include "multiply/ntt64/n64_table.h"

namespace kzp {

struct N64_PortableOps {
  struct V {
    u64_t l[4];
  };
  struct Tw {
    u64_t w[4], c[4];
  };
  u64_t p, rlo, rhi;
  explicit N64_PortableOps(const N64_PrimeBlock* b) : p(b->p), rlo(b->header.recip_lo[0]), rhi(b->header.recip_hi[0]) {}

  static V load(const u64_t* a) { return {{a[0], a[1], a[2], a[3]}}; }
  static void store(u64_t* a, const V& v) {
    for (int i = 0; i < 4; i++) a[i] = v.l[i];
  }
  static void stream(u64_t* a, const V& v) { store(a, v); }
  static void fence() {}
  static Tw pair(const N64_TwiddlePair& t) { return {{t.w, t.w, t.w, t.w}, {t.c, t.c, t.c, t.c}}; }
  // A stored twiddle with its companion.
  static Tw shoup(const N64_ShoupTwiddle& t) {
    return {{t.w[0], t.w[1], t.w[2], t.w[3]}, {t.c[0], t.c[1], t.c[2], t.c[3]}};
  }
  static Tw group(const N64_TwiddleGroup& g) {
    return {{g.w[0], g.w[1], g.w[2], g.w[3]}, {g.c[0], g.c[1], g.c[2], g.c[3]}};
  }

  V add_mod(const V& a, const V& b) const {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = n64_add_mod(a.l[i], b.l[i], p);
    return r;
  }
  V sub_mod(const V& a, const V& b) const {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = n64_sub_mod(a.l[i], b.l[i], p);
    return r;
  }
  V reduce(const V& a) const {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = n64_reduce_lazy(a.l[i], p);
    return r;
  }
  static V add(const V& a, const V& b) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = a.l[i] + b.l[i];
    return r;
  }
  // a - b + p
  V sub_lazy(const V& a, const V& b) const {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = a.l[i] - b.l[i] + p;
    return r;
  }
  V twmul(const V& t, const Tw& w) const {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = twiddle_mul(t.l[i], w.w[i], w.c[i], p);
    return r;
  }
  V mul(const V& t, const Tw& w) const { return reduce(twmul(t, w)); }
  // the twiddle of data values x < p
  Tw own(const V& x) const {
    Tw t;
    for (int i = 0; i < 4; i++) t.w[i] = x.l[i], t.c[i] = n64_companion(x.l[i], rlo, rhi, p);
    return t;
  }

  // Running twiddles of the twiddle levels: kept as they are here; the vector
  // form keeps them in another form and gives the same products.
  static V run_enter(const V& a) { return a; }
  V run_mul(const V& x, const V& r) const { return mul(x, own(r)); }
  static V run_leave(const V& r) { return r; }

  // Radix-4 stage of a pair of vectors (groups G0 = points of a, G1 = points of b):
  // out a = [F0(G0), F1(G0), F0(G1), F1(G1)], out b = [F2(G0), F3(G0), F2(G1), F3(G1)].
  void radix4_forward(V& a, V& b, const N64_TwiddleGroup& r4) const {
    u64_t w = r4.w[1], c = r4.c[1];
    u64_t F[2][4];
    const V* in[2] = {&a, &b};
    for (int g = 0; g < 2; g++) {
      const u64_t* y = in[g]->l;
      u64_t a0 = y[0], a2 = y[2], a1 = y[1], a3 = y[3];
      n64_fwd_butterfly(a0, a2, r4.w[0], r4.c[0], p);
      n64_fwd_butterfly(a1, a3, w, c, p);
      n64_fwd_butterfly(a0, a1, p);
      n64_fwd_butterfly(a2, a3, p);
      F[g][0] = a0, F[g][2] = a1, F[g][1] = a2, F[g][3] = a3;
    }
    a = {{F[0][0], F[0][1], F[1][0], F[1][1]}};
    b = {{F[0][2], F[0][3], F[1][2], F[1][3]}};
  }
  // Its inverse, lazily reduced, without the factor 4.
  void radix4_inverse(V& a, V& b, const N64_TwiddleGroup& ir4) const {
    u64_t F[2][4] = {{a.l[0], a.l[1], b.l[0], b.l[1]}, {a.l[2], a.l[3], b.l[2], b.l[3]}};
    V out[2];
    for (int g = 0; g < 2; g++) {
      u64_t a0 = n64_reduce_lazy(F[g][0], p), a1 = n64_reduce_lazy(F[g][1], p);
      u64_t a2 = n64_reduce_lazy(F[g][2], p), a3 = n64_reduce_lazy(F[g][3], p);
      // (F0, F2) and (F1, F3) without twiddle
      n64_inv_butterfly(a0, a2, p);
      n64_inv_butterfly(a1, a3, p);
      // then (s0, s1) with 1 and (d0, d1) with the inverse fourth root
      n64_inv_butterfly(a0, a1, ir4.w[0], ir4.c[0], p);
      n64_inv_butterfly(a2, a3, ir4.w[1], ir4.c[1], p);
      out[g] = {{a0, a2, a1, a3}};
    }
    a = out[0];
    b = out[1];
  }
};

}  // namespace kzp
