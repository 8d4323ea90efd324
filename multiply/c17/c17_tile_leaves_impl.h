// The tile leaves of the 48-bit NTT (c17_tile_leaves.h), written once over a
// lane policy O.
//
// Ranges: the stage delivers balanced residues (within (p+1)/2), weighted
// rows lie within p. Four rows: the sums into the twiddle products stay
// within 3.5p + 1, so nothing is reduced. Eight rows: the first two sweeps
// reduce what would pass 2p, the last two sweeps take sums within 3.5p + 1
// straight into the twiddle products. Every product lies within p, which the
// packing makes canonical.
//
// Inverse: unpacked fields are below 2^48 and go straight into the twiddle
// products. Four rows end within 4p; eight rows within 2p after the first two
// sweeps, within 2.5p + 1 after the last two (row 1 reduced first). Weighted
// rows end within p. All below the 8p the output stage accepts.
#pragma once
#include "multiply/c17/c17_block_levels_impl.h"
#include "multiply/c17/c17_inv_block_kernels_impl.h"
#include "multiply/c17/c17_running_impl.h"
#include "multiply/c17/c17_tile_leaves.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN
namespace c17_tile_impl {

template <class O>
struct TileLeaves {
  using V = typename O::V;
  using F = typename O::F;
  using K = typename O::K;
  using B = c17_table_impl::BlockLevels<O>;
  using T = c17_table_impl::InTable<O>;

  // The running twiddles of one record (c17_running_impl.h).
  using Running = c17_lanes::Running<O>;

  // The D working rows of a tile or column (rows rw words apart), between
  // the stage's loads (forward, in) and its store_row calls (inverse, out)
  // at positions pos + n*pos_step: body(j, prime block, row pointers,
  // constants) on every prime j in turn, prime j's runs 4j(c+1) words into
  // the rows. Answers the OR of the store_row words (0 forward).
  template <u64_t D, class Body>
  static u64_t by_prime(const C17_TableEntry* en, const InputStage* in, C17_OutputStage* out, u64_t pos, u64_t pos_step,
                        u64_t* work, u64_t rw, void* extra, Body body) {
    if (in != nullptr)
      for (u64_t n = 0; n < D; n++) in->load(work + n * rw, pos + n * pos_step, extra);
    for (u32_t j = 0; j < en->prime_count; j++) {
      const C17_PrimeBlock* pb = en->prime_blocks + j;
      const K k = O::constants(pb->constants);
      u64_t* y[D];
      for (u64_t n = 0; n < D; n++) y[n] = work + n * rw + 4 * j * pb->padded_vectors;
      body(j, pb, y, k);
    }
    u64_t word = 0;
    if (out != nullptr)
      for (u64_t n = 0; n < D; n++) word |= out->store_row(work + n * rw, pos + n * pos_step, extra);
    return word;
  }

  // Row n (1 <= n < D) times entry n of level c + 1 of the tables (the
  // forward ones going forward, the inverse ones going back).
  static void weights(const C17_PrimeBlock* pb, const C17_ScalarPair* const* tables, u32_t c, u64_t* const* y,
                      const K& kk) {
    const K k = kk;
    const u64_t vecs = pb->vectors;
    const C17_ScalarPair* W = tables[c + 1];
    for (u64_t n = 1; n < ((u64_t)1 << c); n++) {
      const F w = B::broadcast(W[n]);
      u64_t* x = y[n];
      for (u64_t i = 0; i < 4 * vecs; i += 8) {
        O::store(x + i, O::mulmod(O::load(x + i), w, k));
        O::store(x + i + 4, O::mulmod(O::load(x + i + 4), w, k));
      }
    }
  }

