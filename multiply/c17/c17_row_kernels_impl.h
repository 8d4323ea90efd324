// The row kernels of the 48-bit NTT, written once over a lane policy O (the
// portable one in c17_ops.h, the AVX2 one in c17_ops_avx2.h).
//
// Forward: two radix-2 levels at a time from the top of the row (decimation in
// frequency, twiddles after the butterflies), the power-of-two levels above
// the radix m, the radix-m step with the lane twists by the root of order 4m,
// then the last two levels inside each vector. The square and multiply
// kernels run the mirror image (decimation in time, twiddles before the
// butterflies) with the inverse roots. Level L's table holds the powers of the
// root of order m*2^L, four per entry (c17_table_entry.h).
//
// Bounds. Every operand of a product or a reduction stays within 8p of zero,
// which the bias of the lane arithmetic turns into a nonnegative 52-bit
// number. The radix-7 sums would reach 12p: there the subtracted group of
// products is reduced first, which keeps them within 7p.
#pragma once
#include "multiply/c17/c17_row_kernels.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN
namespace c17_row_impl {

template <class O>
struct Row {
  using V = typename O::V;
  using F = typename O::F;
  using K = typename O::K;

  // Two levels (L, L-1) at distance D vectors, in blocks of 4D; the third
  // output stays lazy in the first pass of a row.
  template <u32_t NV, u32_t D, bool reduce_third>
  static void fwd_r4(V* x, const C17_VectorPair* TL, const C17_VectorPair* TL1, const K& k) {
    for (u32_t b = 0; b < NV; b += 4 * D)
      for (u32_t i = 0; i < D; i++) {
        V* y = x + b + i;
        const V a = y[0], bb = y[D], c = y[2 * D], d = y[3 * D];
        const V ac = O::add(a, c), bd = O::add(bb, d);
        const F t1 = O::factor(TL1[i]);
        y[0] = O::reduce(O::add(ac, bd), k);
        y[D] = O::mulmod(O::sub(ac, bd), t1, k);
        const V u = O::mulmod(O::sub(a, c), O::factor(TL[i]), k);
        const V v = O::mulmod(O::sub(bb, d), O::factor(TL[i + D]), k);
        const V uv = O::add(u, v);
        y[2 * D] = reduce_third ? O::reduce(uv, k) : uv;
        y[3 * D] = O::mulmod(O::sub(u, v), t1, k);
      }
  }
  // One level L at distance D vectors, in blocks of 2D.
  template <u32_t NV, u32_t D>
  static void fwd_r2(V* x, const C17_VectorPair* TL, const K& k) {
    for (u32_t b = 0; b < NV; b += 2 * D)
      for (u32_t i = 0; i < D; i++) {
        V* y = x + b + i;
        const V a = y[0], c = y[D];
        y[0] = O::reduce(O::add(a, c), k);
        y[D] = O::mulmod(O::sub(a, c), O::factor(TL[i]), k);
      }
  }
  // The index J with J*kk = M - 1 (mod M): the input whose products the
  // identity w_M^(M-1) = -(1 + ... + w_M^(M-2)) turns into a subtraction.
  template <u32_t M>
  static constexpr u32_t excluded(u32_t kk) {
    for (u32_t j = 1; j < M; j++)
      if (j * kk % M == M - 1) return j;
    return 0;
  }
  // Radix M on groups of M consecutive vectors, then lane l of output kk
  // times w_4M^(kk*l).
  // Radix 3 with one product: w^2 = -1 - w turns the two outputs into
  // y0 - y2 + w*(y1 - y2) and y0 - y1 - w*(y1 - y2) (within 3p).
  template <u32_t NV>
  static void radix3(V* x, const F& w, const F& t1, const F& t2, bool twiddles_first, const K& k) {
    for (u32_t g = 0; g < NV; g += 3) {
      V* y = x + g;
      V a = y[0], b = y[1], c = y[2];
      if (twiddles_first) a = O::reduce(a, k), b = O::mulmod(b, t1, k), c = O::mulmod(c, t2, k);
      const V t = O::mulmod(O::sub(b, c), w, k);
      const V o1 = O::add(O::sub(a, c), t), o2 = O::sub(O::sub(a, b), t);
      if (twiddles_first) {
        y[0] = O::add(O::add(a, b), c);
        y[1] = o1;
        y[2] = o2;
      } else {
        y[0] = O::reduce(O::add(O::add(a, b), c), k);
        y[1] = O::mulmod(o1, t1, k);
        y[2] = O::mulmod(o2, t2, k);
      }
    }
  }
  template <u32_t NV, u32_t M>
  static void fwd_radix(V* x, const C17_PrimeBlock* blk, const K& k) {
    if constexpr (M == 3) {
      radix3<NV>(x, O::factor(blk->radix_powers[0]), O::factor(blk->radix4_fwd[0]), O::factor(blk->radix4_fwd[1]),
                 false, k);
      return;
    }
    F E[M], T[M];
    for (u32_t e = 1; e + 1 < M; e++) E[e] = O::factor(blk->radix_powers[e - 1]);
    for (u32_t kk = 1; kk < M; kk++) T[kk] = O::factor(blk->radix4_fwd[kk - 1]);
    for (u32_t g = 0; g < NV; g += M) {
      V* y = x + g;
      V P[M][M];
      V sum = y[0];
      for (u32_t j = 1; j < M; j++) {
        sum = O::add(sum, y[j]);
        for (u32_t e = 1; e + 1 < M; e++) P[j][e] = O::mulmod(y[j], E[e], k);
      }
      V neg[M];
      for (u32_t j = 1; j < M; j++) {
        V n = y[j];
        for (u32_t e = 1; e + 1 < M; e++) n = O::add(n, P[j][e]);
        neg[j] = M == 7 ? O::reduce(n, k) : n;
      }
      V out[M];
      out[0] = O::reduce(sum, k);
      for (u32_t kk = 1; kk < M; kk++) {
        const u32_t J = excluded<M>(kk);
        V s = y[0];
        for (u32_t j = 1; j < M; j++)
          if (j != J) s = O::add(s, P[j][j * kk % M]);
        out[kk] = O::mulmod(O::sub(s, neg[J]), T[kk], k);
      }
      for (u32_t j = 0; j < M; j++) y[j] = out[j];
    }
  }
  // The last two levels inside each vector, left interleaved (kernel order).
  template <u32_t NV>
  static void fwd_last(V* x, const C17_PrimeBlock* blk, const K& k) {
    const F q = O::factor(blk->quarter_fwd);
    for (u32_t i = 0; i < NV; i += 2) {
      const V lo = O::halves_lo(x[i], x[i + 1]), hi = O::halves_hi(x[i], x[i + 1]);
      const V s = O::add(lo, hi), d = O::mulmod(O::sub(lo, hi), q, k);
      const V e = O::unpack_lo(s, d), o = O::unpack_hi(s, d);
      x[i] = O::add(e, o);
      x[i + 1] = O::sub(e, o);
    }
  }

