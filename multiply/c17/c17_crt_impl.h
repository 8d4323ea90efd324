// The recombination of the output stage, written once over a policy D of
// four double lanes (C17_CrtPortable here, C17_CrtAvx2 in c17_crt_avx2.h):
// the f canonical residues of every point of a residue row to the point's
// signed value modulo P, the product of the entry's primes, in f digit planes
// 48 bits apart.
//
// With y_i the residues and e_i the idempotents (crt_basis), sum y_i*e_i is
// gathered exactly as f + 1 digit sums A_j of doubles: every product E*y
// (below 2^96) splits into H, rounded to a multiple of 2^48 (fma against
// 2^100), and the exact rest L. The quotient q by P comes from the top two
// sums and the scale 2^(48f)/P, is refined once against the top two digits
// of P, and q*P is taken off digit by digit with the same split. One carry
// pass leaves digits 0 .. f-2 within 2^47 + 2^5 of zero and the sign in the
// top digit. The value is the representative within P/2 of zero.
//
// Redundancy word: the OR over the points of top XOR (top >> 63), zero when
// every top digit is 0 or -1.
#pragma once
#include <cmath>

#include "multiply/c17/c17_table_entry.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN

struct C17_CrtPortable {
  struct V {
    double l[4];
  };
  static V set1(double x) { return {{x, x, x, x}}; }
  // Four canonical residues (bits 52..63 ignored), exactly.
  static V residues(const u64_t* p) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = (double)(p[i] & 0xfffffffffffffull);
    return r;
  }
  static V fma(const V& a, const V& b, const V& c) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = std::fma(a.l[i], b.l[i], c.l[i]);
    return r;
  }
  static V add(const V& a, const V& b) {
    return {{a.l[0] + b.l[0], a.l[1] + b.l[1], a.l[2] + b.l[2], a.l[3] + b.l[3]}};
  }
  static V sub(const V& a, const V& b) {
    return {{a.l[0] - b.l[0], a.l[1] - b.l[1], a.l[2] - b.l[2], a.l[3] - b.l[3]}};
  }
  static V mul(const V& a, const V& b) {
    return {{a.l[0] * b.l[0], a.l[1] * b.l[1], a.l[2] * b.l[2], a.l[3] * b.l[3]}};
  }
  // a*b - c and c - a*b, rounded once.
  static V fms(const V& a, const V& b, const V& c) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = std::fma(a.l[i], b.l[i], -c.l[i]);
    return r;
  }
  static V fnma(const V& a, const V& b, const V& c) {
    V r;
    for (int i = 0; i < 4; i++) r.l[i] = std::fma(-a.l[i], b.l[i], c.l[i]);
    return r;
  }
  // Integral lanes below 2^51 in size to signed words; answers the lanes'
  // x XOR (x >> 63) ORed together when top is set.
  static u64_t store_digits(s64_t* p, const V& v, bool top) {
    u64_t r = 0;
    for (int i = 0; i < 4; i++) {
      p[i] = (s64_t)v.l[i];
      if (top) r |= (u64_t)(p[i] ^ (p[i] >> 63));
    }
    return r;
  }
};

namespace c17_crt_impl {

// The inverse's scale taken off: every lane of the row's f runs (lazy, the
// pad vectors aside) times 1/(m*2^k) mod p, canonical.
template <class O>
void scale_row(const C17_TableEntry* e, u32_t k, u64_t* row) {
  for (u32_t i = 0; i < e->prime_count; i++) {
    const C17_PrimeBlock& pb = e->prime_blocks[i];
    const auto K = O::constants(pb.constants);
    C17_VectorPair S;
    for (int l = 0; l < 4; l++) S.w[l] = pb.inv_scale[k].w, S.c[l] = pb.inv_scale[k].c;
    const auto F = O::factor(S);
    u64_t* run = row + 4 * i * e->padded_vectors;
    // A product is reduced already: normalising it makes it canonical.
    for (u64_t v = 0; v < e->vectors; v++)
      O::store(run + 4 * v, O::normalize(O::mulmod(O::load(run + 4 * v), F, K), K));
  }
}

// The digit sums live in registers only when every loop over them is
// unrolled: a loop left standing keeps them in memory, two stores a product.
// Sums J0 .. J1 (and J1's high parts) of the four points at row.
template <class D, u32_t F, u32_t J0, u32_t J1>
inline void digit_sums(typename D::V* A, const u64_t* row, u64_t pv, const double* basis, typename D::V two100,
                       typename D::V down48) {
  using V = typename D::V;
#pragma GCC unroll 9
  for (u32_t i = 0; i < F; i++) {
    const V y = D::residues(row + 4 * i * pv);
#pragma GCC unroll 5
    for (u32_t j = J0; j < J1; j++) {
      const V E = D::set1(basis[i * F + j]);
      const V H = D::sub(D::fma(E, y, two100), two100);
      A[j] = D::add(A[j], D::fms(E, y, H));
      A[j + 1] = D::fma(H, down48, A[j + 1]);
    }
  }
}

template <class D, u32_t F>
u64_t crt(const C17_TableEntry* e, const u64_t* row, s64_t* planes) {
  using V = typename D::V;
  const u64_t R = e->points, pv = e->padded_vectors;
  const V two100 = D::set1(0x1p100), two52 = D::set1(0x1p52), round = D::set1(0x1.8p52);
  const V down48 = D::set1(0x1p-48), up48 = D::set1(0x1p48), scale = D::set1(e->modulus_scale);
  const V top1 = D::set1(e->modulus_top1), top2 = D::set1(e->modulus_top2);
  const double* basis = e->crt_basis;
  u64_t redundancy = 0;
  for (u64_t n = 0; n < R; n += 4) {
    V A[F + 1];
#pragma GCC unroll 10
    for (u32_t j = 0; j <= F; j++) A[j] = D::set1(0);
    // Six sums at a time fit the registers beside the constants, all F + 1
    // do not: digits 0 .. 4 over every residue, then the rest.
    digit_sums<D, F, 0, (F < 5 ? F : 5)>(A, row + n, pv, basis, two100, down48);
    if (F > 5) digit_sums<D, F, 5, F>(A, row + n, pv, basis, two100, down48);
    const V T = D::fma(A[F - 1], down48, A[F]);
    const V q = D::sub(D::fma(T, scale, two52), two52);
    V d = D::fnma(q, top1, A[F]);
    d = D::fma(down48, A[F - 1], d);
    d = D::fnma(q, top2, d);
    const V qq = D::sub(D::fma(d, scale, D::add(two52, q)), two52);
#pragma GCC unroll 9
    for (u32_t j = 0; j < F; j++) {
      const V Pj = D::set1(e->modulus_digits[j]);
      const V Hm = D::sub(D::fma(Pj, qq, two100), two100);
      A[j] = D::sub(A[j], D::fms(Pj, qq, Hm));
      A[j + 1] = D::fnma(Hm, down48, A[j + 1]);
    }
    A[F - 1] = D::fma(up48, A[F], A[F - 1]);
    V c[F];
#pragma GCC unroll 9
    for (u32_t j = 0; j + 1 < F; j++) c[j] = D::sub(D::fma(down48, A[j], round), round);
#pragma GCC unroll 9
    for (u32_t j = 0; j < F; j++) {
      V digit = A[j];
      if (j + 1 < F) digit = D::fnma(c[j], up48, digit);
      if (j > 0) digit = D::add(digit, c[j - 1]);
      redundancy |= D::store_digits(planes + j * R + n, digit, j + 1 == F);
    }
  }
  return redundancy;
}

}  // namespace c17_crt_impl
TARNEX_ISA_END
}  // namespace kzp