  static void pass4(const C17_PrimeBlock* pb, u64_t* const* y, C17_TwiddleRecord* rec, const K& kk) {
    const K k = kk;
    const u64_t vecs = pb->vectors;
    const F i4 = B::broadcast(pb->fwd_pow2_tables[2][1]);
    Running t0(rec), t1(rec + 1), t2(rec + 2), t3(rec + 3);
    for (u64_t i = 0; i < 4 * vecs; i += 4) {
      const V y0 = O::load(y[0] + i), y1 = O::load(y[1] + i), y2 = O::load(y[2] + i), y3 = O::load(y[3] + i);
      const V S1 = O::add(y0, y2), S2 = O::add(y1, y3), D1 = O::sub(y0, y2);
      const V D2 = O::mulmod(O::sub(y1, y3), i4, k);
      O::store(y[0] + i, t0.apply(O::add(S1, S2), k));
      O::store(y[1] + i, t1.apply(O::sub(S1, S2), k));
      O::store(y[2] + i, t2.apply(O::add(D1, D2), k));
      O::store(y[3] + i, t3.apply(O::sub(D1, D2), k));
    }
    t0.save(k), t1.save(k), t2.save(k), t3.save(k);
  }

  static void pass8(const C17_PrimeBlock* pb, u64_t* const* y, C17_TwiddleRecord* rec, const K& kk) {
    const K k = kk;
    const u64_t vecs = pb->vectors;
    const C17_ScalarPair* T3 = pb->fwd_pow2_tables[3];
    const F i4 = B::broadcast(pb->fwd_pow2_tables[2][1]);
    {
      const F w2 = B::broadcast(T3[2]);
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V y0 = O::load(y[0] + i), y2 = O::load(y[2] + i), y4 = O::load(y[4] + i), y6 = O::load(y[6] + i);
        const V A = O::reduce(O::add(y0, y4), k), Bv = O::reduce(O::add(y2, y6), k);
        const V C = O::reduce(O::sub(y0, y4), k), Z = O::mulmod(O::sub(y2, y6), w2, k);
        O::store(y[0] + i, O::add(A, Bv)), O::store(y[2] + i, O::sub(A, Bv));
        O::store(y[4] + i, O::add(C, Z)), O::store(y[6] + i, O::sub(C, Z));
      }
    }
    {
      const F w1 = B::broadcast(T3[1]), w3 = B::broadcast(T3[3]);
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V y1 = O::load(y[1] + i), y3 = O::load(y[3] + i), y5 = O::load(y[5] + i), y7 = O::load(y[7] + i);
        const V S = O::add(y1, y5), U = O::add(y3, y7);
        const V M = O::mulmod(O::sub(y1, y5), w1, k), N = O::mulmod(O::sub(y3, y7), w3, k);
        O::store(y[1] + i, O::reduce(O::add(S, U), k));
        O::store(y[3] + i, O::mulmod(O::sub(S, U), i4, k));
        O::store(y[5] + i, O::add(M, N));
        O::store(y[7] + i, O::mulmod(O::sub(M, N), i4, k));
      }
    }
    for (u32_t h = 0; h < 2; h++) {
      u64_t* const* x = y + 4 * h;
      Running t0(rec + 4 * h), t1(rec + 4 * h + 1), t2(rec + 4 * h + 2), t3(rec + 4 * h + 3);
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V x0 = O::load(x[0] + i), x1 = O::load(x[1] + i), x2 = O::load(x[2] + i), x3 = O::load(x[3] + i);
        O::store(x[0] + i, t0.apply(O::add(x0, x1), k));
        O::store(x[1] + i, t1.apply(O::sub(x0, x1), k));
        O::store(x[2] + i, t2.apply(O::add(x2, x3), k));
        O::store(x[3] + i, t3.apply(O::sub(x2, x3), k));
      }
      t0.save(k), t1.save(k), t2.save(k), t3.save(k);
    }
  }

  template <u32_t c, bool weighted>
  static void fwd(const C17_TableEntry* en, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                  u64_t v, const C17_TwiddleState* state, void* extra) {
    constexpr u64_t D = (u64_t)1 << c;
    const u64_t prow = v * 4 * en->packed_stride;
    by_prime<D>(en, stage, nullptr, position, v, work, 4 * en->padded_vectors_all, extra,
                [&](u32_t j, const C17_PrimeBlock* pb, u64_t* const* y, const K& k) {
                  C17_TwiddleRecord* rec = state->records + ((u64_t)j << state->levels);
                  if (weighted) weights(pb, pb->fwd_pow2_tables, c, y, k);
                  if (c == 2)
                    pass4(pb, y, rec, k);
                  else
                    pass8(pb, y, rec, k);
                  u64_t* out = packed + 4 * j * en->packed_vectors;
                  for (u64_t r = 0; r < D; r++) T::pack_row_nt(pb, y[r], out + r * prow);
                });
    O::fence();
  }
};

