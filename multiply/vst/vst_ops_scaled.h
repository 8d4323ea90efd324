// The lane operations of the VST kernels on scaled doubles: corvo's kernels, on
// its x87 unit. In the unit a residue rho is the double rho*2^-25 and the exact
// product is built from products of its integer and fractional parts
// (vst_scaled.h), without fused multiply-add. Memory keeps the formats both
// programs share (residues as integer-valued doubles, 48-bit packed blocks), so
// the tables, packed rows and swap files are the same in both programs: a load
// scales by 2^-25 and a store by 2^25, both exact.
//
// The residues are congruent to those of the other sets, and within the same
// bounds up to the product's slightly larger rounding term; the CRT limbs are
// the same integers.
#pragma once
#include <cstring>
#include "platform/isa.h"
#include "multiply/vst/vst_arith.h"
#include "multiply/vst/vst_ops.h"
#include "multiply/vst/vst_scaled.h"
#include "platform/types.h"

namespace kzp {
TARNEX_ISA_BEGIN

struct VST_ScaledOps {
  struct V {
    double l[4];
  };
  using Prime = vst::scaled::Prime;
  static constexpr bool VECTOR = false;
  static constexpr double IN = vst::scaled::TWO_M25, OUT = vst::scaled::TWO_25;

  [[gnu::always_inline]] static Prime prime(const double* p4, const double* h4) {
    return vst::scaled::prime(p4[0], h4[0]);
  }
  [[gnu::always_inline]] static V load(const double* a) { return {{a[0] * IN, a[1] * IN, a[2] * IN, a[3] * IN}}; }
  [[gnu::always_inline]] static void store(double* a, const V& v) {
    for (int i = 0; i < 4; i++) a[i] = v.l[i] * OUT;
  }
  [[gnu::always_inline]] static V set1(double x) {
    const double v = x * IN;
    return {{v, v, v, v}};
  }
  [[gnu::always_inline]] static V load4(double a, double b, double c, double d) {
    return {{a * IN, b * IN, c * IN, d * IN}};
  }
  [[gnu::always_inline]] static V add(const V& a, const V& b) {
    return {{a.l[0] + b.l[0], a.l[1] + b.l[1], a.l[2] + b.l[2], a.l[3] + b.l[3]}};
  }
  [[gnu::always_inline]] static V sub(const V& a, const V& b) {
    return {{a.l[0] - b.l[0], a.l[1] - b.l[1], a.l[2] - b.l[2], a.l[3] - b.l[3]}};
  }
  [[gnu::always_inline]] static V mulmod(const V& a, const V& b, const Prime& P) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = vst::scaled::mulmod(a.l[i], b.l[i], P);
    return r;
  }
  [[gnu::always_inline]] static V reduce(const V& x, const Prime& P) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = vst::scaled::reduce(x.l[i], P);
    return r;
  }

  // The product of two scalar residues (the twiddle setups).
  [[gnu::always_inline]] static double mulmod1(double a, double b, double p, double h) {
    return vst::mulmod(a, b, p, h);
  }
  // The input fold: next + (x*2^48 + q*p), the step of the scaled conversion
  // with PH and N73 = g*2^25 (g = -2^48/p).
  struct Fold {
    double ph, n73;
  };
  [[gnu::always_inline]] static Fold fold_constants(const double* p4, const double* g4) {
    return {(p4[0] - 1) * IN, g4[0] * OUT};
  }
  [[gnu::always_inline]] static V fold48(const V& x, const V& next, const Fold& F) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = vst::scaled::fold(x.l[i], next.l[i], F.ph, F.n73);
    return r;
  }
  // d*x = H*2^48 + L, H the nearest integer to d*x/2^48 (ties to even), from
  // the balanced 24-bit halves of the integers D and X (|D| < 2^48, |X| < 2^48):
  // D*X/2^48 = G + u with G = Dh*Xh + Mh an integer and u = T*2^-48 in (-3/4, 3/4),
  // M = Dh*Xl + Dl*Xh = Mh*2^24 + Ml, T = Ml*2^24 + Dl*Xl, every product exact.
  // Rounding g0 + u (g0 = G mod 2 in -1..1) keeps the parity of the tie rule.
  [[gnu::always_inline]] static void split48(const V& d, const V& x, V& H, V& L) {
    using vst::scaled::rnd;
    for (int i = 0; i < 4; i++) {
      const double D = d.l[i] * OUT, X = x.l[i] * OUT;
      const double Dh = rnd(D * 0x1p-24), Dl = D - Dh * 0x1p24;
      const double Xh = rnd(X * 0x1p-24), Xl = X - Xh * 0x1p24;
      const double M = Dh * Xl + Dl * Xh;
      const double Mh = rnd(M * 0x1p-24), Ml = M - Mh * 0x1p24;
      const double T = Ml * 0x1p24 + Dl * Xl;
      const double G = Dh * Xh + Mh;
      const double g0 = G - 2 * rnd(G * 0.5);
      const double h = (G - g0) + rnd(g0 + T * 0x1p-48);
      H.l[i] = h * IN;
      L.l[i] = (T + (G - h) * 0x1p48) * IN;
    }
  }
  // n = -round(c*t), t = S_f + S_(f-1)*2^-48 rounded to a double: an estimate,
  // rounded twice here where the other sets round the exact product once.
  struct Quotient {
    double c;
  };
  [[gnu::always_inline]] static Quotient quotient_constants(const double* c4) { return {c4[0]}; }
  [[gnu::always_inline]] static V quotient(const V& Sfm1, const V& Sf, const Quotient& Q) {
    V r;
    for (int i = 0; i < 4; i++) {
      const double t = Sf.l[i] * OUT + Sfm1.l[i] * (OUT * 0x1p-48);
      r.l[i] = -vst::scaled::rnd(Q.c * t) * IN;
    }
    return r;
  }
  // Exact: the limb is an integer below 2^53.
  [[gnu::always_inline]] static V top_limb(const V& Sf, const V& Sfm1) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = Sf.l[i] * 0x1p48 + Sfm1.l[i];
    return r;
  }

  // 48-bit packed blocks: 16 residues in 96 bytes, through the shared forms on
  // integer-valued doubles.
  [[gnu::always_inline]] static void unpack16(const void* src, V& a, V& b, V& c, V& d) {
    u64_t w[12];
    std::memcpy(w, src, 96);
    double v[16];
    vst::unpack16(w, v);
    V* o[4] = {&a, &b, &c, &d};
    for (int k = 0; k < 16; k++) o[k / 4]->l[k % 4] = v[k] * IN;
  }
  // NT (streaming stores in the vector set) makes no difference here.
  template <bool NT = true>
  [[gnu::always_inline]] static void pack16(void* dst, const V& a, const V& b, const V& c, const V& d) {
    const V* in4[4] = {&a, &b, &c, &d};
    double v[16];
    for (int k = 0; k < 16; k++) v[k] = in4[k / 4]->l[k % 4] * OUT;
    u64_t w[12];
    vst::pack16(v, w);
    std::memcpy(dst, w, 96);
  }
  [[gnu::always_inline]] static void prefetch_nt(const void*) {}
  [[gnu::always_inline]] static void prefetch(const void*) {}
  [[gnu::always_inline]] static void fence() {}

  [[gnu::always_inline]] static V from_fields(const s64_t* f) {
    using vst::scaled::of_signed;
    return {{of_signed(f[0]), of_signed(f[1]), of_signed(f[2]), of_signed(f[3])}};
  }
  [[gnu::always_inline]] static void to_int64(s64_t* o, const V& x) {
    for (int i = 0; i < 4; i++) o[i] = vst::to_int(x.l[i] * OUT);
  }

  // In-vector radix-4 steps of the row kernels, as the portable set's.
  [[gnu::always_inline]] static void fwd_invec(V& A, V& B, const V& tw, const Prime& P) {
    LaneInvec<VST_ScaledOps>::fwd(A, B, tw, P);
  }
  [[gnu::always_inline]] static void inv_invec(V& a, V& b, const V& tw, const Prime& P) {
    LaneInvec<VST_ScaledOps>::inv(a, b, tw, P);
  }
};

TARNEX_ISA_END
}  // namespace kzp
