// Forward and inverse block transforms of the 32-bit NTT, written once over a
// vector operations type; the kernel tables take their instances
// (n32_kernels_impl.h).
//
// A block is 2^L rows of the transform buffer, Z data rows apart; row t of
// prime j lies at data + (t*Z*f + j)*V*8 words (V vectors a point row). The
// kernels work prime by prime through the block scratch (padded rows of V + 1
// vectors): the first level reads the data rows with streaming loads, the middle
// levels stay in the scratch, and the last level writes the data rows with
// streaming stores. Sub-problem strides are given in words for data rows and in
// padded rows for the scratch.
#pragma once
#include "platform/isa.h"
#include "multiply/ntt32/n32_leaves_impl.h"
#include "multiply/ntt32/n32_twiddles.h"

namespace kzp {
namespace n32_block {
TARNEX_ISA_BEGIN

template <class Ops>
struct Blocks {
  using V = typename Ops::V;
  using Tw = typename Ops::Tw;

  static const N32_Pair& fwd_entry(const N32_PrimeBlock* b, u32_t L, u64_t i) { return b->scalar_rows_fwd[L].get()[i]; }
  static const N32_Pair& inv_entry(const N32_PrimeBlock* b, u32_t L, u64_t i) { return b->scalar_rows_inv[L].get()[i]; }

  // One forward butterfly over a row pair: (x, y) -> (x + y, (x - y)*w), entry 0
  // without the product. LOAD_NT: the sources are data rows.
  template <bool LOAD_NT>
  static void fwd_pair(const Ops& ops, const N32_PrimeBlock* b, u32_t* xd, u32_t* yd, const u32_t* xs, const u32_t* ys,
                       u32_t L, u64_t i) {
    const u64_t n = 8 * b->row_vectors;
    auto get = [](const u32_t* a) { return LOAD_NT ? Ops::stream_load(a) : Ops::load(a); };
    if (i == 0) {
      for (u64_t v = 0; v < n; v += 8) {
        const V x = get(xs + v), y = get(ys + v);
        Ops::store(xd + v, ops.add(x, y));
        Ops::store(yd + v, ops.sub(x, y));
      }
      return;
    }
    const Tw t = Ops::pair(fwd_entry(b, L, i));
    for (u64_t v = 0; v < n; v += 8) {
      const V x = get(xs + v), y = get(ys + v);
      Ops::store(xd + v, ops.add(x, y));
      Ops::store(yd + v, ops.mul(ops.sub_lazy(x, y), t));
    }
  }

  // One inverse butterfly over a row pair, lazy: (x, y) -> (x + y*w, x - y*w + p).
  // STORE_NT: the destinations are data rows.
  template <bool STORE_NT>
  static void inv_pair(const Ops& ops, const N32_PrimeBlock* b, u32_t* xd, u32_t* yd, const u32_t* xs, const u32_t* ys,
                       u32_t L, u64_t i) {
    const u64_t n = 8 * b->row_vectors;
    auto put = [](u32_t* a, V v) {
      if (STORE_NT)
        Ops::stream(a, v);
      else
        Ops::store(a, v);
    };
    if (i == 0) {
      for (u64_t v = 0; v < n; v += 8) {
        const V x = ops.reduce(Ops::load(xs + v)), y = ops.reduce(Ops::load(ys + v));
        put(xd + v, Ops::add_lazy(x, y));
        put(yd + v, ops.sub_lazy(x, y));
      }
      return;
    }
    const Tw t = Ops::pair(inv_entry(b, L, i));
    for (u64_t v = 0; v < n; v += 8) {
      const V y = ops.mul(Ops::load(ys + v), t), x = ops.reduce(Ops::load(xs + v));
      put(xd + v, Ops::add_lazy(x, y));
      put(yd + v, ops.sub_lazy(x, y));
    }
  }

