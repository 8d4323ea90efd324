// Leaves and row kernels of the 32-bit NTT, written once over a vector
// operations type (N32_PortableOps or N32_Avx2Ops); the kernel tables take their
// instances (n32_kernels_impl.h).
//
// Rows of one prime are V vectors of eight residues; a leaf's row t starts
// t*b*P vectors after its first (b the stride multiplier, P = V + 1 the padded
// pitch), and touches only the V vectors of its rows, never the spare one.
#pragma once
#include "platform/isa.h"
#include "multiply/ntt32/n32_table.h"

namespace kzp {
namespace n32_impl {
TARNEX_ISA_BEGIN

template <class Ops>
inline void fwd_bfly(const Ops& ops, u32_t* x, u32_t* y, const typename Ops::Tw& t) {
  auto a = Ops::load(x), b = Ops::load(y);
  Ops::store(x, ops.add(a, b));
  Ops::store(y, ops.mul(ops.sub_lazy(a, b), t));
}
template <class Ops>
inline void fwd_bfly(const Ops& ops, u32_t* x, u32_t* y) {
  auto a = Ops::load(x), b = Ops::load(y);
  Ops::store(x, ops.add(a, b));
  Ops::store(y, ops.sub(a, b));
}
template <class Ops>
inline void inv_bfly(const Ops& ops, u32_t* x, u32_t* y, const typename Ops::Tw& t) {
  auto v = ops.mul(Ops::load(y), t);
  auto u = ops.reduce(Ops::load(x));
  Ops::store(x, Ops::add_lazy(u, v));
  Ops::store(y, ops.sub_lazy(u, v));
}
template <class Ops>
inline void inv_bfly(const Ops& ops, u32_t* x, u32_t* y) {
  auto v = ops.reduce(Ops::load(y));
  auto u = ops.reduce(Ops::load(x));
  Ops::store(x, Ops::add_lazy(u, v));
  Ops::store(y, ops.sub_lazy(u, v));
}

// Twiddles of a leaf: scalar rows with the product left out at index 0,
// scalar rows at a column offset (every pair multiplies), or the vector
// twiddle tables (one factor per point).
enum LeafKind { LEAF_PLAIN, LEAF_COLUMN, LEAF_POINTS };

// 2^a rows (a = 2 or 3): the leaf's row t stands for row c + t*2^(R-a) of a
// sequence of 2^R rows. Level l (0 first) pairs rows 2^(a-1-l) apart; the pair
// at offset j of its group takes index c + j*2^(R-a) of level R - l. Forward
// levels run from l = 0 (canonical in and out), inverse ones from l = a - 1
// (lazy in and out).
template <class Ops, bool INV, LeafKind KIND>
void leaf(const N32_PrimeBlock* b, u32_t* data, u64_t s, u32_t R, u64_t c, u32_t a) {
  Ops ops(b);
  const u64_t V = b->row_vectors;
  const u64_t stride = b->row_pitch * 8 * s;
  const u32_t A = b->row_shift;
  auto level = [&](u32_t l) {
    const u32_t h = 1u << (a - 1 - l);
    for (u32_t g = 0; g < (1u << a); g += 2 * h)
      for (u32_t j = 0; j < h; j++) {
        const u64_t i = c + ((u64_t)j << (R - a));
        u32_t* x = data + (g + j) * stride;
        u32_t* y = data + (g + j + h) * stride;
        if (KIND == LEAF_POINTS) {
          const N32_VecPair* pt = (INV ? b->vec_tw_inv : b->vec_tw_fwd)[R - l + A].get() + i * V;
          for (u64_t v = 0; v < V; v++) {
            const auto t = Ops::vec(pt[v]);
            if (INV)
              inv_bfly(ops, x + 8 * v, y + 8 * v, t);
            else
              fwd_bfly(ops, x + 8 * v, y + 8 * v, t);
          }
        } else if (KIND == LEAF_PLAIN && i == 0) {
          for (u64_t v = 0; v < V; v++) {
            if (INV)
              inv_bfly(ops, x + 8 * v, y + 8 * v);
            else
              fwd_bfly(ops, x + 8 * v, y + 8 * v);
          }
        } else {
          const auto t = Ops::pair((INV ? b->scalar_rows_inv : b->scalar_rows_fwd)[R - l].get()[i]);
          for (u64_t v = 0; v < V; v++) {
            if (INV)
              inv_bfly(ops, x + 8 * v, y + 8 * v, t);
            else
              fwd_bfly(ops, x + 8 * v, y + 8 * v, t);
          }
        }
      }
  };
  if (!INV) {
    for (u32_t l = 0; l < a; l++) level(l);
  } else {
    for (u32_t l = a; l-- > 0;) level(l);
  }
}

// Any leaf by its parameters (the table's leaf entry).
template <class Ops>
void leaf_any(u32_t radix, bool inverse, int kind, const N32_PrimeBlock* b, u32_t* data, u64_t s, u32_t R, u64_t c) {
  const u32_t a = radix == 8 ? 3 : 2;
  if (kind == 0) c = 0;
  if (!inverse) {
    if (kind == 0)
      leaf<Ops, false, LEAF_PLAIN>(b, data, s, R, c, a);
    else if (kind == 1)
      leaf<Ops, false, LEAF_COLUMN>(b, data, s, R, c, a);
    else
      leaf<Ops, false, LEAF_POINTS>(b, data, s, R, c, a);
  } else {
    if (kind == 0)
      leaf<Ops, true, LEAF_PLAIN>(b, data, s, R, c, a);
    else if (kind == 1)
      leaf<Ops, true, LEAF_COLUMN>(b, data, s, R, c, a);
    else
      leaf<Ops, true, LEAF_POINTS>(b, data, s, R, c, a);
  }
}

// The radix split over the leaves: levels of a sub-column of 2^a rows (stride s
// padded rows, a >= 2) standing for rows c + t*2^(L-a) of a 2^L-row transform.
// The first floor(a/2) levels run on interleaved columns, the rest on
// consecutive groups; the inverse runs the halves in reverse. POINTS: the leaves
// of the vector twiddle tables (rows of a transform of R*2^L points), otherwise
// the column leaves of the scalar rows (without products at column 0).
template <class Ops, bool INV, bool POINTS = false>
void radix_split(const N32_PrimeBlock* b, u32_t a, u64_t s, u32_t* rows, u32_t L, u64_t c) {
  if (a <= 3) {
    if (POINTS)
      leaf<Ops, INV, LEAF_POINTS>(b, rows, s, L, c, a);
    else if (c == 0)
      leaf<Ops, INV, LEAF_PLAIN>(b, rows, s, L, 0, a);
    else
      leaf<Ops, INV, LEAF_COLUMN>(b, rows, s, L, c, a);
    return;
  }
  const u32_t h = a / 2, l = a - h;
  const u64_t row = b->row_pitch * 8;
  auto columns = [&] {
    for (u64_t i = 0; i < ((u64_t)1 << l); i++)
      radix_split<Ops, INV, POINTS>(b, h, s << l, rows + i * s * row, L, c + (i << (L - a)));
  };
  auto groups = [&] {
    for (u64_t j = 0; j < ((u64_t)1 << h); j++)
      radix_split<Ops, INV, POINTS>(b, l, s, rows + (j << l) * s * row, L - h, c);
  };
  if (INV)
    groups(), columns();
  else
    columns(), groups();
}

// Forward radix-m step on the m vectors at x (lane by lane across them).
template <class Ops, u32_t M>
inline void odd_forward(const Ops& ops, u32_t* x, const typename Ops::Tw* root, const typename Ops::Tw* cross) {
  typename Ops::V a[M], P[M][M], Q[M];
  for (u32_t r = 0; r < M; r++) a[r] = Ops::load(x + 8 * r);
  // P(r, k) = a_r*w^k for k = 1 .. m - 2; Q(r) = a_r + the P(r, k) = -a_r*w^(m-1)
  for (u32_t r = 1; r < M; r++) {
    Q[r] = a[r];
    for (u32_t k = 1; k + 1 < M; k++) {
      P[r][k] = ops.mul(a[r], root[k - 1]);
      Q[r] = ops.add(Q[r], P[r][k]);
    }
  }
  auto y0 = a[0];
  for (u32_t r = 1; r < M; r++) y0 = ops.add(y0, a[r]);
  Ops::store(x, y0);
  for (u32_t g = 1; g < M; g++) {
    auto y = a[0];
    u32_t partner = 0;
    for (u32_t r = 1; r < M; r++) {
      const u32_t k = r * g % M;
      if (k + 1 < M)
        y = ops.add(y, P[r][k]);
      else
        partner = r;
    }
    Ops::store(x + 8 * g, ops.mul(ops.sub_lazy(y, Q[partner]), cross[g - 1]));
  }
}

// Inverse radix-m step: twiddles first; output 0 canonical, the others lazy.
template <class Ops, u32_t M>
inline void odd_inverse(const Ops& ops, u32_t* x, const typename Ops::Tw* root, const typename Ops::Tw* cross) {
  typename Ops::V t[M], P[M][M], Q[M];
  t[0] = ops.reduce(Ops::load(x));
  for (u32_t r = 1; r < M; r++) t[r] = ops.mul(Ops::load(x + 8 * r), cross[r - 1]);
  // P(r, k) = t_r*w^-k = t_r*w^(m-k); Q(r) = -t_r*w
  for (u32_t r = 1; r < M; r++) {
    Q[r] = t[r];
    for (u32_t k = 1; k + 1 < M; k++) {
      P[r][k] = ops.mul(t[r], root[M - k - 1]);
      Q[r] = ops.add(Q[r], P[r][k]);
    }
  }
  auto y0 = t[0];
  for (u32_t r = 1; r < M; r++) y0 = ops.add(y0, t[r]);
  Ops::store(x, y0);
  for (u32_t g = 1; g < M; g++) {
    auto y = t[0];
    u32_t partner = 0;
    for (u32_t r = 1; r < M; r++) {
      const u32_t k = r * g % M;
      if (k + 1 < M)
        y = ops.add(y, P[r][k]);
      else
        partner = r;
    }
    Ops::store(x + 8 * g, ops.sub_lazy(y, Q[partner]));
  }
}

// The three row kernels of radix M (row shift S, R = M*2^S points, V = R/8
// vectors). vesk's rows are an even number of vectors; corvo's rows of 40 and
// 56 points are 5 and 7, whose in-vector levels run one vector at a time.
template <class Ops, u32_t M>
struct RowKernels {
  static constexpr u32_t S = n32_row_shift(M);
  static constexpr u64_t R = (u64_t)M << S;
  static constexpr u64_t V = R / 8;

