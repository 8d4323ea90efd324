// The forward block kernels of the 48-bit NTT (c17_block_kernels.h), written
// once over a lane policy O (the portable one in c17_ops.h, the AVX2 one in
// c17_ops_avx2.h).
//
// Passes. Every pass is one sweep over the R/4 vectors of four rows (or two
// pairs): load vector v of each, compute, store it back. Two levels on four
// rows in one pass; three levels in four passes over the eight rows rather
// than one pass over eight, which keeps the working set in registers; deeper
// calls split a = h + d, the h outer levels on 2^d interleaved sub-blocks
// first, then the d inner levels on 2^h contiguous ones.
//
// Ranges. A call takes scratch lanes within 2p and leaves them within 2p; a
// plain sum or difference may reach 4p between two passes of a call, the
// inputs of a reduction or a product 8p. Each form says which sums it
// reduces:
//   r4 at column 0       all four first-level values reduced, outputs < 2p
//   r4 at a column j     the first output reduced (or left, "unreduced"),
//                        the second-level difference products < p
//   r8 at column 0       two passes of raw pairs (< 4p), then two r4 at
//                        column 0
//   r8 at a column j     two r4 at a column, then the pairs: the sum of
//                        rows 4, 5 reduced (both within 2p), the others
//                        within 2p as they stand
// The unpacking r8 at a column starts from canonical rows: its first two
// passes reduce nothing (sums below 4p) and its third reduces the sum of
// rows 0 and 1 instead.
//
// Twiddle rows. The last level of a whole block is fused with the running
// twiddles: output row k times the running multipliers m of its record (lane
// l by lane l), then m times the record's step. m stays in the lane policy's
// running form (O::T: doubles in (-p, p) in AVX2, so that its chain never
// leaves the double unit and needs no companion) and is made canonical once,
// when stored back after the last vector. Four records advance side by side,
// which hides the latency of their chains.
//
// The pass forms copy the prime's constants into a local first: a vector
// store may alias the caller's reference and would reload them every vector.
#pragma once
#include "multiply/c17/c17_block_kernels.h"
#include "multiply/c17/c17_running_impl.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN
namespace c17_block_impl {

template <class O>
struct ForwardBlocks {
  using V = typename O::V;
  using F = typename O::F;
  using K = typename O::K;

  // Entry e of the root table of level r, in all four lanes.
  static F root(const C17_PrimeBlock* P, u32_t r, u64_t e) { return c17_lanes::broadcast<O>(P->fwd_pow2_tables[r][e]); }

  // The running twiddles of one record (c17_running_impl.h).
  using Running = c17_lanes::Running<O>;
  // The twiddle of a pass form at word v of its rows.
  template <class W>
  static decltype(auto) at(const W& w, u64_t v) {
    return c17_lanes::twiddle_at<O>(w, v);
  }

  // ---- pass forms: n words a row ----

