// Column leaves and row kernels of the 64-bit NTT, written once over a vector
// operations type (N64_PortableOps or N64_Avx2Ops); the kernel tables take their
// instances (n64_kernels_impl.h).
#pragma once
#include "platform/isa.h"
#include "multiply/ntt64/n64_table.h"

namespace kzp {
namespace n64_impl {
TARNEX_ISA_BEGIN

template <class Ops>
inline void fwd_bfly(const Ops& ops, u64_t* x, u64_t* y, const typename Ops::Tw& t) {
  // Forward butterfly (a + b, (a - b)*t): the difference goes unreduced (sub_lazy) into the
  // twiddle product, its only use.
  auto a = Ops::load(x), b = Ops::load(y);
  Ops::store(x, ops.add_mod(a, b));
  Ops::store(y, ops.mul(ops.sub_lazy(a, b), t));
}
template <class Ops>
inline void fwd_bfly(const Ops& ops, u64_t* x, u64_t* y) {
  auto a = Ops::load(x), b = Ops::load(y);
  // Unit-twiddle form: no product, so the difference is reduced with sub_mod instead.
  Ops::store(x, ops.add_mod(a, b));
  Ops::store(y, ops.sub_mod(a, b));
}
template <class Ops>
inline void inv_bfly(const Ops& ops, u64_t* x, u64_t* y, const typename Ops::Tw& t) {
  // x arrives lazily reduced, so it is brought down with reduce before the plain sum and the lazy
  // difference.
  auto v = ops.mul(Ops::load(y), t);
  auto u = ops.reduce(Ops::load(x));
  Ops::store(x, Ops::add(u, v));
  Ops::store(y, ops.sub_lazy(u, v));
}
template <class Ops>
inline void inv_bfly(const Ops& ops, u64_t* x, u64_t* y) {
  auto v = ops.reduce(Ops::load(y));
  auto u = ops.reduce(Ops::load(x));
  Ops::store(x, Ops::add(u, v));
  Ops::store(y, ops.sub_lazy(u, v));
}

// Twiddles of a leaf: level tables with the product skipped at index 0, level
// tables with a column offset, or point tables (one twiddle per point).
enum LeafKind { LEAF_PLAIN, LEAF_OFFSET, LEAF_POINTS };

// 2^a rows (a = 2 or 3), s rows apart. Level l pairs rows h = 2^(a-1-l) apart; the
// pair at offset j of its group takes entry c + j*2^(L-a) of the table of level
// L - l. Forward levels run from l = 0, inverse ones from l = a - 1.
template <class Ops, bool INV, LeafKind KIND>
void leaf(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L, u64_t c, u32_t a) {
  Ops ops(b);
  const u64_t C = b->row_vectors, R = b->row_points;
  // Words between the leaf's rows: s work rows of row_stride four-word vectors.
  const u64_t stride = b->row_stride * 4 * s;
  const u32_t A = (u32_t)b->row_shift;
  auto level = [&](u32_t l) {
    // h halves each level: for a = 3, level 0 pairs rows 4 apart, level 1 rows 2 apart, level 2
    // neighbours.
    u32_t h = 1u << (a - 1 - l);
    for (u32_t g = 0; g < (1u << a); g += 2 * h)
      for (u32_t j = 0; j < h; j++) {
        // Worked: a = 3, L = 5, c = 0 gives indices 0, 4, 8, 12 in table 5 at level 0, then 0 and
        // 4 in table 4, then 0 in table 3.
        u64_t i = c + ((u64_t)j << (L - a));
        u64_t* x = data + (g + j) * stride;
        u64_t* y = data + (g + j + h) * stride;
        if (KIND == LEAF_POINTS) {
          // Point tables are indexed by level plus row_shift, and each index owns R/4 groups, one
          // per row vector, so every vector gets its own twiddle group.
          const N64_TwiddleGroup* pt = (INV ? b->inv_point : b->fwd_point)[L - l + A].get() + i * R / 4;
          for (u64_t v = 0; v < C; v++) {
            auto t = Ops::group(pt[v]);
            if (INV)
              inv_bfly(ops, x + 4 * v, y + 4 * v, t);
            else
              fwd_bfly(ops, x + 4 * v, y + 4 * v, t);
          }
        } else if (KIND == LEAF_PLAIN && i == 0) {
          // With c forced to 0 in plain leaves, this is the j = 0 pair of each group, whose
          // twiddle is 1.
          for (u64_t v = 0; v < C; v++) {
            if (INV)
              inv_bfly(ops, x + 4 * v, y + 4 * v);
            else
              fwd_bfly(ops, x + 4 * v, y + 4 * v);
          }
        } else {
          // One level-table twiddle serves the whole row pair; Ops::pair expands it once, outside
          // the vector loop.
          auto t = Ops::pair((INV ? b->inv_level : b->fwd_level)[L - l].get()[i]);
          for (u64_t v = 0; v < C; v++) {
            if (INV)
              inv_bfly(ops, x + 4 * v, y + 4 * v, t);
            else
              fwd_bfly(ops, x + 4 * v, y + 4 * v, t);
          }
        }
      }
  };
  // Forward runs the widest pairs first; the inverse runs the same levels in reverse order.
  if (!INV) {
    for (u32_t l = 0; l < a; l++) level(l);
  } else {
    for (u32_t l = a; l-- > 0;) level(l);
  }
}

// Forward radix-m step of the m vectors at x (with the row twiddles).
template <class Ops, u32_t M>
inline void odd_forward(const Ops& ops, u64_t* x, const typename Ops::Tw* rc, const typename Ops::Tw* rt) {
  typename Ops::V v[M], P[M][M], S[M];
  for (u32_t l = 0; l < M; l++) v[l] = Ops::load(x + 4 * l);
  // Products with w^1 to w^(M-2) are kept in P, and the sum S stands in for w^(M-1), so each input
  // costs M - 2 multiplications.
  for (u32_t l = 1; l < M; l++) {
    S[l] = v[l];
    for (u32_t i = 1; i + 1 < M; i++) {
      P[l][i] = ops.mul(v[l], rc[i]);
      S[l] = ops.add_mod(S[l], P[l][i]);  // -x_l*w^(m-1), since the powers sum to 0
    }
  }
  auto y0 = v[0];
  for (u32_t l = 1; l < M; l++) y0 = ops.add_mod(y0, v[l]);
  Ops::store(x, y0);
  for (u32_t t = 1; t < M; t++) {
    auto y = v[0];
    for (u32_t l = 1; l < M; l++) {
      // Output t takes x_l times w^(l*t mod M): for M = 3, t = 1 adds P[1][1] = v1*w and subtracts
      // S[2] = -v2*w^2, giving v0 + v1*w + v2*w^2.
      u32_t i = l * t % M;
      y = i + 1 < M ? ops.add_mod(y, P[l][i]) : ops.sub_mod(y, S[l]);
    }
    // Only outputs t >= 1 take a row twiddle; output 0 is stored as the plain sum.
    Ops::store(x + 4 * t, ops.mul(y, rt[t]));
  }
}

// Inverse radix-m step: twiddles first, the last operation of every output lazy.
template <class Ops, u32_t M>
inline void odd_inverse(const Ops& ops, u64_t* x, const typename Ops::Tw* rc, const typename Ops::Tw* irt) {
  typename Ops::V u[M], Q[M][M], T[M];
  // Input 0 is only reduced; the others are multiplied by the inverse row twiddles before the
  // radix-m sums, the reverse of odd_forward's order.
  u[0] = ops.reduce(Ops::load(x));
  for (u32_t t = 1; t < M; t++) u[t] = ops.mul(Ops::load(x + 4 * t), irt[t]);
  // T[t] = u_t(1 + w^-1 + ... + w^-(M-2)) plays the part of S in odd_forward, standing in for the
  // exponent -(M-1).
  for (u32_t t = 1; t < M; t++) {
    T[t] = u[t];
    for (u32_t i = 1; i + 1 < M; i++) {
      Q[t][i] = ops.mul(u[t], rc[M - i]);  // u_t * w^-i
      T[t] = ops.add_mod(T[t], Q[t][i]);
    }
  }
  auto z0 = u[0];
  for (u32_t t = 1; t + 1 < M; t++) z0 = ops.add_mod(z0, u[t]);
  // The last addition is plain, so output 0 ends lazily reduced like the others.
  Ops::store(x, Ops::add(z0, u[M - 1]));
  for (u32_t s = 1; s < M; s++) {
    auto z = u[0];
    for (u32_t t = 1; t < M; t++) {
      u32_t i = t * s % M;
      // Only the last term of each output skips its correction, so every output ends lazily below
      // 2p.
      bool last = t + 1 == M;
      if (i + 1 < M)
        z = last ? Ops::add(z, Q[t][i]) : ops.add_mod(z, Q[t][i]);
      else
        z = last ? ops.sub_lazy(z, T[t]) : ops.sub_mod(z, T[t]);
    }
    Ops::store(x + 4 * s, z);
  }
}

template <class Ops, u32_t M>
struct RowKernels {
  // A is n64_row_shift(M); a row holds R = M*2^A points in C = R/4 vectors of four lanes.
  static constexpr u32_t A = n64_row_shift(M);
  static constexpr u64_t R = (u64_t)M << A;
  static constexpr u64_t C = R / 4;

