// The lane operations of the VST kernels in portable form: four residues held
// as signed 64-bit integers (the integers the vector form holds in doubles),
// with the exact arithmetic of vst_arith.h on integers; memory keeps the doubles
// of the shared formats. The kernels are written once over an operations type;
// this one is corvo's and the reference of the AVX2 type (vst_ops_avx2.h, 64-bit
// program only), whose results are the same bits. Integers keep corvo's x87 unit
// (slow wherever it is emulated) out of the arithmetic and the moves.
#pragma once
#include <cstring>
#include "platform/isa.h"
#include "multiply/vst/vst_arith.h"
#include "platform/types.h"

namespace kzp {
TARNEX_ISA_BEGIN

struct VST_PortableOps {
  struct V {
    s64_t l[4];
  };
  struct Prime {
    s64_t p;
    vst::Split h;  // -1/p
  };
  static constexpr bool VECTOR = false;

  [[gnu::always_inline]] static s64_t in(double x) { return (s64_t)vst::mod64(x); }

  [[gnu::always_inline]] static Prime prime(const double* p4, const double* h4) {
    return {in(p4[0]), vst::split_double(h4[0])};
  }
  // Memory moves by bits, so no double passes through a register.
  [[gnu::always_inline]] static V load(const double* a) {
    u64_t u[4];
    std::memcpy(u, a, 32);
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = (s64_t)vst::int_of_bits(u[i]);
    return r;
  }
  [[gnu::always_inline]] static void store(double* a, const V& v) {
    u64_t u[4];
    for (int i = 0; i < 4; i++) u[i] = vst::bits_of_int(v.l[i]);
    std::memcpy(a, u, 32);
  }
  [[gnu::always_inline]] static V set1(double x) {
    const s64_t v = in(x);
    return {{v, v, v, v}};
  }
  [[gnu::always_inline]] static V load4(double a, double b, double c, double d) {
    return {{in(a), in(b), in(c), in(d)}};
  }
  [[gnu::always_inline]] static V add(const V& a, const V& b) {
    return {{a.l[0] + b.l[0], a.l[1] + b.l[1], a.l[2] + b.l[2], a.l[3] + b.l[3]}};
  }
  [[gnu::always_inline]] static V sub(const V& a, const V& b) {
    return {{a.l[0] - b.l[0], a.l[1] - b.l[1], a.l[2] - b.l[2], a.l[3] - b.l[3]}};
  }
  [[gnu::always_inline]] static V mulmod(const V& a, const V& b, const Prime& P) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = vst::mulmod_int(a.l[i], b.l[i], P.p, P.h);
    return r;
  }
  [[gnu::always_inline]] static V reduce(const V& x, const Prime& P) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = vst::reduce_int(x.l[i], P.p, P.h);
    return r;
  }

  // The product of two scalar residues (the twiddle setups).
  [[gnu::always_inline]] static double mulmod1(double a, double b, double p, double h) {
    return vst::mulmod(a, b, p, h);
  }
  // The input fold: next + (x*2^48 + q*p), q nearest to x*g.
  struct Fold {
    s64_t p;
    vst::Split g;
  };
  [[gnu::always_inline]] static Fold fold_constants(const double* p4, const double* g4) {
    return {in(p4[0]), vst::split_double(g4[0])};
  }
  [[gnu::always_inline]] static V fold48(const V& x, const V& next, const Fold& F) {
    V r;
    for (int i = 0; i < 4; i++) {
      const s64_t q = vst::round_times(vst::magnitude(x.l[i]), 0, x.l[i] < 0, F.g);
      r.l[i] = next.l[i] + (s64_t)(((u64_t)x.l[i] << 48) + (u64_t)q * (u64_t)F.p);
    }
    return r;
  }
  // d*x = H*2^48 + L, H the nearest integer to d*x/2^48 (ties to even).
  [[gnu::always_inline]] static void split48(const V& d, const V& x, V& H, V& L) {
    for (int i = 0; i < 4; i++) {
      u64_t hi;
      const u64_t lo = mul_wide_portable(vst::magnitude(d.l[i]), vst::magnitude(x.l[i]), hi);
      const u64_t q = vst::shift_round(hi, lo, 48);
      H.l[i] = (d.l[i] < 0) != (x.l[i] < 0) ? -(s64_t)q : (s64_t)q;
      L.l[i] = (s64_t)((u64_t)d.l[i] * (u64_t)x.l[i] - ((u64_t)H.l[i] << 48));
    }
  }
  // n = -round(c*t), t = S_f + S_(f-1)*2^-48 rounded to a double.
  struct Quotient {
    vst::Split c;
  };
  [[gnu::always_inline]] static Quotient quotient_constants(const double* c4) { return {vst::split_double(c4[0])}; }
  [[gnu::always_inline]] static V quotient(const V& Sfm1, const V& Sf, const Quotient& Q) {
    V r;
    for (int i = 0; i < 4; i++) {
      // T = S_f*2^48 + S_(f-1) on 128 bits, two's complement, then its magnitude
      u64_t lo = (u64_t)Sf.l[i] << 48;
      u64_t hi = (u64_t)(Sf.l[i] >> 16);
      const u64_t add = (u64_t)Sfm1.l[i];
      lo += add;
      hi += (Sfm1.l[i] < 0 ? ~u64_t(0) : 0) + (lo < add);
      const bool neg = (s64_t)hi < 0;
      if (neg) {
        lo = 0 - lo;
        hi = ~hi + (lo == 0);
      }
      u64_t M;
      int e;
      vst::round53(hi, lo, M, e);
      r.l[i] = vst::round_times(M, e - 48, !neg && (hi | lo) != 0, Q.c);
    }
    return r;
  }
  [[gnu::always_inline]] static V top_limb(const V& Sf, const V& Sfm1) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = (s64_t)((u64_t)Sf.l[i] << 48) + Sfm1.l[i];
    return r;
  }

  // 48-bit packed blocks: 16 residues in 96 bytes.
  [[gnu::always_inline]] static void unpack16(const void* src, V& a, V& b, V& c, V& d) {
    u64_t w[12];
    std::memcpy(w, src, 96);
    V* o[4] = {&a, &b, &c, &d};
    const s64_t half = (s64_t)1 << 47;
    for (int k = 0; k < 12; k++) o[k / 4]->l[k % 4] = (s64_t)(w[k] & vst::LOW48) - half;
    for (int j = 0; j < 4; j++) {
      const u64_t F = (w[j] >> 48) | ((w[4 + j] >> 48) << 16) | ((w[8 + j] >> 48) << 32);
      d.l[j] = (s64_t)F - half;
    }
  }
  // NT (streaming stores in the vector set) makes no difference here.
  template <bool NT = true>
  [[gnu::always_inline]] static void pack16(void* dst, const V& a, const V& b, const V& c, const V& d) {
    const V* in4[4] = {&a, &b, &c, &d};
    u64_t F[16];
    for (int k = 0; k < 16; k++) F[k] = (u64_t)(in4[k / 4]->l[k % 4] + ((s64_t)1 << 47)) & vst::LOW48;
    u64_t w[12];
    for (int j = 0; j < 4; j++) {
      w[j] = F[j] | (F[12 + j] << 48);
      w[4 + j] = F[4 + j] | ((F[12 + j] >> 16) << 48);
      w[8 + j] = F[8 + j] | ((F[12 + j] >> 32) << 48);
    }
    std::memcpy(dst, w, 96);
  }
  [[gnu::always_inline]] static void prefetch_nt(const void*) {}
  [[gnu::always_inline]] static void prefetch(const void*) {}
  [[gnu::always_inline]] static void fence() {}

  [[gnu::always_inline]] static V from_fields(const s64_t* f) { return {{f[0], f[1], f[2], f[3]}}; }
  [[gnu::always_inline]] static void to_int64(s64_t* o, const V& x) {
    for (int i = 0; i < 4; i++) o[i] = x.l[i];
  }

  // In-vector radix-4 steps of the row kernels (LaneInvec below).
  [[gnu::always_inline]] static void fwd_invec(V& A, V& B, const V& tw, const Prime& P);
  [[gnu::always_inline]] static void inv_invec(V& a, V& b, const V& tw, const Prime& P);
};