  // Two levels at column 0 (i the quarter root of level r): natural in,
  // bit-reversed out, every first-level value reduced. With rows 1 and 2
  // swapped and an inverse quarter root it is the inverse's IR4 at column 0.
  static void r4_zero(u64_t n, u64_t* x0, u64_t* x1, u64_t* x2, u64_t* x3, const F& i, const K& kk) {
    const K k = kk;
    for (u64_t v = 0; v < n; v += 4) {
      const V y0 = O::load(x0 + v), y1 = O::load(x1 + v), y2 = O::load(x2 + v), y3 = O::load(x3 + v);
      const V A = O::reduce(O::add(y0, y2), k), C = O::reduce(O::sub(y0, y2), k);
      const V B = O::reduce(O::add(y1, y3), k), D = O::mulmod(O::sub(y1, y3), i, k);
      O::store(x0 + v, O::add(A, B)), O::store(x1 + v, O::sub(A, B));
      O::store(x2 + v, O::add(C, D)), O::store(x3 + v, O::sub(C, D));
    }
  }
  // Two levels at a column: W1, W2 on the first level's pairs (0, 2), (1, 3),
  // W3 on both differences of the second. The twiddles are roots (F) or rows
  // of level tables (the in-table kernels), c17_running_impl.h.
  template <bool reduced, class W = F>
  static void r4_col(u64_t n, u64_t* x0, u64_t* x1, u64_t* x2, u64_t* x3, const W& W1, const W& W2, const W& W3,
                     const K& kk) {
    const K k = kk;
    for (u64_t v = 0; v < n; v += 4) {
      const V y0 = O::load(x0 + v), y1 = O::load(x1 + v), y2 = O::load(x2 + v), y3 = O::load(x3 + v);
      const V D1 = O::mulmod(O::sub(y0, y2), at(W1, v), k), D2 = O::mulmod(O::sub(y1, y3), at(W2, v), k);
      const V S1 = O::add(y0, y2), S2 = O::add(y1, y3);
      const V s = O::add(S1, S2);
      decltype(auto) w3 = at(W3, v);
      O::store(x0 + v, reduced ? O::reduce(s, k) : s);
      O::store(x1 + v, O::mulmod(O::sub(S1, S2), w3, k));
      O::store(x2 + v, O::add(D1, D2));
      O::store(x3 + v, O::mulmod(O::sub(D1, D2), w3, k));
    }
  }
  // One level on two pairs (a0, b0), (a1, b1): the differences times w0, w1
  // (the first left raw when plain0), the sums reduced by choice.
  template <bool plain0, bool red0, bool red1, class W = F>
  static void r2_two(u64_t n, u64_t* a0, u64_t* b0, u64_t* a1, u64_t* b1, const W& w0, const W& w1, const K& kk) {
    const K k = kk;
    for (u64_t v = 0; v < n; v += 4) {
      const V p = O::load(a0 + v), q = O::load(b0 + v), r = O::load(a1 + v), s = O::load(b1 + v);
      const V s0 = O::add(p, q), d0 = O::sub(p, q), s1 = O::add(r, s);
      O::store(a0 + v, red0 ? O::reduce(s0, k) : s0);
      O::store(b0 + v, plain0 ? d0 : O::mulmod(d0, at(w0, v), k));
      O::store(a1 + v, red1 ? O::reduce(s1, k) : s1);
      O::store(b1 + v, O::mulmod(O::sub(r, s), at(w1, v), k));
    }
  }

  // ---- radix: rows x + i*rw words ----

  // Three levels at column 0 of a 2^b-row transform.
  static void r8_zero(const C17_PrimeBlock* P, u64_t* x, u64_t rw, u32_t b, const K& k) {
    const u64_t n = 4 * P->vectors, e = (u64_t)1 << (b - 3);
    u64_t* r[8];
    for (int i = 0; i < 8; i++) r[i] = x + i * rw;
    const F w2 = root(P, b, 2 * e);
    r2_two<true, false, false>(n, r[0], r[4], r[2], r[6], w2, w2, k);
    r2_two<false, false, false>(n, r[1], r[5], r[3], r[7], root(P, b, e), root(P, b, 3 * e), k);
    const F i = root(P, b - 1, e);
    r4_zero(n, r[0], r[1], r[2], r[3], i, k);
    r4_zero(n, r[4], r[5], r[6], r[7], i, k);
  }
  // Three levels at column j != 0; moved: the reductions of the unpacking
  // form (canonical inputs), which reduces the sum of rows 0, 1 instead of
  // the first outputs of the two radix-4 passes.
  template <bool moved>
  static void r8_col(const C17_PrimeBlock* P, u64_t* x, u64_t rw, u32_t b, u64_t j, const K& k) {
    const u64_t n = 4 * P->vectors, e = (u64_t)1 << (b - 3);
    u64_t* r[8];
    for (int i = 0; i < 8; i++) r[i] = x + i * rw;
    r4_col<!moved>(n, r[0], r[2], r[4], r[6], root(P, b, j), root(P, b, j + 2 * e), root(P, b - 1, j), k);
    r4_col<!moved>(n, r[1], r[3], r[5], r[7], root(P, b, j + e), root(P, b, j + 3 * e), root(P, b - 1, j + e), k);
    const F W = root(P, b - 2, j);
    r2_two<false, moved, false>(n, r[0], r[1], r[2], r[3], W, W, k);
    r2_two<false, true, false>(n, r[4], r[5], r[6], r[7], W, W, k);
  }
  // The first a levels of a 2^b-row transform on its rows j + i*2^(b-a).
  static void radix(const C17_PrimeBlock* P, u32_t a, u64_t* x, u64_t rw, u32_t b, u64_t j, const K& k) {
    const u64_t n = 4 * P->vectors;
    if (a == 2) {
      if (j == 0) return r4_zero(n, x, x + rw, x + 2 * rw, x + 3 * rw, root(P, b, (u64_t)1 << (b - 2)), k);
      return r4_col<true>(n, x, x + rw, x + 2 * rw, x + 3 * rw, root(P, b, j), root(P, b, j + ((u64_t)1 << (b - 2))),
                          root(P, b - 1, j), k);
    }
    if (a == 3) return j == 0 ? r8_zero(P, x, rw, b, k) : r8_col<false>(P, x, rw, b, j, k);
    const u32_t h = a / 2, d = a - h;
    for (u64_t i = 0; i < ((u64_t)1 << d); i++) radix(P, h, x + i * rw, rw << d, b, j + (i << (b - a)), k);
    for (u64_t i = 0; i < ((u64_t)1 << h); i++) radix(P, d, x + (i << d) * rw, rw, b - h, j, k);
  }