template <class O>
struct InverseTileLeaves {
  using V = typename O::V;
  using F = typename O::F;
  using K = typename O::K;
  using B = c17_table_impl::BlockLevels<O>;
  using T = c17_table_impl::InTable<O>;
  using Running = typename TileLeaves<O>::Running;

  static void pass4(const C17_PrimeBlock* pb, u64_t* const* y, C17_TwiddleRecord* rec, const K& kk) {
    const K k = kk;
    const u64_t vecs = pb->vectors;
    const F i4 = B::broadcast(pb->inv_pow2_tables[2][1]);
    Running t0(rec), t1(rec + 1), t2(rec + 2), t3(rec + 3);
    for (u64_t i = 0; i < 4 * vecs; i += 4) {
      const V x0 = t0.apply(O::load(y[0] + i), k), x1 = t1.apply(O::load(y[1] + i), k);
      const V x2 = t2.apply(O::load(y[2] + i), k), x3 = t3.apply(O::load(y[3] + i), k);
      const V S1 = O::add(x0, x1), D1 = O::sub(x0, x1), S2 = O::add(x2, x3);
      const V D2 = O::mulmod(O::sub(x2, x3), i4, k);
      O::store(y[0] + i, O::add(S1, S2)), O::store(y[2] + i, O::sub(S1, S2));
      O::store(y[1] + i, O::add(D1, D2)), O::store(y[3] + i, O::sub(D1, D2));
    }
    t0.save(k), t1.save(k), t2.save(k), t3.save(k);
  }

  static void pass8(const C17_PrimeBlock* pb, u64_t* const* y, C17_TwiddleRecord* rec, const K& kk) {
    const K k = kk;
    const u64_t vecs = pb->vectors;
    const C17_ScalarPair* T3 = pb->inv_pow2_tables[3];
    for (u32_t h = 0; h < 2; h++) {
      u64_t* const* x = y + 4 * h;
      Running t0(rec + 4 * h), t1(rec + 4 * h + 1), t2(rec + 4 * h + 2), t3(rec + 4 * h + 3);
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V x0 = t0.apply(O::load(x[0] + i), k), x1 = t1.apply(O::load(x[1] + i), k);
        const V x2 = t2.apply(O::load(x[2] + i), k), x3 = t3.apply(O::load(x[3] + i), k);
        O::store(x[0] + i, O::add(x0, x1)), O::store(x[1] + i, O::sub(x0, x1));
        O::store(x[2] + i, O::add(x2, x3)), O::store(x[3] + i, O::sub(x2, x3));
      }
      t0.save(k), t1.save(k), t2.save(k), t3.save(k);
    }
    {
      const F w2 = B::broadcast(T3[2]);
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V y0 = O::load(y[0] + i), y2 = O::load(y[2] + i), y4 = O::load(y[4] + i), y6 = O::load(y[6] + i);
        const V A = O::reduce(O::add(y0, y2), k), C = O::reduce(O::sub(y0, y2), k);
        const V Bv = O::reduce(O::add(y4, y6), k), Z = O::mulmod(O::sub(y4, y6), w2, k);
        O::store(y[0] + i, O::add(A, Bv)), O::store(y[4] + i, O::sub(A, Bv));
        O::store(y[2] + i, O::add(C, Z)), O::store(y[6] + i, O::sub(C, Z));
      }
    }
    {
      const F i4 = B::broadcast(pb->inv_pow2_tables[2][1]);
      const F w1 = B::broadcast(T3[1]), w3 = B::broadcast(T3[3]);
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V G = O::reduce(O::load(y[1] + i), k), P = O::mulmod(O::load(y[3] + i), i4, k);
        const V Q = O::mulmod(O::load(y[7] + i), i4, k), y5 = O::load(y[5] + i);
        const V H = O::mulmod(O::add(y5, Q), w1, k), Kv = O::mulmod(O::sub(y5, Q), w3, k);
        const V GP = O::add(G, P), GM = O::sub(G, P);
        O::store(y[1] + i, O::add(GP, H)), O::store(y[5] + i, O::sub(GP, H));
        O::store(y[3] + i, O::add(GM, Kv)), O::store(y[7] + i, O::sub(GM, Kv));
      }
    }
  }

  template <u32_t c, bool weighted>
  static u64_t inv(const C17_TableEntry* en, C17_OutputStage* stage, u64_t position, u64_t* work, const u64_t* packed,
                   u64_t v, const C17_TwiddleState* state, void* extra) {
    constexpr u64_t D = (u64_t)1 << c;
    const u64_t prow = v * 4 * en->packed_stride;
    return TileLeaves<O>::template by_prime<D>(
        en, nullptr, stage, position, v, work, 4 * en->padded_vectors_all, extra,
        [&](u32_t j, const C17_PrimeBlock* pb, u64_t* const* y, const K& k) {
          const u64_t* in = packed + 4 * j * en->packed_vectors;
          const u64_t* next_prime = j + 1 < en->prime_count ? in + 4 * en->packed_vectors : nullptr;
          for (u64_t n = 0; n < D; n++)
            T::unpack_row_next(pb, in + n * prow, y[n], n + 1 < D ? in + (n + 1) * prow : next_prime);
          C17_TwiddleRecord* rec = state->records + ((u64_t)j << state->levels);
          if (c == 2)
            pass4(pb, y, rec, k);
          else
            pass8(pb, y, rec, k);
          if (weighted) TileLeaves<O>::weights(pb, pb->inv_pow2_tables, c, y, k);
        });
  }
};

