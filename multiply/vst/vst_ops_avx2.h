// The lane operations of the VST kernels on AVX2 with FMA: the same values as
// VST_PortableOps, four lanes per instruction. Included only by the kernel
// instance compiled for AVX2 (vst_kernels_avx2.cpp).
#pragma once
#include <immintrin.h>
#include "multiply/vst/vst_arith.h"
#include "platform/types.h"

namespace kzp {

// Each method gives the same values as VST_PortableOps, but on four double lanes holding
// integer-valued residues, so the kernels can use either type.
struct VST_Avx2Ops {
  using V = __m256d;
  struct Prime {
    __m256d p, h;
  };
  static constexpr bool VECTOR = true;

  // Unlike the portable set, which reads only p4[0] and h4[0], all four lanes of p and h are
  // loaded; h multiplies like -1/p in the quotient steps.
  static Prime prime(const double* p4, const double* h4) { return {_mm256_loadu_pd(p4), _mm256_loadu_pd(h4)}; }
  static V load(const double* a) { return _mm256_loadu_pd(a); }
  static void store(double* a, V v) { _mm256_storeu_pd(a, v); }
  static V set1(double x) { return _mm256_set1_pd(x); }
  static V load4(double a, double b, double c, double d) { return _mm256_setr_pd(a, b, c, d); }
  static V add(V a, V b) { return _mm256_add_pd(a, b); }
  static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V neg(V a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
  static V mulmod(V a, V b, const Prime& P) {
    const V C = _mm256_set1_pd(vst::ROUND);
    const V hi = _mm256_mul_pd(a, b);
    // The fused subtract gives the exact rounding error of hi, so hi + lo is exactly a*b.
    const V lo = _mm256_fmsub_pd(a, b, hi);
    // Adding and subtracting vst::ROUND rounds hi*h to an integer quotient q, so the result a*b +
    // q*p is a small signed residue congruent to a*b.
    const V q = _mm256_sub_pd(_mm256_fmadd_pd(hi, P.h, C), C);
    return _mm256_add_pd(lo, _mm256_fmadd_pd(q, P.p, hi));
  }
  // The product of two scalars (the twiddle setups), the same bits as mulmod.
  static double mulmod1(double a, double b, double p, double h) {
    const double hi = a * b, lo = __builtin_fma(a, b, -hi);
    const double q = __builtin_fma(hi, h, vst::ROUND) - vst::ROUND;
    return lo + __builtin_fma(q, p, hi);
  }
  // The same quotient step with no low part: x + q*p, q the rounded x*h.
  static V reduce(V x, const Prime& P) {
    const V C = _mm256_set1_pd(vst::ROUND);
    const V q = _mm256_sub_pd(_mm256_fmadd_pd(x, P.h, C), C);
    return _mm256_fmadd_pd(q, P.p, x);
  }
  struct Fold {
    __m256d p, g;
  };
  static Fold fold_constants(const double* p4, const double* g4) { return {_mm256_loadu_pd(p4), _mm256_loadu_pd(g4)}; }
  static V fold48(V x, V next, const Fold& F) {
    const V C = _mm256_set1_pd(vst::ROUND);
    const V q = _mm256_sub_pd(_mm256_fmadd_pd(x, F.g, C), C);
    // next + x*2^48 + q*p, with the scaling by vst::TWO48 exact and q*p added in the same fused
    // step.
    return _mm256_add_pd(next, _mm256_fmadd_pd(q, F.p, _mm256_mul_pd(x, _mm256_set1_pd(vst::TWO48))));
  }
  static void split48(V d, V x, V& H, V& L) {
    const V C2 = _mm256_set1_pd(vst::SPLIT100);
    // Adding and subtracting SPLIT100 rounds d*x to h, a multiple of 2^48, so the fused subtract
    // gives L = d*x - h exactly and H is h/2^48.
    const V h = _mm256_sub_pd(_mm256_fmadd_pd(d, x, C2), C2);
    L = _mm256_fmsub_pd(d, x, h);
    H = _mm256_mul_pd(h, _mm256_set1_pd(vst::TWO_M48));
  }
  // S0 + L and S1 + H of the split of d*x, H added as h*2^-48 in one fused step
  // (exact: the sum is an integer below 2^53).
  static void split48_add(V d, V x, V& S0, V& S1) {
    const V C2 = _mm256_set1_pd(vst::SPLIT100);
    const V h = _mm256_sub_pd(_mm256_fmadd_pd(d, x, C2), C2);
    S0 = _mm256_add_pd(S0, _mm256_fmsub_pd(d, x, h));
    S1 = _mm256_fmadd_pd(h, _mm256_set1_pd(vst::TWO_M48), S1);
  }
  struct Quotient {
    __m256d c;
  };
  static Quotient quotient_constants(const double* c4) { return {_mm256_loadu_pd(c4)}; }
  static V quotient(V Sfm1, V Sf, const Quotient& Q) {
    const V C = _mm256_set1_pd(vst::ROUND);
    const V t = _mm256_add_pd(_mm256_mul_pd(Sfm1, _mm256_set1_pd(vst::TWO_M48)), Sf);
    // The negated fused multiply-add rounds -(t*c) in one step, the portable set's -round(c*t).
    return _mm256_sub_pd(_mm256_fnmadd_pd(t, Q.c, C), C);
  }
  static V top_limb(V Sf, V Sfm1) { return _mm256_fmadd_pd(Sf, _mm256_set1_pd(vst::TWO48), Sfm1); }

  static void unpack16(const void* src, V& a, V& b, V& c, V& d) {
    const __m256i* s = (const __m256i*)src;
    // The streaming loads need src 32-byte aligned; lanes of w0, w1 and w2 give a, b and c from
    // their low 48 bits.
    const __m256i w0 = _mm256_stream_load_si256(s), w1 = _mm256_stream_load_si256(s + 1);
    const __m256i w2 = _mm256_stream_load_si256(s + 2);
    const __m256i m48 = _mm256_set1_epi64x((long long)vst::LOW48);
    const __m256i ex = _mm256_set1_epi64x((long long)vst::EXP52_BITS);
    const V K = _mm256_set1_pd(vst::PACK);
    // OR-ing a 48-bit field with the exponent bits EXP52_BITS makes a double whose value is the
    // field plus a constant; subtracting PACK leaves the signed residue the portable set gets as
    // field - 2^47.
    a = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(w0, m48), ex)), K);
    b = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(w1, m48), ex)), K);
    c = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(w2, m48), ex)), K);
    // d is split over the top 16 bits of the three words: w0 holds its bits 0-15, w1 bits 16-31,
    // w2 bits 32-47.
    const __m256i top =
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi64(w0, 48), _mm256_slli_epi64(_mm256_srli_epi64(w1, 48), 16)),
                        _mm256_slli_epi64(_mm256_srli_epi64(w2, 48), 32));
    d = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(top, ex)), K);
  }
  // NT: streaming stores (the block goes to memory); otherwise ordinary
  // stores, for a block read back while it is still in the core's caches.
  template <bool NT = true>
  static void pack16(void* dst, V a, V b, V c, V d) {
    const V K = _mm256_set1_pd(vst::PACK);
    const __m256i m48 = _mm256_set1_epi64x((long long)vst::LOW48);
    // The reverse of unpack16: adding PACK puts the offset field in the low mantissa bits, which
    // the mask keeps.
    const __m256i fa = _mm256_and_si256(_mm256_castpd_si256(_mm256_add_pd(a, K)), m48);
    const __m256i fb = _mm256_and_si256(_mm256_castpd_si256(_mm256_add_pd(b, K)), m48);
    const __m256i fc = _mm256_and_si256(_mm256_castpd_si256(_mm256_add_pd(c, K)), m48);
    const __m256i fd = _mm256_and_si256(_mm256_castpd_si256(_mm256_add_pd(d, K)), m48);
    __m256i* o = (__m256i*)dst;
    const __m256i w0 = _mm256_or_si256(fa, _mm256_slli_epi64(fd, 48));
    const __m256i w1 = _mm256_or_si256(fb, _mm256_slli_epi64(_mm256_srli_epi64(fd, 16), 48));
    const __m256i w2 = _mm256_or_si256(fc, _mm256_slli_epi64(_mm256_srli_epi64(fd, 32), 48));
    if constexpr (NT) {
      // Both store forms need dst 32-byte aligned; after streaming stores, fence orders them
      // before later reads by other cores.
      _mm256_stream_si256(o, w0), _mm256_stream_si256(o + 1, w1), _mm256_stream_si256(o + 2, w2);
    } else {
      _mm256_store_si256(o, w0), _mm256_store_si256(o + 1, w1), _mm256_store_si256(o + 2, w2);
    }
  }
  static void prefetch_nt(const void* p) { _mm_prefetch((const char*)p, _MM_HINT_NTA); }
  static void prefetch(const void* p) { _mm_prefetch((const char*)p, _MM_HINT_T0); }
  static void fence() { _mm_sfence(); }

  static V from_fields(const s64_t* f) {
    const __m256i v = _mm256_loadu_si256((const __m256i*)f);
    // Valid only for fields that fit the mantissa bits below EXP52_BITS, so the OR leaves the
    // exponent as it is.
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(v, _mm256_set1_epi64x((long long)vst::EXP52_BITS))),
                         _mm256_set1_pd(vst::TWO52));
  }
  static void to_int64(s64_t* out, V x) {
    // Adding ROUND puts the integer in the low bits; subtracting ROUND_BITS as integers leaves it
    // as a signed 64-bit value.
    const __m256i b = _mm256_castpd_si256(_mm256_add_pd(x, _mm256_set1_pd(vst::ROUND)));
    _mm256_storeu_si256((__m256i*)out, _mm256_sub_epi64(b, _mm256_set1_epi64x((long long)vst::ROUND_BITS)));
  }

  static void fwd_invec(V& A, V& B, V tw, const Prime& P) {
    // lo = (A0, A1, B0, B1) and hi = (A2, A3, B2, B3), so S holds S0, S1 of A and B, and E their
    // E0, E1 times tw.
    const V lo = _mm256_permute2f128_pd(A, B, 0x20), hi = _mm256_permute2f128_pd(A, B, 0x31);
    const V S = _mm256_add_pd(lo, hi);
    const V E = mulmod(_mm256_sub_pd(lo, hi), tw, P);
    // u = (S0A, E0A, S0B, E0B) and v = (S1A, E1A, S1B, E1B), so u + v and u - v give the lane
    // order of LaneInvec::fwd.
    const V u = _mm256_unpacklo_pd(S, E), v = _mm256_unpackhi_pd(S, E);
    A = _mm256_add_pd(u, v);
    B = _mm256_sub_pd(u, v);
  }
  static void inv_invec(V& a, V& b, V tw, const Prime& P) {
    const V S = _mm256_add_pd(a, b), D = _mm256_sub_pd(a, b);
    // G = (S0, D0, S2, D2) and H = (S1, D1, S3, D3)*tw, as LaneInvec::inv.
    const V G = _mm256_unpacklo_pd(S, D);
    const V H = mulmod(_mm256_unpackhi_pd(S, D), tw, P);
    const V p = _mm256_add_pd(G, H), m = _mm256_sub_pd(G, H);
    // Low halves of p and m give a = (G0 + H0, G1 + H1, G0 - H0, G1 - H1); high halves give b.
    a = _mm256_permute2f128_pd(p, m, 0x20);
    b = _mm256_permute2f128_pd(p, m, 0x31);
  }
};

}  // namespace kzp