  // ---- packed rows ----

  // One packed row of n vectors into a scratch row (streaming loads); the
  // packed row `next`, if any, is prefetched meanwhile, two lines per 96
  // bytes.
  static void unpack_row(u64_t n, const u64_t* packed, u64_t* row, const u64_t* next) {
    for (u64_t g = 0; g < n / 4; g++) {
      if (next != nullptr) O::prefetch_once(next + 12 * g), O::prefetch_once(next + 12 * g + 8);
      V a, b, c, d;
      O::unpack16_stream(packed + 12 * g, a, b, c, d);
      O::store(row + 16 * g, a), O::store(row + 16 * g + 4, b);
      O::store(row + 16 * g + 8, c), O::store(row + 16 * g + 12, d);
    }
  }
  // One scratch row of n vectors to a canonical packed row (streaming
  // stores, not fenced): lanes made canonical by normalize when they are
  // products (within p), by a reduction first when lazy.
  template <bool lazy>
  static void pack_row(u64_t n, const u64_t* row, u64_t* packed, const K& kk) {
    const K k = kk;
    for (u64_t g = 0; g < n / 4; g++) {
      const u64_t* s = row + 16 * g;
      const V a = O::load(s), b = O::load(s + 4), c = O::load(s + 8), d = O::load(s + 12);
      if (lazy)
        O::pack16_stream(packed + 12 * g, O::canonical(a, k), O::canonical(b, k), O::canonical(c, k),
                         O::canonical(d, k));
      else
        O::pack16_stream(packed + 12 * g, O::normalize(a, k), O::normalize(b, k), O::normalize(c, k),
                         O::normalize(d, k));
    }
  }
  // Unpacks `rows` packed rows (py words apart) into scratch rows (rw words
  // apart); while the last is read, `next` (if any) is prefetched.
  static void unpack(const C17_PrimeBlock* P, u64_t rows, const u64_t* y, u64_t py, u64_t* x, u64_t rw,
                     const u64_t* next) {
    __builtin_prefetch(y, 0, 3);
    for (u64_t r = 0; r < rows; r++)
      unpack_row(P->vectors, y + r * py, x + r * rw, r + 1 < rows ? y + (r + 1) * py : next);
  }
  // Scratch rows of products (within p) to canonical packed rows.
  static void pack(const C17_PrimeBlock* P, u64_t rows, const u64_t* x, u64_t rw, u64_t* y, u64_t py, const K& k) {
    for (u64_t r = 0; r < rows; r++) pack_row<false>(P->vectors, x + r * rw, y + r * py, k);
  }

  // ---- column pass: unpack and the outer levels ----

  static void unpack_r8(const C17_PrimeBlock* P, u64_t* x, u64_t rw, const u64_t* y, u64_t py, u32_t b, const K& k) {
    unpack(P, 8, y, py, x, rw, nullptr);
    r8_zero(P, x, rw, b, k);
  }
  static void unpack_r8_tw(const C17_PrimeBlock* P, u64_t* x, u64_t rw, const u64_t* y, u64_t py, u32_t b, u64_t j,
                           const K& k) {
    unpack(P, 8, y, py, x, rw, nullptr);
    r8_col<true>(P, x, rw, b, j, k);
  }
  static void unpack_levels(const C17_PrimeBlock* P, u32_t h, u64_t* x, u64_t rw, const u64_t* y, u64_t py, u32_t b,
                            u64_t j, const K& k) {
    if (h == 2) {
      unpack(P, 4, y, py, x, rw, nullptr);
      return radix(P, 2, x, rw, b, j, k);
    }
    if (h == 3) return j == 0 ? unpack_r8(P, x, rw, y, py, b, k) : unpack_r8_tw(P, x, rw, y, py, b, j, k);
    // Every row is unpacked once, by the leaf that first touches it.
    const u32_t o = h / 2, u = h - o;
    for (u64_t i = 0; i < ((u64_t)1 << u); i++)
      unpack_levels(P, o, x + i * rw, rw << u, y + i * py, py << u, b, j + (i << (b - h)), k);
    for (u64_t i = 0; i < ((u64_t)1 << o); i++) radix(P, u, x + (i << u) * rw, rw, b - o, j, k);
  }