template <class O>
struct ColumnKernels {
  using V = typename O::V;
  using F = typename O::F;
  using K = typename O::K;
  using B = c17_table_impl::BlockLevels<O>;

  // Entry e of the table of a level, broadcast.
  static F at(const C17_ScalarPair* const* tables, u32_t level, u64_t e) { return B::broadcast(tables[level][e]); }

  // Row n times entry idx + n*2^(G-L) of level G + 1, row 0 of column 0 left alone.
  static void weights(const C17_PrimeBlock* pb, const C17_ScalarPair* const* tables, u64_t* const* y, u32_t L, u32_t G,
                      u64_t idx, const K& kk) {
    const K k = kk;
    const u64_t vecs = pb->vectors;
    for (u64_t n = idx == 0 ? 1 : 0; n < ((u64_t)1 << L); n++) {
      const F w = at(tables, G + 1, idx + (n << (G - L)));
      u64_t* x = y[n];
      for (u64_t i = 0; i < 4 * vecs; i += 8) {
        O::store(x + i, O::mulmod(O::load(x + i), w, k));
        O::store(x + i + 4, O::mulmod(O::load(x + i + 4), w, k));
      }
    }
  }

  // ---- forward ----
  // Column 0, 4 rows: root w the quarter root.
  static void fwd4_0(u64_t vecs, u64_t* r0, u64_t* r1, u64_t* r2, u64_t* r3, const F& w, const K& kk) {
    const K k = kk;
    for (u64_t i = 0; i < 4 * vecs; i += 4) {
      const V y0 = O::load(r0 + i), y1 = O::load(r1 + i), y2 = O::load(r2 + i), y3 = O::load(r3 + i);
      const V A = O::reduce(O::add(y0, y2), k), Bv = O::reduce(O::add(y1, y3), k);
      const V C = O::reduce(O::sub(y0, y2), k), E = O::mulmod(O::sub(y1, y3), w, k);
      O::store(r0 + i, O::add(A, Bv)), O::store(r1 + i, O::sub(A, Bv));
      O::store(r2 + i, O::add(C, E)), O::store(r3 + i, O::sub(C, E));
    }
  }
  static void fwd(const C17_PrimeBlock* pb, u64_t* const* y, u32_t L, u32_t G, u64_t idx, const K& kk) {
    const K k = kk;
    const u64_t vecs = pb->vectors;
    const C17_ScalarPair* const* T = pb->fwd_pow2_tables;
    if (L == 2 && idx == 0) return fwd4_0(vecs, y[0], y[1], y[2], y[3], at(T, G, (u64_t)1 << (G - 2)), k);
    if (L == 2) {
      const F a = at(T, G, idx), b = at(T, G, idx + ((u64_t)1 << (G - 2))), c = at(T, G - 1, idx);
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V y0 = O::load(y[0] + i), y1 = O::load(y[1] + i), y2 = O::load(y[2] + i), y3 = O::load(y[3] + i);
        const V S = O::add(y0, y2), Tv = O::add(y1, y3);
        const V U = O::mulmod(O::sub(y0, y2), a, k), W = O::mulmod(O::sub(y1, y3), b, k);
        O::store(y[0] + i, O::reduce(O::add(S, Tv), k)), O::store(y[1] + i, O::mulmod(O::sub(S, Tv), c, k));
        O::store(y[2] + i, O::add(U, W)), O::store(y[3] + i, O::mulmod(O::sub(U, W), c, k));
      }
      return;
    }
    const u64_t h = (u64_t)1 << (G - 3);
    if (idx == 0) {
      const F q = at(T, G, 2 * h), e1 = at(T, G, h), e3 = at(T, G, 3 * h);
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V y0 = O::load(y[0] + i), y2 = O::load(y[2] + i), y4 = O::load(y[4] + i), y6 = O::load(y[6] + i);
        O::store(y[0] + i, O::add(y0, y4)), O::store(y[4] + i, O::sub(y0, y4));
        O::store(y[2] + i, O::add(y2, y6)), O::store(y[6] + i, O::mulmod(O::sub(y2, y6), q, k));
      }
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V y1 = O::load(y[1] + i), y3 = O::load(y[3] + i), y5 = O::load(y[5] + i), y7 = O::load(y[7] + i);
        O::store(y[1] + i, O::add(y1, y5)), O::store(y[5] + i, O::mulmod(O::sub(y1, y5), e1, k));
        O::store(y[3] + i, O::add(y3, y7)), O::store(y[7] + i, O::mulmod(O::sub(y3, y7), e3, k));
      }
      const F q1 = at(T, G - 1, h);
      fwd4_0(vecs, y[0], y[1], y[2], y[3], q1, k);
      fwd4_0(vecs, y[4], y[5], y[6], y[7], q1, k);
      return;
    }
    for (u64_t j = 0; j < 2; j++) {
      const F a = at(T, G, idx + j * h), b = at(T, G, idx + (j + 2) * h), c = at(T, G - 1, idx + j * h);
      u64_t *r0 = y[j], *r2 = y[j + 2], *r4 = y[j + 4], *r6 = y[j + 6];
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V y0 = O::load(r0 + i), y2 = O::load(r2 + i), y4 = O::load(r4 + i), y6 = O::load(r6 + i);
        const V S = O::add(y0, y4), Tv = O::add(y2, y6);
        const V U = O::mulmod(O::sub(y0, y4), a, k), W = O::mulmod(O::sub(y2, y6), b, k);
        O::store(r0 + i, O::add(S, Tv)), O::store(r2 + i, O::mulmod(O::sub(S, Tv), c, k));
        O::store(r4 + i, O::add(U, W)), O::store(r6 + i, O::mulmod(O::sub(U, W), c, k));
      }
    }
    const F d = at(T, G - 2, idx);
    for (u64_t j = 0; j < 2; j++) {
      u64_t *r0 = y[4 * j], *r1 = y[4 * j + 1], *r2 = y[4 * j + 2], *r3 = y[4 * j + 3];
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V y0 = O::load(r0 + i), y1 = O::load(r1 + i), y2 = O::load(r2 + i), y3 = O::load(r3 + i);
        O::store(r0 + i, O::reduce(O::add(y0, y1), k)), O::store(r1 + i, O::mulmod(O::sub(y0, y1), d, k));
        O::store(r2 + i, O::add(y2, y3)), O::store(r3 + i, O::mulmod(O::sub(y2, y3), d, k));
      }
    }
  }

  // ---- inverse ----
  static void inv4_0(u64_t vecs, u64_t* r0, u64_t* r1, u64_t* r2, u64_t* r3, const F& w, const K& kk) {
    const K k = kk;
    for (u64_t i = 0; i < 4 * vecs; i += 4) {
      const V y0 = O::load(r0 + i), y1 = O::load(r1 + i), y2 = O::load(r2 + i), y3 = O::load(r3 + i);
      const V A = O::reduce(O::add(y0, y1), k), Bv = O::reduce(O::add(y2, y3), k);
      const V C = O::reduce(O::sub(y0, y1), k), E = O::mulmod(O::sub(y2, y3), w, k);
      O::store(r0 + i, O::add(A, Bv)), O::store(r1 + i, O::add(C, E));
      O::store(r2 + i, O::sub(A, Bv)), O::store(r3 + i, O::sub(C, E));
    }
  }
  // Rows a, b, c, d: P = b*wb, Q = d*wb, S = a ± P, U = (c ± Q)*w0 / w1; a ← S+U,
  // b ← T+V, c ← S-U, d ← T-V.
  static void inv4_t(u64_t vecs, u64_t* ra, u64_t* rb, u64_t* rc, u64_t* rd, const F& wb, const F& w0, const F& w1,
                     const K& kk) {
    const K k = kk;
    for (u64_t i = 0; i < 4 * vecs; i += 4) {
      const V a = O::load(ra + i), c = O::load(rc + i);
      const V P = O::mulmod(O::load(rb + i), wb, k), Q = O::mulmod(O::load(rd + i), wb, k);
      const V S = O::add(a, P), Tv = O::sub(a, P);
      const V U = O::mulmod(O::add(c, Q), w0, k), W = O::mulmod(O::sub(c, Q), w1, k);
      O::store(ra + i, O::add(S, U)), O::store(rb + i, O::add(Tv, W));
      O::store(rc + i, O::sub(S, U)), O::store(rd + i, O::sub(Tv, W));
    }
  }
  static void inv(const C17_PrimeBlock* pb, u64_t* const* y, u32_t L, u32_t G, u64_t idx, const K& kk) {
    const K k = kk;
    const u64_t vecs = pb->vectors;
    const C17_ScalarPair* const* T = pb->inv_pow2_tables;
    if (L == 2 && idx == 0) return inv4_0(vecs, y[0], y[1], y[2], y[3], at(T, G, (u64_t)1 << (G - 2)), k);
    if (L == 2)
      return inv4_t(vecs, y[0], y[1], y[2], y[3], at(T, G - 1, idx), at(T, G, idx),
                    at(T, G, idx + ((u64_t)1 << (G - 2))), k);
    const u64_t h = (u64_t)1 << (G - 3);
    if (idx == 0) {
      const F q = at(T, G, 2 * h), e1 = at(T, G, h), e3 = at(T, G, 3 * h);
      inv4_0(vecs, y[0], y[1], y[2], y[3], q, k);
      inv4_0(vecs, y[4], y[5], y[6], y[7], q, k);
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V y0 = O::load(y[0] + i), y2 = O::load(y[2] + i), y4 = O::load(y[4] + i);
        const V Vv = O::mulmod(O::load(y[6] + i), q, k);
        O::store(y[0] + i, O::add(y0, y4)), O::store(y[4] + i, O::sub(y0, y4));
        O::store(y[2] + i, O::add(y2, Vv)), O::store(y[6] + i, O::sub(y2, Vv));
      }
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V y1 = O::load(y[1] + i), y3 = O::load(y[3] + i);
        const V V5 = O::mulmod(O::load(y[5] + i), e1, k), V7 = O::mulmod(O::load(y[7] + i), e3, k);
        O::store(y[1] + i, O::add(y1, V5)), O::store(y[5] + i, O::sub(y1, V5));
        O::store(y[3] + i, O::add(y3, V7)), O::store(y[7] + i, O::sub(y3, V7));
      }
      return;
    }
    const F d = at(T, G - 2, idx);
    for (u64_t j = 0; j < 2; j++) {
      u64_t *r0 = y[4 * j], *r1 = y[4 * j + 1], *r2 = y[4 * j + 2], *r3 = y[4 * j + 3];
      for (u64_t i = 0; i < 4 * vecs; i += 4) {
        const V y0 = O::load(r0 + i), y2 = O::load(r2 + i);
        const V P = O::mulmod(O::load(r1 + i), d, k), Q = O::mulmod(O::load(r3 + i), d, k);
        O::store(r0 + i, O::add(y0, P)), O::store(r1 + i, O::sub(y0, P));
        O::store(r2 + i, O::add(y2, Q)), O::store(r3 + i, O::sub(y2, Q));
      }
    }
    for (u64_t j = 0; j < 2; j++)
      inv4_t(vecs, y[j], y[j + 2], y[j + 4], y[j + 6], at(T, G - 1, idx + j * h), at(T, G, idx + j * h),
             at(T, G, idx + (j + 2) * h), k);
  }

  template <u32_t L, bool negacyclic>
  static void fwd_col(const C17_TableEntry* en, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra) {
    TileLeaves<O>::template by_prime<(u64_t)1 << L>(en, stage, nullptr, pos, pos_step, scratch,
                                                    row_step * 4 * en->padded_vectors_all, extra,
                                                    [&](u32_t, const C17_PrimeBlock* pb, u64_t* const* y, const K& k) {
                                                      if (negacyclic) weights(pb, pb->fwd_pow2_tables, y, L, G, idx, k);
                                                      fwd(pb, y, L, G, idx, k);
                                                    });
  }
  template <u32_t L, bool negacyclic>
  static u64_t inv_col(const C17_TableEntry* en, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                       u64_t row_step, u32_t G, u64_t idx, void* extra) {
    return TileLeaves<O>::template by_prime<(u64_t)1 << L>(
        en, nullptr, stage, pos, pos_step, scratch, row_step * 4 * en->padded_vectors_all, extra,
        [&](u32_t, const C17_PrimeBlock* pb, u64_t* const* y, const K& k) {
          inv(pb, y, L, G, idx, k);
          if (negacyclic) weights(pb, pb->inv_pow2_tables, y, L, G, idx, k);
        });
  }
};

