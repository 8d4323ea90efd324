// The kernel bodies of the 48-bit NTT, written once over a lane policy O (the
// portable one in c17_ops.h, the AVX2 one in c17_ops_avx2.h).
//
// Bounds. A lazy lane is kept within B*p of zero, B <= 7, so that the bias 8p
// of the products and reductions makes it a nonnegative 52-bit number. The
// drivers of the levels track B per level: a forward (decimation in
// frequency) level adds p to the sum side and reduces it first when B reaches
// 7; an inverse level doubles the sum side and reduces it when B >= 2.
#pragma once
#include "multiply/c17/c17_kernels.h"
#include "multiply/c17/c17_packed.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN
namespace c17_impl {

// The packed layout (c17_packed.h): one chunk of canonical points v[0 .. cp)
// of a group of L primes to dst, and back.
template <class O, class V>
[[gnu::always_inline]] inline void pack_chunk(u32_t L, const V* v, u8_t* dst) {
  if (L == 4) {
    O::pack16(dst, v[0], v[1], v[2], v[3]);
    return;
  }
  V s[12];
  for (u32_t q = 0; q < 4; q++) O::to_stream(L, v + 4 * q, s + L * q);
  for (u32_t u = 0; u < L; u++) O::pack16(dst + 96 * u, s[4 * u], s[4 * u + 1], s[4 * u + 2], s[4 * u + 3]);
}
template <class O, class V>
[[gnu::always_inline]] inline void unpack_chunk(u32_t L, const u8_t* src, V* v) {
  if (L == 4) {
    O::unpack16(src, v[0], v[1], v[2], v[3]);
    return;
  }
  V s[12];
  for (u32_t u = 0; u < L; u++) O::unpack16(src + 96 * u, s[4 * u], s[4 * u + 1], s[4 * u + 2], s[4 * u + 3]);
  for (u32_t q = 0; q < 4; q++) O::from_stream(L, s + L * q, v + 4 * q);
}
// n points (whole chunks) at src to vectors at x; vectors at x (lazy) to
// canonical packed points at dst.
template <class O>
[[gnu::always_inline]] inline void unpack_points(u32_t L, const u8_t* src, u64_t n, u64_t* x) {
  using V = decltype(O::load(x));
  if (L == 4) {
    for (u64_t j = 0; j < n; j += 4, src += 96) {
      V a, b, c, d;
      O::unpack16(src, a, b, c, d);
      O::store(x + 4 * j, a), O::store(x + 4 * j + 4, b), O::store(x + 4 * j + 8, c), O::store(x + 4 * j + 12, d);
    }
    return;
  }
  const u64_t cp = c17_chunk_points(L), cb = c17_chunk_bytes(L);
  for (u64_t j = 0; j < n; j += cp, src += cb) {
    V v[16];
    unpack_chunk<O>(L, src, v);
    for (u64_t i = 0; i < cp; i++) O::store(x + 4 * (j + i), v[i]);
  }
}
template <class O>
[[gnu::always_inline]] inline void pack_points(u32_t L, const u64_t* x, u64_t n, u8_t* dst, const typename O::K& k) {
  using V = decltype(O::load(x));
  if (L == 4) {
    for (u64_t j = 0; j < n; j += 4, dst += 96)
      O::pack16(dst, O::canonical(O::load(x + 4 * j), k), O::canonical(O::load(x + 4 * j + 4), k),
                O::canonical(O::load(x + 4 * j + 8), k), O::canonical(O::load(x + 4 * j + 12), k));
    return;
  }
  const u64_t cp = c17_chunk_points(L), cb = c17_chunk_bytes(L);
  for (u64_t j = 0; j < n; j += cp, dst += cb) {
    V v[16];
    for (u64_t i = 0; i < cp; i++) v[i] = O::canonical(O::load(x + 4 * (j + i)), k);
    pack_chunk<O>(L, v, dst);
  }
}

// Forward butterfly: (u, v) -> (u + r*v, u - r*v).
template <class O>
inline void fwd_bfly(u64_t* a, u64_t* b, const typename O::F& r, const typename O::K& k, bool red) {
  auto u = O::load(a);
  const auto t = O::mulmod(O::load(b), r, k);
  if (red) u = O::reduce(u, k);
  O::store(a, O::add(u, t));
  O::store(b, O::sub(u, t));
}
// Inverse butterfly: (u, v) -> (u + v, (u - v)*r).
template <class O>
inline void inv_bfly(u64_t* a, u64_t* b, const typename O::F& r, const typename O::K& k, bool red) {
  const auto u = O::load(a), v = O::load(b);
  auto s = O::add(u, v);
  if (red) s = O::reduce(s, k);
  O::store(a, s);
  O::store(b, O::mulmod(O::sub(u, v), r, k));
}

inline u32_t fwd_bound(u32_t B, bool& red) {
  red = B >= 7;
  return (red ? 1 : B) + 1;
}
inline u32_t inv_bound(u32_t B, bool& red) {
  red = B >= 2;
  return red ? 1 : 2 * B;
}

// Two forward levels over one block of 4q points at p: the outer with r, the
// inner with s0 (first half) and s1 (second half). The reductions the bounds
// ask for are template flags, so that the loop holds no test.
template <class O, bool R1, bool R2>
void fwd_r4(u64_t* p, u64_t q, const C17_VectorPair& rw, const C17_VectorPair& s0w, const C17_VectorPair& s1w,
            const typename O::K& k) {
  const auto r = O::factor(rw), s0 = O::factor(s0w), s1 = O::factor(s1w);
  for (u64_t j = 0; j < q; j++) {
    u64_t* p0 = p + 4 * j;
    auto x0 = O::load(p0), x1 = O::load(p0 + 4 * q);
    const auto t2 = O::mulmod(O::load(p0 + 8 * q), r, k), t3 = O::mulmod(O::load(p0 + 12 * q), r, k);
    if (R1) x0 = O::reduce(x0, k), x1 = O::reduce(x1, k);
    auto y0 = O::add(x0, t2), y2 = O::sub(x0, t2);
    const auto u1 = O::mulmod(O::add(x1, t3), s0, k), u3 = O::mulmod(O::sub(x1, t3), s1, k);
    if (R2) y0 = O::reduce(y0, k), y2 = O::reduce(y2, k);
    O::store(p0, O::add(y0, u1));
    O::store(p0 + 4 * q, O::sub(y0, u1));
    O::store(p0 + 8 * q, O::add(y2, u3));
    O::store(p0 + 12 * q, O::sub(y2, u3));
  }
}
// Their inverse: the inner levels with s0, s1, then the outer with r.
template <class O, bool R1, bool R2>
void inv_r4(u64_t* p, u64_t q, const C17_VectorPair& rw, const C17_VectorPair& s0w, const C17_VectorPair& s1w,
            const typename O::K& k) {
  const auto r = O::factor(rw), s0 = O::factor(s0w), s1 = O::factor(s1w);
  for (u64_t j = 0; j < q; j++) {
    u64_t* p0 = p + 4 * j;
    const auto z0 = O::load(p0), z1 = O::load(p0 + 4 * q), z2 = O::load(p0 + 8 * q), z3 = O::load(p0 + 12 * q);
    auto y0 = O::add(z0, z1), y2 = O::add(z2, z3);
    if (R1) y0 = O::reduce(y0, k), y2 = O::reduce(y2, k);
    const auto y1 = O::mulmod(O::sub(z0, z1), s0, k), y3 = O::mulmod(O::sub(z2, z3), s1, k);
    auto x0 = O::add(y0, y2), x1 = O::add(y1, y3);
    if (R2) x0 = O::reduce(x0, k), x1 = O::reduce(x1, k);
    O::store(p0, x0);
    O::store(p0 + 4 * q, x1);
    O::store(p0 + 8 * q, O::mulmod(O::sub(y0, y2), r, k));
    O::store(p0 + 12 * q, O::mulmod(O::sub(y1, y3), r, k));
  }
}

// L levels of a tree over 2^L blocks of `unit` points at x, two levels per
// pass: a block of 4q points at depth d meets W[b] there and W[2b], W[2b+1]
// one level down (the negacyclic tree offsets depth d by 2^d). B: the bound
// on entry; answers the bound on exit.
template <class O>
u32_t fwd_levels(const C17_GroupTables* t, u64_t* x, u64_t unit, u32_t L, u32_t B, bool nega, const typename O::K& k) {
  u32_t d = 0;
  for (; d + 1 < L; d += 2) {
    bool red1, red2;
    B = fwd_bound(B, red1);
    B = fwd_bound(B, red2);
    const u64_t q = unit << (L - d - 2);
    const u64_t base1 = nega ? (u64_t)1 << d : 0, base2 = nega ? (u64_t)2 << d : 0;
    const auto span = red1 ? (red2 ? &fwd_r4<O, true, true> : &fwd_r4<O, true, false>)
                           : (red2 ? &fwd_r4<O, false, true> : &fwd_r4<O, false, false>);
    for (u64_t b = 0; b < ((u64_t)1 << d); b++)
      span(x + 4 * (4 * q * b), q, t->W[base1 + b], t->W[base2 + 2 * b], t->W[base2 + 2 * b + 1], k);
  }
  if (d < L) {
    bool red;
    B = fwd_bound(B, red);
    const u64_t half = unit << (L - d - 1);
    const u64_t base = nega ? (u64_t)1 << d : 0;
    for (u64_t b = 0; b < ((u64_t)1 << d); b++) {
      const auto r = O::factor(t->W[base + b]);
      u64_t* p = x + 4 * (2 * b * half);
      for (u64_t i = 0; i < half; i++) fwd_bfly<O>(p + 4 * i, p + 4 * (i + half), r, k, red);
    }
  }
  return B;
}

// The inverse: levels L-1 down to 0 (decimation in time), two per pass.
template <class O>
u32_t inv_levels(const C17_GroupTables* t, u64_t* x, u64_t unit, u32_t L, u32_t B, bool nega, const typename O::K& k) {
  s32_t d = (s32_t)L - 1;
  for (; d >= 1; d -= 2) {
    bool red1, red2;
    B = inv_bound(B, red1);
    B = inv_bound(B, red2);
    const u32_t dd = (u32_t)d - 1;
    const u64_t q = unit << (L - dd - 2);
    const u64_t base1 = nega ? (u64_t)1 << dd : 0, base2 = nega ? (u64_t)2 << dd : 0;
    const auto span = red1 ? (red2 ? &inv_r4<O, true, true> : &inv_r4<O, true, false>)
                           : (red2 ? &inv_r4<O, false, true> : &inv_r4<O, false, false>);
    for (u64_t b = 0; b < ((u64_t)1 << dd); b++)
      span(x + 4 * (4 * q * b), q, t->W_inv[base1 + b], t->W_inv[base2 + 2 * b], t->W_inv[base2 + 2 * b + 1], k);
  }
  if (d == 0) {
    bool red;
    B = inv_bound(B, red);
    const u64_t half = unit << (L - 1);
    const auto r = O::factor(t->W_inv[nega ? 1 : 0]);
    for (u64_t i = 0; i < half; i++) inv_bfly<O>(x + 4 * i, x + 4 * (i + half), r, k, red);
  }
  return B;
}

// The columns [c0, c1) of the 2^A rows are worked cw at a time in the task's
// work area (rows of cw points back to back): the rows of the matrix lie a
// power of two apart and would meet in the same cache sets. A packed group
// moves whole chunks.
inline u64_t column_width(u32_t A, u32_t L) {
  const u64_t w = A <= 9 ? 8 : 4;
  return c17_chunk_points(L) > w ? c17_chunk_points(L) : w;
}

template <class O, bool INVERSE>
void columns(const C17_GroupTables* t, u32_t L, void* x, u32_t A, u64_t cols, u64_t c0, u64_t c1, bool nega,
             u64_t* work) {
  const auto k = O::constants(t->k);
  const u64_t cw = column_width(A, L);
  u8_t* X = (u8_t*)x;
  for (u64_t c = c0; c < c1; c += cw) {
    for (u64_t r = 0; r < ((u64_t)1 << A); r++)
      unpack_points<O>(L, X + c17_packed_offset(L, r * cols + c), cw, work + 4 * r * cw);
    if (INVERSE)
      inv_levels<O>(t, work, cw, A, 1, nega, k);
    else
      fwd_levels<O>(t, work, cw, A, 1, nega, k);
    for (u64_t r = 0; r < ((u64_t)1 << A); r++)
      pack_points<O>(L, work + 4 * r * cw, cw, X + c17_packed_offset(L, r * cols + c), k);
  }
}

// x_j *= lo[j % 64]*hi[j / 64], j < S.
template <class O>
void twist(u64_t* x, u64_t S, const C17_VectorPair* lo, const C17_VectorPair* hi, const typename O::K& k) {
  for (u64_t h = 0; h * 64 < S; h++) {
    const auto fh = O::factor(hi[h]);
    const u64_t e = S - h * 64 < 64 ? S - h * 64 : 64;
    u64_t* p = x + 4 * h * 64;
    for (u64_t j = 0; j < e; j++)
      O::store(p + 4 * j, O::mulmod(O::mulmod(O::load(p + 4 * j), O::factor(lo[j]), k), fh, k));
  }
}

template <class O>
void fwd_block_at(const C17_GroupTables* t, u32_t m, u32_t n, u64_t* x, const C17_VectorPair* lo,
                  const C17_VectorPair* hi, const typename O::K& k, u32_t B = 7) {
  const u64_t S = (u64_t)m << n;
  if (lo != nullptr) {
    twist<O>(x, S, lo, hi, k);
    B = 1;
  }
  fwd_levels<O>(t, x, m, n, B, false, k);
  if (m == 1) return;
  using V = decltype(O::load(x));
  typename O::F om[7];
  for (u32_t j = 0; j < m; j++) om[j] = O::factor(t->omega[j]);
  for (u64_t l = 0; l < ((u64_t)1 << n); l++) {
    u64_t* p = x + 4 * m * l;
    const auto g = O::factor(t->G[l]);
    V a[7];
    a[0] = O::reduce(O::load(p), k);
    for (u32_t s = 1; s < m; s++) {
      V v = O::load(p + 4 * s);
      for (u32_t r = 0; r < s; r++) v = O::mulmod(v, g, k);
      a[s] = v;
    }
    V sum = a[0];
    for (u32_t s = 1; s < m; s++) sum = O::add(sum, a[s]);
    O::store(p, sum);
    if (m == 3) {
      // omega^2 = -1 - omega: y1 = a0 - a2 + t, y2 = a0 - a1 - t for
      // t = omega*(a1 - a2); one product instead of four.
      const V w = O::mulmod(O::sub(a[1], a[2]), om[1], k);
      O::store(p + 4, O::add(O::sub(a[0], a[2]), w));
      O::store(p + 8, O::sub(O::sub(a[0], a[1]), w));
      continue;
    }
    for (u32_t j = 1; j < m; j++) {
      V acc = a[0];
      for (u32_t s = 1; s < m; s++) acc = O::add(acc, O::mulmod(a[s], om[(j * s) % m], k));
      O::store(p + 4 * j, acc);
    }
  }
}

template <class O>
void fwd_block(const C17_GroupTables* t, u32_t m, u32_t n, u64_t* x, const C17_VectorPair* lo,
               const C17_VectorPair* hi) {
  fwd_block_at<O>(t, m, n, x, lo, hi, O::constants(t->k));
}

// The same on a block of a packed group, worked unpacked in work (S vectors):
// the twist as the chunks come in, so the levels start from reduced lanes.
template <class O>
void fwd_block_packed(const C17_GroupTables* t, u32_t L, u32_t m, u32_t n, void* x, u64_t* work,
                      const C17_VectorPair* lo, const C17_VectorPair* hi) {
  using V = decltype(O::load(work));
  const auto k = O::constants(t->k);
  const u64_t S = (u64_t)m << n, cp = c17_chunk_points(L), cb = c17_chunk_bytes(L);
  const u8_t* X = (const u8_t*)x;
  for (u64_t j = 0; j < S; j += cp, X += cb) {
    V v[16];
    unpack_chunk<O>(L, X, v);
    if (lo != nullptr) {
      // cp divides 64: one hi factor a chunk.
      const auto fh = O::factor(hi[j / 64]);
      for (u64_t i = 0; i < cp; i++) v[i] = O::mulmod(O::mulmod(v[i], O::factor(lo[(j + i) % 64]), k), fh, k);
    }
    for (u64_t i = 0; i < cp; i++) O::store(work + 4 * (j + i), v[i]);
  }
  fwd_block_at<O>(t, m, n, work, nullptr, nullptr, k, 1);
  pack_points<O>(L, work, S, (u8_t*)x, k);
}

// The inverse after the pointwise product: leaves, levels, twist.
template <class O>
void inv_block_at(const C17_GroupTables* t, u32_t m, u32_t n, u64_t* x, const C17_VectorPair* lo,
                  const C17_VectorPair* hi, const typename O::K& k) {
  const u64_t S = (u64_t)m << n;
  if (m > 1) {
    using V = decltype(O::load(x));
    typename O::F om[7];
    for (u32_t j = 0; j < m; j++) om[j] = O::factor(t->omega_inv[j]);
    for (u64_t l = 0; l < ((u64_t)1 << n); l++) {
      u64_t* p = x + 4 * m * l;
      const auto g = O::factor(t->G_inv[l]);
      V a[7];
      for (u32_t s = 0; s < m; s++) a[s] = O::load(p + 4 * s);
      V sum = a[0];
      for (u32_t s = 1; s < m; s++) sum = O::add(sum, a[s]);
      O::store(p, O::reduce(sum, k));
      if (m == 3) {
        // As forward, with omega^-1: then times g^-1 and g^-2.
        const V w = O::mulmod(O::sub(a[1], a[2]), om[1], k);
        O::store(p + 4, O::mulmod(O::add(O::sub(a[0], a[2]), w), g, k));
        O::store(p + 8, O::mulmod(O::mulmod(O::sub(O::sub(a[0], a[1]), w), g, k), g, k));
        continue;
      }
      for (u32_t j = 1; j < m; j++) {
        V acc = a[0];
        for (u32_t s = 1; s < m; s++) acc = O::add(acc, O::mulmod(a[s], om[(j * s) % m], k));
        for (u32_t r = 0; r < j; r++) acc = O::mulmod(acc, g, k);
        O::store(p + 4 * j, acc);
      }
    }
  }
  inv_levels<O>(t, x, m, n, 1, false, k);
  if (lo != nullptr) twist<O>(x, S, lo, hi, k);
}

template <class O>
void inv_block(const C17_GroupTables* t, u32_t m, u32_t n, u64_t* x, const u64_t* y, const C17_VectorPair* lo,
               const C17_VectorPair* hi) {
  const auto k = O::constants(t->k);
  const u64_t S = (u64_t)m << n;
  if (y != nullptr)
    for (u64_t j = 0; j < S; j++) O::store(x + 4 * j, O::mul_lazy(O::load(x + 4 * j), O::load(y + 4 * j), k));
  else
    for (u64_t j = 0; j < S; j++) {
      const auto a = O::load(x + 4 * j);
      O::store(x + 4 * j, O::mul_lazy(a, a, k));
    }
  inv_block_at<O>(t, m, n, x, lo, hi, k);
}

// The same on blocks of packed groups: x times y (x squared when y is null)
// into work (S vectors), the inverse there, packed back into x.
template <class O>
void inv_block_packed(const C17_GroupTables* t, u32_t L, u32_t m, u32_t n, void* x, const void* y, u64_t* work,
                      const C17_VectorPair* lo, const C17_VectorPair* hi) {
  using V = decltype(O::load(work));
  const auto k = O::constants(t->k);
  const u64_t S = (u64_t)m << n, cp = c17_chunk_points(L), cb = c17_chunk_bytes(L);
  const u8_t* X = (const u8_t*)x;
  const u8_t* Y = (const u8_t*)y;
  for (u64_t j = 0; j < S; j += cp, X += cb) {
    V a[16], b[16];
    unpack_chunk<O>(L, X, a);
    if (Y != nullptr) {
      unpack_chunk<O>(L, Y, b);
      Y += cb;
      for (u64_t i = 0; i < cp; i++) O::store(work + 4 * (j + i), O::mul_canonical(a[i], b[i], k));
    } else {
      for (u64_t i = 0; i < cp; i++) O::store(work + 4 * (j + i), O::mul_canonical(a[i], a[i], k));
    }
  }
  inv_block_at<O>(t, m, n, work, nullptr, nullptr, k);
  if (lo == nullptr) {
    pack_points<O>(L, work, S, (u8_t*)x, k);
    return;
  }
  // The twist as the chunks go out: its products leave reduced lanes.
  u8_t* D = (u8_t*)x;
  for (u64_t j = 0; j < S; j += cp, D += cb) {
    V v[16];
    const auto fh = O::factor(hi[j / 64]);
    for (u64_t i = 0; i < cp; i++)
      v[i] = O::normalize(O::mulmod(O::mulmod(O::load(work + 4 * (j + i)), O::factor(lo[(j + i) % 64]), k), fh, k), k);
    pack_chunk<O>(L, v, D);
  }
}

template <class O>
void powers(const C17_GroupTables* t, const u64_t* base, u64_t count, C17_VectorPair* out) {
  const auto k = O::constants(t->k);
  const auto f = O::factor_of(O::load(base), k);
  auto cur = O::set1(1);
  for (u64_t j = 0; j < count; j++) {
    O::store_factor(out + j, O::factor_of(cur, k));
    cur = O::canonical(O::mulmod(cur, f, k), k);
  }
}

// Point i of the P points of U limb arrays reduced for one group.
template <class O>
inline auto input_point(const s64_t* limbs, u32_t U, u64_t P, u64_t i, const typename O::F& T, const typename O::K& k) {
  auto acc = O::set1((u64_t)limbs[(U - 1) * P + i]);
  for (u32_t u = U - 1; u-- > 0;) acc = O::horner(acc, O::set1((u64_t)limbs[u * P + i]), T, k);
  return O::canonical_nonneg(acc, k);
}

template <class O>
void input(const C17_GroupTables* t, u32_t groups, u64_t N, u32_t U, u64_t P, const s64_t* limbs, u64_t* out) {
  for (u32_t g = 0; g < groups; g++) {
    const auto k = O::constants(t[g].k);
    const auto T = O::factor(t[g].pow48);
    u64_t* o = out + 4 * g * N;
    for (u64_t i = 0; i < P; i++) O::store(o + 4 * i, input_point<O>(limbs, U, P, i, T, k));
  }
}

template <class O>
void input_packed(const C17_GroupTables* t, u32_t f, u64_t N, u32_t U, u64_t P, const s64_t* limbs, void* T, u64_t j0) {
  using V = decltype(O::load(nullptr));
  for (u32_t g = 0; 4 * g < f; g++) {
    const u32_t L = c17_group_lanes(f, g);
    const auto k = O::constants(t[g].k);
    const auto T48 = O::factor(t[g].pow48);
    const u64_t cp = c17_chunk_points(L), cb = c17_chunk_bytes(L);
    u8_t* o = (u8_t*)T + c17_packed_group(g, N) + c17_packed_offset(L, j0);
    for (u64_t i = 0; i < P; i += cp, o += cb) {
      V v[16];
      for (u64_t q = 0; q < cp; q++) v[q] = input_point<O>(limbs, U, P, i + q, T48, k);
      pack_chunk<O>(L, v, o);
    }
  }
}

template <class O>
void output(const C17_GroupTables* t, u32_t groups, u64_t N, u32_t kk, u64_t P, const u64_t* x, u64_t* res) {
  for (u32_t g = 0; g < groups; g++) {
    const auto k = O::constants(t[g].k);
    const auto s = O::factor(t[g].crt_scale[kk]);
    const u64_t* p = x + 4 * g * N;
    for (u64_t i = 0; i < P; i++)
      O::store(res + 4 * (groups * i + g), O::canonical(O::mulmod(O::load(p + 4 * i), s, k), k));
  }
}

template <class O>
void output_packed(const C17_GroupTables* t, u32_t f, u64_t N, u32_t kk, u64_t P, const void* T, u64_t j0, u64_t* res) {
  using V = decltype(O::load(res));
  const u32_t groups = (f + 3) / 4;
  for (u32_t g = 0; g < groups; g++) {
    const u32_t L = c17_group_lanes(f, g);
    const auto k = O::constants(t[g].k);
    const auto s = O::factor(t[g].crt_scale[kk]);
    const u64_t cp = c17_chunk_points(L), cb = c17_chunk_bytes(L);
    const u8_t* p = (const u8_t*)T + c17_packed_group(g, N) + c17_packed_offset(L, j0);
    for (u64_t i = 0; i < P; i += cp, p += cb) {
      V v[16];
      unpack_chunk<O>(L, p, v);
      for (u64_t q = 0; q < cp; q++) O::store(res + 4 * (groups * (i + q) + g), O::normalize(O::mulmod(v[q], s, k), k));
    }
  }
}

// The table's entries for the tests: count points of a group of L primes.
template <class O>
void pack_run(const C17_GroupTables* t, u32_t L, const u64_t* x, u64_t count, void* dst) {
  pack_points<O>(L, x, count, (u8_t*)dst, O::constants(t->k));
}
template <class O>
void unpack_run(u32_t L, const void* src, u64_t count, u64_t* x) {
  unpack_points<O>(L, (const u8_t*)src, count, x);
}

template <class O>
constexpr C17_Kernels kernel_table(const char* name, decltype(C17_Kernels::recombine) recombine) {
  return {name,
          &columns<O, false>,
          &columns<O, true>,
          &fwd_block<O>,
          &inv_block<O>,
          &powers<O>,
          &input<O>,
          &output<O>,
          recombine,
          &fwd_block_packed<O>,
          &inv_block_packed<O>,
          &input_packed<O>,
          &output_packed<O>,
          &pack_run<O>,
          &unpack_run<O>};
}

}  // namespace c17_impl
TARNEX_ISA_END
}  // namespace kzp