  // ---- row pass: the inner levels, the twiddle rows and the packing ----

  static void twiddle_l2(const C17_PrimeBlock* P, u64_t* x, u64_t rw, C17_TwiddleRecord* W, const K& kk) {
    const K k = kk;
    const u64_t n = 4 * P->vectors;
    const F i = root(P, 2, 1);
    u64_t *x0 = x, *x1 = x + rw, *x2 = x + 2 * rw, *x3 = x + 3 * rw;
    Running m0(W), m1(W + 1), m2(W + 2), m3(W + 3);
    for (u64_t v = 0; v < n; v += 4) {
      const V y0 = O::load(x0 + v), y1 = O::load(x1 + v), y2 = O::load(x2 + v), y3 = O::load(x3 + v);
      const V S1 = O::add(y0, y2), D1 = O::sub(y0, y2), S2 = O::add(y1, y3);
      const V D2 = O::mulmod(O::sub(y1, y3), i, k);
      O::store(x0 + v, m0.apply(O::add(S1, S2), k));
      O::store(x1 + v, m1.apply(O::sub(S1, S2), k));
      O::store(x2 + v, m2.apply(O::add(D1, D2), k));
      O::store(x3 + v, m3.apply(O::sub(D1, D2), k));
    }
    m0.save(k), m1.save(k), m2.save(k), m3.save(k);
  }
  // The last level on the pairs (0, 1), (2, 3) of four rows, fused with
  // records W .. W + 3.
  static void twiddle_pairs(u64_t n, u64_t* x0, u64_t* x1, u64_t* x2, u64_t* x3, C17_TwiddleRecord* W, const K& kk) {
    const K k = kk;
    Running m0(W), m1(W + 1), m2(W + 2), m3(W + 3);
    for (u64_t v = 0; v < n; v += 4) {
      const V y0 = O::load(x0 + v), y1 = O::load(x1 + v), y2 = O::load(x2 + v), y3 = O::load(x3 + v);
      O::store(x0 + v, m0.apply(O::add(y0, y1), k));
      O::store(x1 + v, m1.apply(O::sub(y0, y1), k));
      O::store(x2 + v, m2.apply(O::add(y2, y3), k));
      O::store(x3 + v, m3.apply(O::sub(y2, y3), k));
    }
    m0.save(k), m1.save(k), m2.save(k), m3.save(k);
  }
  static void twiddle_l3(const C17_PrimeBlock* P, u64_t* x, u64_t rw, C17_TwiddleRecord* W, const K& k) {
    const u64_t n = 4 * P->vectors;
    u64_t* r[8];
    for (int i = 0; i < 8; i++) r[i] = x + i * rw;
    r4_zero(n, r[0], r[2], r[4], r[6], root(P, 3, 2), k);
    r4_col<true>(n, r[1], r[3], r[5], r[7], root(P, 3, 1), root(P, 3, 3), root(P, 2, 1), k);
    twiddle_pairs(n, r[0], r[1], r[2], r[3], W, k);
    twiddle_pairs(n, r[4], r[5], r[6], r[7], W + 4, k);
  }
  // A whole 2^L-row transform of the scratch rows, row i times record W + i,
  // packed to y + i*py.
  static void pack_levels(const C17_PrimeBlock* P, u32_t L, u64_t* x, u64_t rw, u64_t* y, u64_t py,
                          C17_TwiddleRecord* W, const K& k) {
    if (L == 2 || L == 3) {
      (L == 2 ? twiddle_l2 : twiddle_l3)(P, x, rw, W, k);
      return pack(P, (u64_t)1 << L, x, rw, y, py, k);
    }
    const u32_t h = L / 2, d = L - h;
    for (u64_t i = 0; i < ((u64_t)1 << d); i++) radix(P, h, x + i * rw, rw << d, L, i, k);
    for (u64_t i = 0; i < ((u64_t)1 << h); i++)
      pack_levels(P, d, x + (i << d) * rw, rw, y + (i << d) * py, py, W + (i << d), k);
  }

  // ---- whole blocks ----