template <class O>
struct TileRows {
  using K = typename O::K;
  using B = c17_table_impl::BlockLevels<O>;
  using T = c17_table_impl::InTable<O>;
  static void inv_unpack_levels(const C17_TableEntry* en, const C17_PrimeBlock* pb, u32_t L, u64_t* x, u64_t s,
                                const u64_t* y, u64_t tp, C17_TwiddleRecord* W) {
    c17_inv_block_impl::InvBlockKernels<O>::unpack_levels(en, pb, L, x, s, y, tp, W);
  }
  static void inv_radix(const C17_PrimeBlock* pb, u32_t a, u64_t s, u64_t* x, u32_t b, u64_t j) {
    c17_inv_block_impl::InvBlockKernels<O>::radix(pb, a, s, x, b, j);
  }
};

template <class O>
constexpr C17_TileLeaves tile_leaves(const char* name) {
  using L = TileLeaves<O>;
  using I = InverseTileLeaves<O>;
  using C = ColumnKernels<O>;
  return {name,
          &L::template fwd<2, false>,
          &L::template fwd<3, false>,
          &L::template fwd<2, true>,
          &L::template fwd<3, true>,
          &I::template inv<2, false>,
          &I::template inv<3, false>,
          &I::template inv<2, true>,
          &I::template inv<3, true>,
          {&C::template fwd_col<2, false>, &C::template fwd_col<2, false>, &C::template fwd_col<3, false>,
           &C::template fwd_col<3, false>, &C::template fwd_col<2, true>, &C::template fwd_col<2, true>,
           &C::template fwd_col<3, true>, &C::template fwd_col<3, true>},
          {&C::template inv_col<2, false>, &C::template inv_col<2, false>, &C::template inv_col<3, false>,
           &C::template inv_col<3, false>, &C::template inv_col<2, true>, &C::template inv_col<2, true>,
           &C::template inv_col<3, true>, &C::template inv_col<3, true>},
          &c17_block_impl::ForwardBlocks<O>::fwd_pack_levels,
          &TileRows<O>::inv_unpack_levels,
          &c17_block_impl::ForwardBlocks<O>::fwd_radix,
          &TileRows<O>::inv_radix};
}

}  // namespace c17_tile_impl
TARNEX_ISA_END
}  // namespace kzp
