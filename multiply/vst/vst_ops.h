// The lane operations of the VST kernels in portable form: four doubles handled
// one lane at a time with the exact arithmetic of vst_arith.h. The kernels are
// written once over an operations type; this one is corvo's and the reference of
// the AVX2 type (vst_ops_avx2.h, 64-bit program only), whose results are the same
// bits.
#pragma once
#include "platform/isa.h"
#include <cstring>
#include "multiply/vst/vst_arith.h"
#include "platform/types.h"

namespace kzp {
TARNEX_ISA_BEGIN

struct VST_PortableOps {
  struct V {
    double l[4];
  };
  struct Prime {
    double p, h;
  };
  static constexpr bool VECTOR = false;

  static Prime prime(const double* p4, const double* h4) { return {p4[0], h4[0]}; }
  static V load(const double* a) { return {{a[0], a[1], a[2], a[3]}}; }
  static void store(double* a, const V& v) {
    for (int i = 0; i < 4; i++) a[i] = v.l[i];
  }
  static V set1(double x) { return {{x, x, x, x}}; }
  static V load4(double a, double b, double c, double d) { return {{a, b, c, d}}; }
  static V add(const V& a, const V& b) {
    return {{a.l[0] + b.l[0], a.l[1] + b.l[1], a.l[2] + b.l[2], a.l[3] + b.l[3]}};
  }
  static V sub(const V& a, const V& b) {
    return {{a.l[0] - b.l[0], a.l[1] - b.l[1], a.l[2] - b.l[2], a.l[3] - b.l[3]}};
  }
  static V mul(const V& a, const V& b) {
    return {{a.l[0] * b.l[0], a.l[1] * b.l[1], a.l[2] * b.l[2], a.l[3] * b.l[3]}};
  }
  static V neg(const V& a) { return {{-a.l[0], -a.l[1], -a.l[2], -a.l[3]}}; }
  static V mulmod(const V& a, const V& b, const Prime& P) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = vst::mulmod(a.l[i], b.l[i], P.p, P.h);
    return r;
  }
  static V reduce(const V& x, const Prime& P) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = vst::reduce(x.l[i], P.p, P.h);
    return r;
  }
  // Lane-wise fused forms (see vst_arith.h): exact results, and rounding on the
  // grid of K = 1.5*2^e with step 2^(e-52).
  static V fma_exact(const V& a, const V& b, const V& c) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = vst::fma_exact(a.l[i], b.l[i], c.l[i]);
    return r;
  }
  static V fma_grid(const V& a, const V& b, double K, double step) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = vst::fma_grid(a.l[i], b.l[i], K, step);
    return r;
  }
  // Mixed-prime forms: lane i with its own p and h (prime-group vectors).
  static V mulmod_lanes(const V& a, const V& b, const V& p, const V& h) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = vst::mulmod(a.l[i], b.l[i], p.l[i], h.l[i]);
    return r;
  }

  // 48-bit packed blocks: 16 residues in 96 bytes.
  static void unpack16(const void* src, V& a, V& b, V& c, V& d) {
    u64_t w[12];
    std::memcpy(w, src, 96);
    double v[16];
    vst::unpack16(w, v);
    a = load(v), b = load(v + 4), c = load(v + 8), d = load(v + 12);
  }
  static void pack16(void* dst, const V& a, const V& b, const V& c, const V& d) {
    double v[16];
    store(v, a), store(v + 4, b), store(v + 8, c), store(v + 12, d);
    u64_t w[12];
    vst::pack16(v, w);
    std::memcpy(dst, w, 96);
  }
  static void prefetch_nt(const void*) {}
  static void prefetch(const void*) {}
  static void fence() {}

  // Fields (zero-extended, below 2^52) to doubles, exactly.
  static V from_fields(const s64_t* f) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = vst::double_of((u64_t)f[i] | vst::EXP52_BITS) - vst::TWO52;
    return r;
  }
  // Integer doubles (|x| < 2^51) to signed 64-bit integers.
  static void to_int64(s64_t* out, const V& x) {
    for (int i = 0; i < 4; i++) out[i] = (s64_t)(vst::bits_of(x.l[i] + vst::ROUND) - vst::ROUND_BITS);
  }

  // In-vector radix-4 steps of the row kernels on a vector pair (A, B).
  // Forward: per vector, S0 = a0 + a2, S1 = a1 + a3, E0 = a0 - a2, E1 = a1 - a3;
  // (E0, E1) of A and B times tw = (1, w4, 1, w4); A' = (Y0A, Y1A, Y0B, Y1B) and
  // B' = (Y2A, Y3A, Y2B, Y3B) with Y0 = S0 + S1, Y2 = S0 - S1, Y1 = E0 + E1,
  // Y3 = E0 - E1.
  static void fwd_invec(V& A, V& B, const V& tw, const Prime& P) {
    const V e = {{A.l[0] - A.l[2], A.l[1] - A.l[3], B.l[0] - B.l[2], B.l[1] - B.l[3]}};
    const V E = mulmod(e, tw, P);
    const double SA0 = A.l[0] + A.l[2], SA1 = A.l[1] + A.l[3];
    const double SB0 = B.l[0] + B.l[2], SB1 = B.l[1] + B.l[3];
    A = {{SA0 + SA1, E.l[0] + E.l[1], SB0 + SB1, E.l[2] + E.l[3]}};
    B = {{SA0 - SA1, E.l[0] - E.l[1], SB0 - SB1, E.l[2] - E.l[3]}};
  }
  // Inverse: S = a + b, D = a - b; G = (S0, D0, S2, D2), H = (S1, D1, S3, D3)*tw
  // with tw = (1, w4^-1, 1, w4^-1); a' = (G0 + H0, G1 + H1, G0 - H0, G1 - H1),
  // b' = (G2 + H2, G3 + H3, G2 - H2, G3 - H3).
  static void inv_invec(V& a, V& b, const V& tw, const Prime& P) {
    const V S = add(a, b), D = sub(a, b);
    const V G = {{S.l[0], D.l[0], S.l[2], D.l[2]}};
    const V H = mulmod(V{{S.l[1], D.l[1], S.l[3], D.l[3]}}, tw, P);
    a = {{G.l[0] + H.l[0], G.l[1] + H.l[1], G.l[0] - H.l[0], G.l[1] - H.l[1]}};
    b = {{G.l[2] + H.l[2], G.l[3] + H.l[3], G.l[2] - H.l[2], G.l[3] - H.l[3]}};
  }
};

TARNEX_ISA_END
}  // namespace kzp