  // Decimation in frequency in place in the source row; the last pass (the
  // in-vector levels) stores into the destination in the row transform order.
  static void forward(const N32_PrimeBlock* b, u32_t* src, u32_t* dst) {
    Ops ops(b);
    for (u32_t L = S; L >= 4; L--) {
      const u64_t hv = ((u64_t)M << (L - 1)) / 8;
      const N32_VecPair* t = b->vec_tw_fwd[L].get();
      for (u64_t c = 0; c < V; c += 2 * hv)
        for (u64_t j = 0; j < hv; j++) fwd_bfly(ops, src + 8 * (c + j), src + 8 * (c + j + hv), Ops::vec(t[j]));
    }
    if (M > 1) {
      typename Ops::Tw root[M], cross[M];
      for (u32_t i = 0; i + 1 < M; i++) root[i] = Ops::vec(b->radix_roots[i]), cross[i] = Ops::vec(b->cross_tw_fwd[i]);
      for (u64_t g = 0; g < V; g += M) odd_forward<Ops, M>(ops, src + 8 * g, root, cross);
    }
    if constexpr (V % 2 == 0) {
      for (u64_t v = 0; v < V; v += 2) {
        auto x = Ops::load(src + 8 * v), y = Ops::load(src + 8 * v + 8);
        ops.vec8_forward(x, y, b->lane_tw_fwd);
        Ops::stream(dst + 8 * v, x);
        Ops::stream(dst + 8 * v + 8, y);
      }
    } else {
      // rows of 5 or 7 vectors (corvo's 40 and 56 points): one vector at a time
      for (u64_t v = 0; v < V; v++) {
        auto x = Ops::load(src + 8 * v);
        ops.vec8_forward(x, b->lane_tw_fwd);
        Ops::stream(dst + 8 * v, x);
      }
    }
  }

