// The row kernels: the transform of length R = m*2^s inside one row of one prime.
//
// Forward (decimation in frequency): radix-2 levels L = s .. 3 (pairs m*2^(L-1)
// points apart in blocks of m*2^L, twiddles r_L^j from the vector table of level
// L); then, for m > 1, the radix-m step in every group of m vectors (lane i holds
// points i, i + 4, ..): X_0 = sum, X_k = (sum_j w^(jk) x_j) * rho^(ik), the terms
// of exponent m - 1 written as -(x_j + x_j w + .. + x_j w^(m-2)) since the m-th
// roots sum to zero; then the in-vector radix-4 step on vector pairs. Output
// position (vector u, lane l): q = 2(u/2) + l/2, k2 = l%2 + 2(u%2), g = q/m,
// k1 = q%m holds X[bitrev_(s-2)(g) + 2^(s-2)(k1 + m*k2)].
//
// Square and multiply: the pointwise product, then the exact mirror (decimation
// in time with the inverse roots), leaving R times the inverse in natural order,
// unreduced (within a few p).
#pragma once
#include "platform/isa.h"
#include "multiply/vst/vst_impl_common.h"

namespace kzp::vst_impl {
TARNEX_ISA_BEGIN

template <class O, u32_t M>
struct RowKernels : Passes<O> {
  using B = Passes<O>;
  using V = typename O::V;
  using P = typename O::Prime;
  static constexpr u32_t S = vst_row_shift(M);
  static constexpr u64_t NV = ((u64_t)M << S) / 4;

  // The levels whose sums (forward) or first inputs (inverse) are reduced.
  static constexpr bool fwd_reduces(u32_t L) { return L == 3 || L == (M == 1 ? 6u : M == 3 ? 5u : 5u); }
  static constexpr bool inv_reduces(u32_t L) { return L == 3 || L == (M == 1 ? 6u : M == 3 ? 6u : 5u); }

  static void radix_fwd(const VST_PrimeBlock* b, const P& pr, double* g) {
    V x[M];
    for (u32_t j = 0; j < M; j++) x[j] = O::load(g + 4 * j);
    V prod[M][M > 2 ? M - 1 : 1];
    V T[M];
    for (u32_t j = 1; j < M; j++) {
      T[j] = x[j];
      for (u32_t e = 1; e + 1 < M; e++) {
        prod[j][e] = O::mulmod(x[j], O::load(b->radix_a[e - 1]), pr);
        T[j] = O::add(T[j], prod[j][e]);
      }
    }
    V sum = x[0];
    for (u32_t j = 1; j < M; j++) sum = O::add(sum, x[j]);
    O::store(g, O::reduce(sum, pr));
    for (u32_t k = 1; k < M; k++) {
      V acc = x[0];
      for (u32_t j = 1; j < M; j++) {
        const u32_t e = (j * k) % M;
        acc = e == M - 1 ? O::sub(acc, T[j]) : O::add(acc, prod[j][e]);
      }
      O::store(g + 4 * k, O::mulmod(acc, O::load(b->radix_b[k - 1]), pr));
    }
  }

  static void radix_inv(const VST_PrimeBlock* b, const P& pr, double* g) {
    V x[M];
    x[0] = O::reduce(O::load(g), pr);
    for (u32_t k = 1; k < M; k++) x[k] = O::mulmod(O::load(g + 4 * k), O::load(b->radix_bi[k - 1]), pr);
    // v^e = w^(m-e), e = 1 .. m-2
    V prod[M][M > 2 ? M - 1 : 1];
    V T[M];
    for (u32_t k = 1; k < M; k++) {
      T[k] = x[k];
      for (u32_t e = 1; e + 1 < M; e++) {
        prod[k][e] = O::mulmod(x[k], O::load(b->radix_a[M - e - 1]), pr);
        T[k] = O::add(T[k], prod[k][e]);
      }
    }
    V sum = x[0];
    for (u32_t k = 1; k < M; k++) sum = O::add(sum, x[k]);
    O::store(g, sum);
    for (u32_t j = 1; j < M; j++) {
      V acc = x[0];
      for (u32_t k = 1; k < M; k++) {
        const u32_t e = (j * k) % M;
        acc = e == M - 1 ? O::sub(acc, T[k]) : O::add(acc, prod[k][e]);
      }
      O::store(g + 4 * j, acc);
    }
  }

  // M = 1: levels 4 and 3 and the in-vector step of one group of four vectors,
  // in registers (the same operations as the level passes, which would run
  // loops of one and two vectors).
  static void tail_fwd(const P& pr, double* g, const V& w40, const V& w41, const V& w3, const V& tw4) {
    V x0 = O::load(g), x1 = O::load(g + 4), x2 = O::load(g + 8), x3 = O::load(g + 12);
    const auto level = [&](V& x, V& y, const V& w, bool rs) {
      V s = O::add(x, y);
      if (rs) s = O::reduce(s, pr);
      y = O::mulmod(O::sub(x, y), w, pr);
      x = s;
    };
    level(x0, x2, w40, fwd_reduces(4));
    level(x1, x3, w41, fwd_reduces(4));
    level(x0, x1, w3, fwd_reduces(3));
    level(x2, x3, w3, fwd_reduces(3));
    O::fwd_invec(x0, x1, tw4, pr);
    O::fwd_invec(x2, x3, tw4, pr);
    O::store(g, x0), O::store(g + 4, x1), O::store(g + 8, x2), O::store(g + 12, x3);
  }
  static void tail_inv(const P& pr, double* g, const V& w40, const V& w41, const V& w3, const V& tw4) {
    V x0 = O::load(g), x1 = O::load(g + 4), x2 = O::load(g + 8), x3 = O::load(g + 12);
    O::inv_invec(x0, x1, tw4, pr);
    O::inv_invec(x2, x3, tw4, pr);
    const auto level = [&](V& x, V& y, const V& w, bool rx) {
      V a = x;
      if (rx) a = O::reduce(a, pr);
      const V r = O::mulmod(y, w, pr);
      x = O::add(a, r), y = O::sub(a, r);
    };
    level(x0, x1, w3, inv_reduces(3));
    level(x2, x3, w3, inv_reduces(3));
    level(x0, x2, w40, inv_reduces(4));
    level(x1, x3, w41, inv_reduces(4));
    O::store(g, x0), O::store(g + 4, x1), O::store(g + 8, x2), O::store(g + 12, x3);
  }