  // The last level of a forward block with the twist, one row pair (scratch
  // rows A, B into data rows D0, D1, records R0, R0 + 1): the lazy sum and
  // difference times the lanes of their records, sixteen points a step (a row
  // of an odd number of vectors ends with eight), the lanes advancing by their
  // steps and written back.
  static void fwd_twist(const Ops& ops, const N32_PrimeBlock* b, const u32_t* A, const u32_t* B, u32_t* D0, u32_t* D1,
                        N32_TwiddleRecord* rec) {
    const u64_t n = 8 * b->row_vectors;
    const Tw s0 = Ops::vec(rec[0].step, rec[0].step_c), s1 = Ops::vec(rec[1].step, rec[1].step_c);
    V a0 = Ops::load(rec[0].lanes[0].l), a1 = Ops::load(rec[0].lanes[1].l);
    V b0 = Ops::load(rec[1].lanes[0].l), b1 = Ops::load(rec[1].lanes[1].l);
    u64_t v = 0;
    for (; v + 16 <= n; v += 16) {
      const V x0 = Ops::load(A + v), x1 = Ops::load(A + v + 8);
      const V y0 = Ops::load(B + v), y1 = Ops::load(B + v + 8);
      Ops::stream(D0 + v, ops.mul(Ops::add_lazy(x0, y0), ops.own(a0)));
      Ops::stream(D0 + v + 8, ops.mul(Ops::add_lazy(x1, y1), ops.own(a1)));
      Ops::stream(D1 + v, ops.mul(ops.sub_lazy(x0, y0), ops.own(b0)));
      Ops::stream(D1 + v + 8, ops.mul(ops.sub_lazy(x1, y1), ops.own(b1)));
      a0 = ops.mul(a0, s0), a1 = ops.mul(a1, s0);
      b0 = ops.mul(b0, s1), b1 = ops.mul(b1, s1);
    }
    if (v < n) {
      // a row of an odd number of vectors ends with one: it takes the lanes of
      // its first eight points, and the row after starts eight points on
      const V x0 = Ops::load(A + v), y0 = Ops::load(B + v);
      Ops::stream(D0 + v, ops.mul(Ops::add_lazy(x0, y0), ops.own(a0)));
      Ops::stream(D1 + v, ops.mul(ops.sub_lazy(x0, y0), ops.own(b0)));
      advance_half(ops, a0, a1, s0), advance_half(ops, b0, b1, s1);
    }
    Ops::store(rec[0].lanes[0].l, a0), Ops::store(rec[0].lanes[1].l, a1);
    Ops::store(rec[1].lanes[0].l, b0), Ops::store(rec[1].lanes[1].l, b1);
  }

  // Lanes (lo, hi) of points t .. t + 15 moved on by eight points: hi holds
  // t + 8 .. t + 15 already, lo times the step of sixteen gives t + 16 .. t + 23.
  static void advance_half(const Ops& ops, V& lo, V& hi, const Tw& step) {
    const V next = ops.mul(lo, step);
    lo = hi;
    hi = next;
  }