  // The inverse levels in place in the working row (lazy in, lazy out, natural
  // order at the end).
  static void inverse(const N32_PrimeBlock* b, u32_t* w) {
    Ops ops(b);
    if constexpr (V % 2 == 0) {
      for (u64_t v = 0; v < V; v += 2) {
        auto x = Ops::load(w + 8 * v), y = Ops::load(w + 8 * v + 8);
        ops.vec8_inverse(x, y, b->lane_tw_inv);
        Ops::store(w + 8 * v, x);
        Ops::store(w + 8 * v + 8, y);
      }
    } else {
      for (u64_t v = 0; v < V; v++) {
        auto x = Ops::load(w + 8 * v);
        ops.vec8_inverse(x, b->lane_tw_inv);
        Ops::store(w + 8 * v, x);
      }
    }
    if (M > 1) {
      typename Ops::Tw root[M], cross[M];
      for (u32_t i = 0; i + 1 < M; i++) root[i] = Ops::vec(b->radix_roots[i]), cross[i] = Ops::vec(b->cross_tw_inv[i]);
      for (u64_t g = 0; g < V; g += M) odd_inverse<Ops, M>(ops, w + 8 * g, root, cross);
    }
    for (u32_t L = 4; L <= S; L++) {
      const u64_t hv = ((u64_t)M << (L - 1)) / 8;
      const N32_VecPair* t = b->vec_tw_inv[L].get();
      for (u64_t c = 0; c < V; c += 2 * hv)
        for (u64_t j = 0; j < hv; j++) inv_bfly(ops, w + 8 * (c + j), w + 8 * (c + j + hv), Ops::vec(t[j]));
    }
  }

  // The pointwise square (product) of transformed rows, lazy, then the inverse.
  static void square(const N32_PrimeBlock* b, u32_t* dst, const u32_t* src) {
    Ops ops(b);
    for (u64_t v = 0; v < V; v++) {
      const auto x = Ops::stream_load(src + 8 * v);
      Ops::store(dst + 8 * v, ops.mul_values(x, x));
    }
    inverse(b, dst);
  }
  static void multiply(const N32_PrimeBlock* b, u32_t* dst, const u32_t* ra, const u32_t* rb) {
    Ops ops(b);
    for (u64_t v = 0; v < V; v++) {
      const auto x = Ops::stream_load(ra + 8 * v), y = Ops::stream_load(rb + 8 * v);
      Ops::store(dst + 8 * v, ops.mul_values(x, y));
    }
    inverse(b, dst);
  }
};

TARNEX_ISA_END
}  // namespace n32_impl
}  // namespace kzp