  template <u32_t L>
  static void block_small(const C17_TableEntry* E, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState* S) {
    const u64_t py = c * 4 * E->packed_stride;
    for (u32_t i = 0; i < E->prime_count; i++) {
      const C17_PrimeBlock* P = E->prime_blocks + i;
      const K k = O::constants(P->constants);
      const u64_t rw = 4 * P->padded_vectors;
      u64_t* yi = y + 4 * i * E->packed_vectors;
      unpack(P, (u64_t)1 << L, yi, py, x, rw, i + 1 < E->prime_count ? yi + 4 * E->packed_vectors : nullptr);
      (L == 2 ? twiddle_l2 : twiddle_l3)(P, x, rw, S->records + ((u64_t)i << S->levels), k);
      pack(P, (u64_t)1 << L, x, rw, yi, py, k);
    }
  }

  // ---- the table's entries (strides as multipliers, fenced) ----

  static void fwd_radix(const C17_PrimeBlock* P, u32_t a, u64_t s, u64_t* x, u32_t b, u64_t j) {
    radix(P, a, x, s * 4 * P->padded_vectors, b, j, O::constants(P->constants));
  }
  static void fwd_unpack_levels(const C17_TableEntry* E, const C17_PrimeBlock* P, u32_t h, u64_t* x, u64_t s,
                                const u64_t* y, u64_t t, u32_t b, u64_t j) {
    unpack_levels(P, h, x, s * 4 * P->padded_vectors, y, t * 4 * E->packed_stride, b, j, O::constants(P->constants));
  }
  static void fwd_unpack_r8(const C17_TableEntry* E, const C17_PrimeBlock* P, u64_t* x, u64_t s, const u64_t* y,
                            u64_t t, u32_t b) {
    unpack_r8(P, x, s * 4 * P->padded_vectors, y, t * 4 * E->packed_stride, b, O::constants(P->constants));
  }
  static void fwd_unpack_r8_tw(const C17_TableEntry* E, const C17_PrimeBlock* P, u64_t* x, u64_t s, const u64_t* y,
                               u64_t t, u32_t b, u64_t j) {
    unpack_r8_tw(P, x, s * 4 * P->padded_vectors, y, t * 4 * E->packed_stride, b, j, O::constants(P->constants));
  }
  static void fwd_pack_levels(const C17_TableEntry* E, const C17_PrimeBlock* P, u32_t L, u64_t* x, u64_t s, u64_t* y,
                              u64_t t, C17_TwiddleRecord* W) {
    pack_levels(P, L, x, s * 4 * P->padded_vectors, y, t * 4 * E->packed_stride, W, O::constants(P->constants));
    O::fence();
  }
  static void fwd_block_r4(const C17_TableEntry* E, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState* S) {
    block_small<2>(E, x, y, c, S);
    O::fence();
  }
  static void fwd_block_r8(const C17_TableEntry* E, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState* S) {
    block_small<3>(E, x, y, c, S);
    O::fence();
  }
  // A block of L levels: whole for L = 2, 3; deeper, prime by prime, the
  // column pass (h = L/2 outer levels on 2^d interleaved sub-blocks, each row
  // unpacked as it is first read) and the row pass (d = L - h levels on 2^h
  // contiguous sub-blocks, twiddled and packed). The scratch holds the 2^L
  // rows of one prime.
  static void fwd_block(const C17_TableEntry* E, u32_t L, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState* S) {
    if (L == 2) return fwd_block_r4(E, x, y, c, S);
    if (L == 3) return fwd_block_r8(E, x, y, c, S);
    const u32_t h = L / 2, d = L - h;
    const u64_t py = c * 4 * E->packed_stride;
    for (u32_t i = 0; i < E->prime_count; i++) {
      const C17_PrimeBlock* P = E->prime_blocks + i;
      const K k = O::constants(P->constants);
      const u64_t rw = 4 * P->padded_vectors;
      u64_t* yi = y + 4 * i * E->packed_vectors;
      for (u64_t q = 0; q < ((u64_t)1 << d); q++)
        unpack_levels(P, h, x + q * rw, rw << d, yi + q * py, py << d, L, q, k);
      C17_TwiddleRecord* W = S->records + ((u64_t)i << S->levels);
      for (u64_t q = 0; q < ((u64_t)1 << h); q++)
        pack_levels(P, d, x + (q << d) * rw, rw, yi + (q << d) * py, py, W + (q << d), k);
    }
    O::fence();
  }
};

template <class O>
constexpr C17_BlockKernels block_kernels(const char* name) {
  using B = ForwardBlocks<O>;
  return {name,
          &B::fwd_radix,
          &B::fwd_pack_levels,
          &B::fwd_unpack_levels,
          &B::fwd_unpack_r8,
          &B::fwd_unpack_r8_tw,
          &B::fwd_block_r4,
          &B::fwd_block_r8};
}

}  // namespace c17_block_impl
TARNEX_ISA_END
}  // namespace kzp