  // The radix-2 levels from `top` down to `low` (forward) or up (inverse), each a
  // pass over the row's blocks of 2*dv vectors.
  static void fwd_levels(const VST_PrimeBlock* b, const P& pr, double* row, u32_t top, u32_t low) {
    for (u32_t L = top; L >= low; L--) {
      const u64_t dv = (u64_t)M << (L - 3);
      const double* tw = b->fwd_vector(L);
      for (u64_t blk = 0; blk < NV; blk += 2 * dv) {
        if (fwd_reduces(L))
          B::template fwd_tw<true>(pr, row + 4 * blk, row + 4 * (blk + dv), tw, dv);
        else
          B::template fwd_tw<false>(pr, row + 4 * blk, row + 4 * (blk + dv), tw, dv);
      }
    }
  }
  static void inv_levels(const VST_PrimeBlock* b, const P& pr, double* row, u32_t low, u32_t top) {
    for (u32_t L = low; L <= top; L++) {
      const u64_t dv = (u64_t)M << (L - 3);
      const double* tw = b->inv_vector(L);
      for (u64_t blk = 0; blk < NV; blk += 2 * dv) {
        if (inv_reduces(L))
          B::template inv_tw<true>(pr, row + 4 * blk, row + 4 * (blk + dv), tw, dv);
        else
          B::template inv_tw<false>(pr, row + 4 * blk, row + 4 * (blk + dv), tw, dv);
      }
    }
  }

  static double* forward(const VST_PrimeBlock* b, double* row) {
    const P pr = B::prime(b);
    if constexpr (M == 1) {
      static_assert(S >= 5);
      fwd_levels(b, pr, row, S, 5);
      const double* t4 = b->fwd_vector(4);
      const V w40 = O::load(t4), w41 = O::load(t4 + 4), w3 = O::load(b->fwd_vector(3));
      const V tw4 = O::load(b->lane_fwd4);
      for (u64_t g = 0; g < NV; g += 4) tail_fwd(pr, row + 4 * g, w40, w41, w3, tw4);
      return row + 4 * NV;
    }
    fwd_levels(b, pr, row, S, 3);
    for (u64_t g = 0; g < NV; g += M) radix_fwd(b, pr, row + 4 * g);
    const V tw4 = O::load(b->lane_fwd4);
    for (u64_t t = 0; t < NV; t += 2) {
      V A = O::load(row + 4 * t), Bv = O::load(row + 4 * t + 4);
      O::fwd_invec(A, Bv, tw4, pr);
      O::store(row + 4 * t, A), O::store(row + 4 * t + 4, Bv);
    }
    return row + 4 * NV;
  }

  static void inverse(const VST_PrimeBlock* b, const P& pr, double* row) {
    if constexpr (M == 1) {
      const double* t4 = b->inv_vector(4);
      const V w40 = O::load(t4), w41 = O::load(t4 + 4), w3 = O::load(b->inv_vector(3));
      const V lane = O::load(b->lane_inv4);
      for (u64_t g = 0; g < NV; g += 4) tail_inv(pr, row + 4 * g, w40, w41, w3, lane);
      inv_levels(b, pr, row, 5, S);
      return;
    }
    const V tw4 = O::load(b->lane_inv4);
    for (u64_t t = 0; t < NV; t += 2) {
      V A = O::load(row + 4 * t), Bv = O::load(row + 4 * t + 4);
      O::inv_invec(A, Bv, tw4, pr);
      O::store(row + 4 * t, A), O::store(row + 4 * t + 4, Bv);
    }
    for (u64_t g = 0; g < NV; g += M) radix_inv(b, pr, row + 4 * g);
    inv_levels(b, pr, row, 3, S);
  }

  static void square(const VST_PrimeBlock* b, double* row) {
    const P pr = B::prime(b);
#pragma GCC unroll 4
    for (u64_t i = 0; i < NV; i++) {
      const V x = O::load(row + 4 * i);
      O::store(row + 4 * i, O::mulmod(x, x, pr));
    }
    inverse(b, pr, row);
  }

  static void multiply(const VST_PrimeBlock* b, double* row, const double* other) {
    const P pr = B::prime(b);
#pragma GCC unroll 4
    for (u64_t i = 0; i < NV; i++) O::store(row + 4 * i, O::mulmod(O::load(row + 4 * i), O::load(other + 4 * i), pr));
    inverse(b, pr, row);
  }
};

TARNEX_ISA_END
}  // namespace kzp::vst_impl