  template <u32_t NV>
  static void inv_first(V* x, const C17_PrimeBlock* blk, const K& k) {
    const F q = O::factor(blk->quarter_inv);
    for (u32_t i = 0; i < NV; i += 2) {
      const V s = O::add(x[i], x[i + 1]), d = O::sub(x[i], x[i + 1]);
      const V e = O::unpack_lo(s, d), o = O::mulmod(O::unpack_hi(s, d), q, k);
      const V lo = O::add(e, o), hi = O::sub(e, o);
      x[i] = O::halves_lo(lo, hi);
      x[i + 1] = O::halves_hi(lo, hi);
    }
  }
  template <u32_t NV, u32_t M>
  static void inv_radix(V* x, const C17_PrimeBlock* blk, const K& k) {
    if constexpr (M == 3) {
      radix3<NV>(x, O::factor(blk->radix_powers[1]), O::factor(blk->radix4_inv[0]), O::factor(blk->radix4_inv[1]), true,
                 k);
      return;
    }
    F E[M], T[M];
    for (u32_t e = 1; e + 1 < M; e++) E[e] = O::factor(blk->radix_powers[M - e - 1]);
    for (u32_t kk = 1; kk < M; kk++) T[kk] = O::factor(blk->radix4_inv[kk - 1]);
    for (u32_t g = 0; g < NV; g += M) {
      V* y = x + g;
      V t[M], Q[M][M];
      t[0] = O::reduce(y[0], k);
      V sum = t[0];
      for (u32_t j = 1; j < M; j++) {
        t[j] = O::mulmod(y[j], T[j], k);
        sum = O::add(sum, t[j]);
        for (u32_t e = 1; e + 1 < M; e++) Q[j][e] = O::mulmod(t[j], E[e], k);
      }
      V neg[M];
      for (u32_t j = 1; j < M; j++) {
        V n = t[j];
        for (u32_t e = 1; e + 1 < M; e++) n = O::add(n, Q[j][e]);
        neg[j] = M == 7 ? O::reduce(n, k) : n;
      }
      y[0] = sum;
      for (u32_t kk = 1; kk < M; kk++) {
        const u32_t J = excluded<M>(kk);
        V s = t[0];
        for (u32_t j = 1; j < M; j++)
          if (j != J) s = O::add(s, Q[j][j * kk % M]);
        y[kk] = O::sub(s, neg[J]);
      }
    }
  }
  // Levels L - 1, L inverted at distance D vectors: the twiddles of level
  // L - 1 on the second and fourth inputs, those of level L on the sums.
  template <u32_t NV, u32_t D, bool reduce_c>
  static void inv_r4(V* x, const C17_VectorPair* TL, const C17_VectorPair* TL1, const K& k) {
    for (u32_t b = 0; b < NV; b += 4 * D)
      for (u32_t i = 0; i < D; i++) {
        V* y = x + b + i;
        const F t1 = O::factor(TL1[i]);
        const V bp = O::mulmod(y[D], t1, k), dp = O::mulmod(y[3 * D], t1, k);
        const V ap = O::reduce(y[0], k), cp = reduce_c ? O::reduce(y[2 * D], k) : y[2 * D];
        const V u0 = O::add(ap, bp), u1 = O::sub(ap, bp);
        const V z0 = O::mulmod(O::add(cp, dp), O::factor(TL[i]), k);
        const V z1 = O::mulmod(O::sub(cp, dp), O::factor(TL[i + D]), k);
        y[0] = O::add(u0, z0);
        y[2 * D] = O::sub(u0, z0);
        y[D] = O::add(u1, z1);
        y[3 * D] = O::sub(u1, z1);
      }
  }
  template <u32_t NV, u32_t D>
  static void inv_r2(V* x, const C17_VectorPair* TL, const K& k) {
    for (u32_t b = 0; b < NV; b += 2 * D)
      for (u32_t i = 0; i < D; i++) {
        V* y = x + b + i;
        const V bp = O::mulmod(y[D], O::factor(TL[i]), k), ap = O::reduce(y[0], k);
        y[0] = O::add(ap, bp);
        y[D] = O::sub(ap, bp);
      }
  }