  // The first level of an inverse block with the twist: data rows A, B (any
  // 32-bit values) times the lanes of their records, then the lazy sum and
  // difference into scratch rows D0, D1.
  static void inv_twist(const Ops& ops, const N32_PrimeBlock* b, u32_t* D0, u32_t* D1, const u32_t* A, const u32_t* B,
                        N32_TwiddleRecord* rec, const u32_t* nextA = nullptr, const u32_t* nextB = nullptr) {
    const u64_t n = 8 * b->row_vectors;
    const Tw s0 = Ops::vec(rec[0].step, rec[0].step_c), s1 = Ops::vec(rec[1].step, rec[1].step_c);
    V a0 = Ops::load(rec[0].lanes[0].l), a1 = Ops::load(rec[0].lanes[1].l);
    V b0 = Ops::load(rec[1].lanes[0].l), b1 = Ops::load(rec[1].lanes[1].l);
    u64_t v = 0;
    for (; v + 16 <= n; v += 16) {
      if (nextA) {
        Ops::prefetch(nextA + v);
        Ops::prefetch(nextB + v);
      }
      const V u0 = ops.mul(Ops::stream_load(A + v), ops.own(a0)),
              u1 = ops.mul(Ops::stream_load(A + v + 8), ops.own(a1));
      const V w0 = ops.mul(Ops::stream_load(B + v), ops.own(b0)),
              w1 = ops.mul(Ops::stream_load(B + v + 8), ops.own(b1));
      Ops::store(D0 + v, Ops::add_lazy(u0, w0)), Ops::store(D0 + v + 8, Ops::add_lazy(u1, w1));
      Ops::store(D1 + v, ops.sub_lazy(u0, w0)), Ops::store(D1 + v + 8, ops.sub_lazy(u1, w1));
      a0 = ops.mul(a0, s0), a1 = ops.mul(a1, s0);
      b0 = ops.mul(b0, s1), b1 = ops.mul(b1, s1);
    }
    if (v < n) {
      const V u0 = ops.mul(Ops::stream_load(A + v), ops.own(a0));
      const V w0 = ops.mul(Ops::stream_load(B + v), ops.own(b0));
      Ops::store(D0 + v, Ops::add_lazy(u0, w0));
      Ops::store(D1 + v, ops.sub_lazy(u0, w0));
      advance_half(ops, a0, a1, s0), advance_half(ops, b0, b1, s1);
    }
    Ops::store(rec[0].lanes[0].l, a0), Ops::store(rec[0].lanes[1].l, a1);
    Ops::store(rec[1].lanes[0].l, b0), Ops::store(rec[1].lanes[1].l, b1);
  }

  // Forward head: levels 0 .. a - 1 of the sub-column of 2^a data rows (stride
  // ds words) standing for positions col + t*2^(L-a) of a 2^L-row transform, into
  // 2^a scratch rows (stride ss padded rows). The first level reads the data; the
  // two halves are then (a - 1)-level sub-columns at level L - 1.
  static void fwd_head(const N32_PrimeBlock* b, u32_t a, u32_t* dst, u64_t ss, const u32_t* src, u64_t ds, u32_t L,
                       u64_t col) {
    Ops ops(b);
    const u64_t drow = b->row_pitch * 8 * ss;
    const u64_t half = (u64_t)1 << (a - 1);
    for (u64_t r = 0; r < half; r++)
      fwd_pair<true>(ops, b, dst + r * drow, dst + (r + half) * drow, src + r * ds, src + (r + half) * ds, L,
                     col + (r << (L - a)));
    if (a == 1) return;
    for (u64_t j = 0; j < 2; j++) {
      u32_t* h = dst + j * half * drow;
      if (a == 2)
        fwd_pair<false>(ops, b, h, h + drow, h, h + drow, L - 1, col);
      else
        n32_impl::radix_split<Ops, false>(b, a - 1, ss, h, L - 1, col);
    }
  }

  // Forward tail: a standalone 2^a-row transform from 2^a scratch rows (stride
  // ss padded rows) into data rows (stride ds words), twisted by records rec on.
  // Levels 0 .. a - 2 pair rows an even distance apart: the rows of each parity
  // form an (a - 1)-level sub-column at level a, column 0 or 1.
  static void fwd_tail(const N32_PrimeBlock* b, u32_t a, u32_t* src, u64_t ss, u32_t* dst, u64_t ds,
                       N32_TwiddleRecord* rec) {
    Ops ops(b);
    const u64_t srow = b->row_pitch * 8 * ss;
    if (a >= 2)
      for (u64_t q = 0; q < 2; q++) {
        u32_t* s = src + q * srow;
        if (a == 2)
          fwd_pair<false>(ops, b, s, s + 2 * srow, s, s + 2 * srow, 2, q);
        else
          n32_impl::radix_split<Ops, false>(b, a - 1, 2 * ss, s, a, q);
      }
    for (u64_t j = 0; j < ((u64_t)1 << a); j += 2)
      fwd_twist(ops, b, src + j * srow, src + (j + 1) * srow, dst + j * ds, dst + (j + 1) * ds, rec + j);
  }