// In-vector radix-4 steps of the row kernels on a vector pair (A, B), for lane
// operations whose vectors are four plain lanes (l[0..3]).
// Forward: per vector, S0 = a0 + a2, S1 = a1 + a3, E0 = a0 - a2, E1 = a1 - a3;
// (E0, E1) of A and B times tw = (1, w4, 1, w4); A' = (Y0A, Y1A, Y0B, Y1B) and
// B' = (Y2A, Y3A, Y2B, Y3B) with Y0 = S0 + S1, Y2 = S0 - S1, Y1 = E0 + E1,
// Y3 = E0 - E1.
// Inverse: S = a + b, D = a - b; G = (S0, D0, S2, D2), H = (S1, D1, S3, D3)*tw
// with tw = (1, w4^-1, 1, w4^-1); a' = (G0 + H0, G1 + H1, G0 - H0, G1 - H1),
// b' = (G2 + H2, G3 + H3, G2 - H2, G3 - H3).
template <class O>
struct LaneInvec {
  using V = typename O::V;
  [[gnu::always_inline]] static void fwd(V& A, V& B, const V& tw, const typename O::Prime& P) {
    const V e = {{A.l[0] - A.l[2], A.l[1] - A.l[3], B.l[0] - B.l[2], B.l[1] - B.l[3]}};
    const V E = O::mulmod(e, tw, P);
    const auto SA0 = A.l[0] + A.l[2], SA1 = A.l[1] + A.l[3];
    const auto SB0 = B.l[0] + B.l[2], SB1 = B.l[1] + B.l[3];
    A = {{SA0 + SA1, E.l[0] + E.l[1], SB0 + SB1, E.l[2] + E.l[3]}};
    B = {{SA0 - SA1, E.l[0] - E.l[1], SB0 - SB1, E.l[2] - E.l[3]}};
  }
  [[gnu::always_inline]] static void inv(V& a, V& b, const V& tw, const typename O::Prime& P) {
    const V S = O::add(a, b), D = O::sub(a, b);
    const V G = {{S.l[0], D.l[0], S.l[2], D.l[2]}};
    const V H = O::mulmod(V{{S.l[1], D.l[1], S.l[3], D.l[3]}}, tw, P);
    a = {{G.l[0] + H.l[0], G.l[1] + H.l[1], G.l[0] - H.l[0], G.l[1] - H.l[1]}};
    b = {{G.l[2] + H.l[2], G.l[3] + H.l[3], G.l[2] - H.l[2], G.l[3] - H.l[3]}};
  }
};

inline void VST_PortableOps::fwd_invec(V& A, V& B, const V& tw, const Prime& P) {
  LaneInvec<VST_PortableOps>::fwd(A, B, tw, P);
}
inline void VST_PortableOps::inv_invec(V& a, V& b, const V& tw, const Prime& P) {
  LaneInvec<VST_PortableOps>::inv(a, b, tw, P);
}

TARNEX_ISA_END
}  // namespace kzp