  static void forward(const N64_PrimeBlock* b, u64_t* work, u64_t* out) {
    Ops ops(b);
    for (u32_t K = A; K >= 3; K--) {
      // Hv is the half-span in vectors, M*2^(K-3), so K = 3 pairs vectors M apart and the loop
      // stops where the radix-M step takes over.
      u64_t Hv = ((u64_t)M << (K - 1)) / 4;
      const N64_TwiddleGroup* P = b->fwd_point[K].get();
      for (u64_t s = 0; s < C; s += 2 * Hv)
        for (u64_t j = 0; j < Hv; j++) fwd_bfly(ops, work + 4 * (s + j), work + 4 * (s + j + Hv), Ops::group(P[j]));
    }
    // The radix-M step runs lane by lane on each group of M consecutive vectors; with M = 1 it is
    // skipped.
    if (M > 1) {
      typename Ops::Tw rc[M], rt[M];
      for (u32_t i = 1; i < M; i++)
        rc[i] = Ops::group(b->radix_m[i - 1]), rt[i] = Ops::group(b->fwd_row_twiddles[i - 1]);
      for (u64_t g = 0; g < C; g += M) odd_forward<Ops, M>(ops, work + 4 * g, rc, rt);
    }
    // Last stage: radix4_forward on each pair of vectors, streamed to out rather than written back
    // to work.
    for (u64_t g = 0; g < C; g += 2) {
      auto x = Ops::load(work + 4 * g), y = Ops::load(work + 4 * g + 4);
      ops.radix4_forward(x, y, b->radix4);
      Ops::stream(out + 4 * g, x);
      Ops::stream(out + 4 * g + 4, y);
    }
    // One fence after all streamed stores of the row.
    Ops::fence();
  }