  // Inverse head: the twist and levels 1 .. a of a standalone 2^a-row inverse
  // transform from data rows (stride ds words) into scratch rows (stride ss).
  static void inv_head(const N32_PrimeBlock* b, u32_t a, u32_t* dst, u64_t ss, const u32_t* src, u64_t ds,
                       N32_TwiddleRecord* rec) {
    Ops ops(b);
    const u64_t drow = b->row_pitch * 8 * ss;
    const u64_t n = (u64_t)1 << a;
    for (u64_t j = 0; j < n; j += 2) {
      const bool more = j + 2 < n;
      inv_twist(ops, b, dst + j * drow, dst + (j + 1) * drow, src + j * ds, src + (j + 1) * ds, rec + j,
                more ? src + (j + 2) * ds : nullptr, more ? src + (j + 3) * ds : nullptr);
    }
    if (a >= 2)
      for (u64_t q = 0; q < 2; q++) {
        u32_t* d = dst + q * drow;
        if (a == 2)
          inv_pair<false>(ops, b, d, d + 2 * drow, d, d + 2 * drow, 2, q);
        else
          n32_impl::radix_split<Ops, true>(b, a - 1, 2 * ss, d, a, q);
      }
  }

  // Inverse tail: levels L - a + 1 .. L of the sub-column at column col, from
  // scratch rows (stride ss) into data rows (stride ds words); the last level
  // writes the data with streaming stores.
  static void inv_tail(const N32_PrimeBlock* b, u32_t a, u32_t* src, u64_t ss, u32_t* dst, u64_t ds, u32_t L,
                       u64_t col) {
    Ops ops(b);
    const u64_t srow = b->row_pitch * 8 * ss;
    const u64_t half = (u64_t)1 << (a - 1);
    if (a >= 2)
      for (u64_t j = 0; j < 2; j++) {
        u32_t* h = src + j * half * srow;
        if (a == 2)
          inv_pair<false>(ops, b, h, h + srow, h, h + srow, L - 1, col);
        else
          n32_impl::radix_split<Ops, true>(b, a - 1, ss, h, L - 1, col);
      }
    for (u64_t r = 0; r < half; r++)
      inv_pair<true>(ops, b, dst + r * ds, dst + (r + half) * ds, src + r * srow, src + (r + half) * srow, L,
                     col + (r << (L - a)));
  }

  // Z in data rows.
  static void fwd_block(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, u64_t Z,
                        const NTT32_TwiddleState* st) {
    const u32_t h = L / 2, l = L - h;
    const u64_t row = e->all_row_vectors * 8 * Z;
    for (u32_t j = 0; j < e->prime_count; j++) {
      const N32_PrimeBlock* b = e->prime_block(j);
      const u64_t srow = b->row_pitch * 8;
      u32_t* x = data + j * b->row_vectors * 8;
      N32_TwiddleRecord* rec = st->prime(j);
      for (u64_t k = 0; k < ((u64_t)1 << l); k++)
        fwd_head(b, h, scratch + k * srow, (u64_t)1 << l, x + k * row, row << l, L, k);
      for (u64_t i = 0; i < ((u64_t)1 << h); i++)
        fwd_tail(b, l, scratch + (i << l) * srow, 1, x + (i << l) * row, row, rec + (i << l));
    }
  }

  static void inv_block(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, u64_t Z,
                        const NTT32_TwiddleState* st) {
    const u32_t h = L / 2, l = L - h;
    const u64_t row = e->all_row_vectors * 8 * Z;
    for (u32_t j = 0; j < e->prime_count; j++) {
      const N32_PrimeBlock* b = e->prime_block(j);
      const u64_t srow = b->row_pitch * 8;
      u32_t* x = data + j * b->row_vectors * 8;
      N32_TwiddleRecord* rec = st->prime(j);
      for (u64_t i = 0; i < ((u64_t)1 << h); i++)
        inv_head(b, l, scratch + (i << l) * srow, 1, x + (i << l) * row, row, rec + (i << l));
      for (u64_t k = 0; k < ((u64_t)1 << l); k++)
        inv_tail(b, h, scratch + k * srow, (u64_t)1 << l, x + k * row, row << l, L, k);
    }
  }
};

TARNEX_ISA_END
}  // namespace n32_block
}  // namespace kzp