  template <u32_t M>
  static void forward(const C17_PrimeBlock* blk, u64_t* row) {
    constexpr u32_t s = C17_row_shift(M), NV = (M << s) / 4, q = NV / 4;
    const K k = O::constants(blk->constants);
    C17_VectorPair* const* T = blk->fwd_level_tables;
    V x[NV];
    for (u32_t v = 0; v < NV; v++) x[v] = O::load(row + 4 * v);
    fwd_r4<NV, q, false>(x, T[s], T[s - 1], k);
    if constexpr (M == 1) {
      fwd_r2<NV, 4>(x, T[5], k);
      fwd_r4<NV, 1, true>(x, T[4], T[3], k);
    } else if constexpr (M == 3) {
      fwd_r4<NV, 3, true>(x, T[4], T[3], k);
      fwd_radix<NV, 3>(x, blk, k);
    } else {
      fwd_r2<NV, M>(x, T[3], k);
      fwd_radix<NV, M>(x, blk, k);
    }
    fwd_last<NV>(x, blk, k);
    for (u32_t v = 0; v < NV; v++) O::store(row + 4 * v, x[v]);
  }

  // Pointwise row*other (row*row when other is null), then the inverse.
  template <u32_t M>
  static void inverse(const C17_PrimeBlock* blk, u64_t* row, const u64_t* other) {
    constexpr u32_t s = C17_row_shift(M), NV = (M << s) / 4, q = NV / 4;
    const K k = O::constants(blk->constants);
    C17_VectorPair* const* T = blk->inv_level_tables;
    V x[NV];
    const u64_t n = blk->vectors;
    for (u64_t v = 0; v < n; v++) {
      const V a = O::load(row + 4 * v);
      x[v] = O::mul_canonical(a, other ? O::load(other + 4 * v) : a, k);
    }
    inv_first<NV>(x, blk, k);
    if constexpr (M == 1) {
      inv_r4<NV, 1, true>(x, T[4], T[3], k);
      inv_r2<NV, 4>(x, T[5], k);
    } else if constexpr (M == 3) {
      inv_radix<NV, 3>(x, blk, k);
      inv_r4<NV, 3, true>(x, T[4], T[3], k);
    } else {
      inv_radix<NV, M>(x, blk, k);
      inv_r2<NV, M>(x, T[3], k);
    }
    inv_r4<NV, q, false>(x, T[s], T[s - 1], k);
    for (u32_t v = 0; v < NV; v++) O::store(row + 4 * v, x[v]);
  }

  template <u32_t M>
  static void fwd(const C17_PrimeBlock* blk, u64_t* row) {
    forward<M>(blk, row);
  }
  template <u32_t M>
  static void sqr(const C17_PrimeBlock* blk, u64_t* row) {
    inverse<M>(blk, row, nullptr);
  }
  template <u32_t M>
  static void mul(const C17_PrimeBlock* blk, u64_t* row, const u64_t* other) {
    inverse<M>(blk, row, other);
  }
};

template <class O>
constexpr C17_RowKernels row_kernel_table(const char* name) {
  using R = Row<O>;
  return {name,
          {&R::template fwd<1>, &R::template fwd<3>, &R::template fwd<5>, &R::template fwd<7>},
          {&R::template sqr<1>, &R::template sqr<3>, &R::template sqr<5>, &R::template sqr<7>},
          {&R::template mul<1>, &R::template mul<3>, &R::template mul<5>, &R::template mul<7>}};
}

}  // namespace c17_row_impl
TARNEX_ISA_END
}  // namespace kzp