  static void inverse(const N64_PrimeBlock* b, u64_t* work) {
    Ops ops(b);
    // The inverse mirrors forward in place: radix-4 pairs, radix-M groups, then the power-of-two
    // levels from K = 3 up to A.
    for (u64_t g = 0; g < C; g += 2) {
      auto x = Ops::load(work + 4 * g), y = Ops::load(work + 4 * g + 4);
      ops.radix4_inverse(x, y, b->inv_radix4);
      Ops::store(work + 4 * g, x);
      Ops::store(work + 4 * g + 4, y);
    }
    if (M > 1) {
      typename Ops::Tw rc[M], irt[M];
      for (u32_t i = 1; i < M; i++)
        rc[i] = Ops::group(b->radix_m[i - 1]), irt[i] = Ops::group(b->inv_row_twiddles[i - 1]);
      for (u64_t g = 0; g < C; g += M) odd_inverse<Ops, M>(ops, work + 4 * g, rc, irt);
    }
    for (u32_t K = 3; K <= A; K++) {
      u64_t Hv = ((u64_t)M << (K - 1)) / 4;
      const N64_TwiddleGroup* Q = b->inv_point[K].get();
      for (u64_t s = 0; s < C; s += 2 * Hv)
        for (u64_t j = 0; j < Hv; j++) inv_bfly(ops, work + 4 * (s + j), work + 4 * (s + j + Hv), Ops::group(Q[j]));
    }
  }

  static void square(const N64_PrimeBlock* b, u64_t* work, const u64_t* t) {
    Ops ops(b);
    for (u64_t v = 0; v < b->row_vectors; v++) {
      auto x = Ops::load(t + 4 * v);
      // own turns x into the form twmul takes as its second factor; the pointwise square then goes
      // through the inverse row kernel in work.
      Ops::store(work + 4 * v, ops.twmul(x, ops.own(x)));
    }
    inverse(b, work);
  }

  static void multiply(const N64_PrimeBlock* b, u64_t* work, const u64_t* ta, const u64_t* tb) {
    Ops ops(b);
    for (u64_t v = 0; v < b->row_vectors; v++) {
      auto y = Ops::load(tb + 4 * v);
      // Only tb is converted with own; ta is used as loaded.
      Ops::store(work + 4 * v, ops.twmul(Ops::load(ta + 4 * v), ops.own(y)));
    }
    inverse(b, work);
  }
};

// Any leaf by its parameters (the table's leaf entry).
template <class Ops>
void leaf_any(u32_t radix, bool inverse, int kind, const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L, u64_t c) {
  // Any radix other than 8 runs two levels; kind 0 forces c to 0, which the plain leaf's index-0
  // test relies on, and any kind above 1 selects the point tables.
  u32_t a = radix == 8 ? 3 : 2;
  if (kind == 0) c = 0;
  if (!inverse) {
    if (kind == 0)
      leaf<Ops, false, LEAF_PLAIN>(b, data, s, L, c, a);
    else if (kind == 1)
      leaf<Ops, false, LEAF_OFFSET>(b, data, s, L, c, a);
    else
      leaf<Ops, false, LEAF_POINTS>(b, data, s, L, c, a);
  } else {
    if (kind == 0)
      leaf<Ops, true, LEAF_PLAIN>(b, data, s, L, c, a);
    else if (kind == 1)
      leaf<Ops, true, LEAF_OFFSET>(b, data, s, L, c, a);
    else
      leaf<Ops, true, LEAF_POINTS>(b, data, s, L, c, a);
  }
}

TARNEX_ISA_END
}  // namespace n64_impl
}  // namespace kzp
