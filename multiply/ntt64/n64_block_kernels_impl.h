// Forward and inverse block kernels of the 64-bit NTT, written once over a vector
// operations type (N64_PortableOps or N64_Avx2Ops); the kernel tables take their
// instances (n64_kernels_impl.h).
//
// A block is 2^c rows of the transform buffer; row r of prime i lies at
// data + (r*g*f*C + i*C)*4 words (g the row spacing in row groups, C = R/4). The
// kernels work prime by prime through the block scratch (padded rows of C + 1
// vectors): the first pass reads the data rows, the middle levels stay in the
// scratch, and the last pass writes the data rows with streaming stores. The
// exported wrappers fence those stores before they return.
#pragma once
#include "platform/isa.h"
#include "multiply/ntt64/n64_block_kernels.h"
#include "multiply/ntt64/n64_leaves_impl.h"
#include "multiply/ntt64/n64_twiddles.h"

namespace kzp {
namespace n64_block {
TARNEX_ISA_BEGIN

template <class Ops>
struct Kernels {
  using V = typename Ops::V;
  using Tw = typename Ops::Tw;

  // Entry e of the level-L table, forward or inverse.
  static const N64_TwiddlePair& entry_of(const N64_PrimeBlock* b, bool inv, u32_t L, u64_t e) {
    return (inv ? b->inv_level : b->fwd_level)[L].get()[e];
  }

  // One forward butterfly over a row pair: (x, y) -> (x + y, (x - y)*w), reading
  // xs/ys and writing xd/yd (which may be the same rows). Entry 0 skips the product.
  static void fwd_pair(const Ops& ops, const N64_PrimeBlock* b, u64_t* xd, u64_t* yd, const u64_t* xs, const u64_t* ys,
                       u32_t L, u64_t e) {
    const u64_t C = b->row_vectors;
    if (e == 0) {
      for (u64_t v = 0; v < 4 * C; v += 4) {
        V x = Ops::load(xs + v), y = Ops::load(ys + v);
        Ops::store(xd + v, ops.add_mod(x, y));
        Ops::store(yd + v, ops.sub_mod(x, y));
      }
      return;
    }
    Tw t = Ops::pair(entry_of(b, false, L, e));
    for (u64_t v = 0; v < 4 * C; v += 4) {
      V x = Ops::load(xs + v), y = Ops::load(ys + v);
      Ops::store(xd + v, ops.add_mod(x, y));
      Ops::store(yd + v, ops.mul(ops.sub_lazy(x, y), t));
    }
  }

  // One inverse butterfly over a row pair: (x, y) -> (x + y*w, x - y*w), lazy.
  // STREAM writes the outputs with streaming stores.
  template <bool STREAM>
  static void inv_pair(const Ops& ops, const N64_PrimeBlock* b, u64_t* xd, u64_t* yd, const u64_t* xs, const u64_t* ys,
                       u32_t L, u64_t e) {
    const u64_t C = b->row_vectors;
    auto put = [](u64_t* a, V v) {
      if (STREAM)
        Ops::stream(a, v);
      else
        Ops::store(a, v);
    };
    if (e == 0) {
      for (u64_t v = 0; v < 4 * C; v += 4) {
        V x = ops.reduce(Ops::load(xs + v)), y = ops.reduce(Ops::load(ys + v));
        put(xd + v, Ops::add(x, y));
        put(yd + v, ops.sub_lazy(x, y));
      }
      return;
    }
    Tw t = Ops::pair(entry_of(b, true, L, e));
    for (u64_t v = 0; v < 4 * C; v += 4) {
      V y = ops.mul(Ops::load(ys + v), t), x = ops.reduce(Ops::load(xs + v));
      put(xd + v, Ops::add(x, y));
      put(yd + v, ops.sub_lazy(x, y));
    }
  }

  // The radix split of the column leaves over this operations type: 2^a rows
  // (a >= 2), the first h = a/2 levels on interleaved columns, the last a - h on
  // consecutive groups (forward; the inverse runs the halves in reverse).
  template <bool INV>
  static void split(const N64_PrimeBlock* b, u32_t a, u64_t stride, u64_t* rows, u32_t L, u64_t idx) {
    if (a <= 3) {
      n64_impl::leaf<Ops, INV, n64_impl::LEAF_PLAIN>(b, rows, stride, L, idx, a);
      return;
    }
    u32_t h = a / 2, l = a - h;
    u64_t row = b->row_stride * 4;
    auto columns = [&] {
      for (u64_t i = 0; i < ((u64_t)1 << l); i++)
        split<INV>(b, h, stride << l, rows + i * stride * row, L, idx + (i << (L - a)));
    };
    auto groups = [&] {
      for (u64_t j = 0; j < ((u64_t)1 << h); j++) split<INV>(b, l, stride, rows + (j << l) * stride * row, L - h, idx);
    };
    if (INV)
      groups(), columns();
    else
      columns(), groups();
  }

  // Forward last level with column twiddles: outA = (a + b)*wA, outB = (a - b)*wB,
  // eight points a step; the running twiddles advance by one step each and are
  // written back into the records.
  static void fwd_twiddle_level(const Ops& ops, const N64_PrimeBlock* b, const u64_t* inA, const u64_t* inB,
                                u64_t* outA, u64_t* outB, N64_TwiddleRecord* rec) {
    const u64_t C = b->row_vectors;
    Tw sA = Ops::shoup(rec[0].step), sB = Ops::shoup(rec[1].step);
    V a0 = ops.run_enter(Ops::load(rec[0].running)), a1 = ops.run_enter(Ops::load(rec[0].running + 4));
    V b0 = ops.run_enter(Ops::load(rec[1].running)), b1 = ops.run_enter(Ops::load(rec[1].running + 4));
    for (u64_t v = 0; v < 4 * C; v += 8) {
      V x0 = Ops::load(inA + v), x1 = Ops::load(inA + v + 4);
      V y0 = Ops::load(inB + v), y1 = Ops::load(inB + v + 4);
      Ops::stream(outA + v, ops.run_mul(Ops::add(x0, y0), a0));
      Ops::stream(outA + v + 4, ops.run_mul(Ops::add(x1, y1), a1));
      Ops::stream(outB + v, ops.run_mul(ops.sub_lazy(x0, y0), b0));
      Ops::stream(outB + v + 4, ops.run_mul(ops.sub_lazy(x1, y1), b1));
      a0 = ops.mul(a0, sA), a1 = ops.mul(a1, sA);
      b0 = ops.mul(b0, sB), b1 = ops.mul(b1, sB);
    }
    Ops::store(rec[0].running, ops.run_leave(a0)), Ops::store(rec[0].running + 4, ops.run_leave(a1));
    Ops::store(rec[1].running, ops.run_leave(b0)), Ops::store(rec[1].running + 4, ops.run_leave(b1));
  }

  // Inverse first level with column twiddles: u = a*wA, v = b*wB (any 64-bit
  // inputs), outA = u + v, outB = u - v + p into scratch rows.
  static void inv_twiddle_level(const Ops& ops, const N64_PrimeBlock* b, u64_t* outA, u64_t* outB, const u64_t* inA,
                                const u64_t* inB, N64_TwiddleRecord* rec) {
    const u64_t C = b->row_vectors;
    Tw sA = Ops::shoup(rec[0].step), sB = Ops::shoup(rec[1].step);
    V a0 = ops.run_enter(Ops::load(rec[0].running)), a1 = ops.run_enter(Ops::load(rec[0].running + 4));
    V b0 = ops.run_enter(Ops::load(rec[1].running)), b1 = ops.run_enter(Ops::load(rec[1].running + 4));
    for (u64_t v = 0; v < 4 * C; v += 8) {
      V u0 = ops.run_mul(Ops::load(inA + v), a0), u1 = ops.run_mul(Ops::load(inA + v + 4), a1);
      V w0 = ops.run_mul(Ops::load(inB + v), b0), w1 = ops.run_mul(Ops::load(inB + v + 4), b1);
      Ops::store(outA + v, Ops::add(u0, w0)), Ops::store(outA + v + 4, Ops::add(u1, w1));
      Ops::store(outB + v, ops.sub_lazy(u0, w0)), Ops::store(outB + v + 4, ops.sub_lazy(u1, w1));
      a0 = ops.mul(a0, sA), a1 = ops.mul(a1, sA);
      b0 = ops.mul(b0, sB), b1 = ops.mul(b1, sB);
    }
    Ops::store(rec[0].running, ops.run_leave(a0)), Ops::store(rec[0].running + 4, ops.run_leave(a1));
    Ops::store(rec[1].running, ops.run_leave(b0)), Ops::store(rec[1].running + 4, ops.run_leave(b1));
  }

  // Forward: the first a levels (table level L, twiddle index idx) of 2^a data
  // rows into 2^a scratch rows. The first level reads the data; the rest run in
  // place on the two halves of the scratch, each an (a - 1)-level transform at
  // table level L - 1 with the same index.
  static void fwd_gather(const N64_PrimeBlock* b, u32_t a, u64_t* dst, u64_t ds, const u64_t* src, u64_t ss, u32_t L,
                         u64_t idx) {
    Ops ops(b);
    const u64_t drow = b->row_stride * 4 * ds, srow = ss;
    u64_t half = (u64_t)1 << (a - 1);
    for (u64_t r = 0; r < half; r++)
      fwd_pair(ops, b, dst + r * drow, dst + (r + half) * drow, src + r * srow, src + (r + half) * srow, L,
               idx + (r << (L - a)));
    if (a == 1) return;
    for (u64_t j = 0; j < 2; j++) {
      u64_t* h = dst + j * half * drow;
      if (a == 2)
        fwd_pair(ops, b, h, h + drow, h, h + drow, L - 1, idx);
      else
        split<false>(b, a - 1, ds, h, L - 1, idx);
    }
  }

  // Forward: the last a levels of a block (a plain a-level transform) from 2^a
  // scratch rows into 2^a data rows with column twiddles, records from rec on.
  // Levels 1 .. a - 1 pair rows an even distance apart, so the rows of each parity
  // form an (a - 1)-level transform at table level a with index 0 or 1.
  static void fwd_scatter(const N64_PrimeBlock* b, u32_t a, u64_t* src, u64_t ss, u64_t* dst, u64_t ds,
                          N64_TwiddleRecord* rec) {
    Ops ops(b);
    const u64_t srow = b->row_stride * 4 * ss, drow = ds;
    if (a >= 2)
      for (u64_t q = 0; q < 2; q++) {
        u64_t* s = src + q * srow;
        if (a == 2)
          fwd_pair(ops, b, s, s + 2 * srow, s, s + 2 * srow, 2, q);
        else
          split<false>(b, a - 1, 2 * ss, s, a, q);
      }
    for (u64_t j = 0; j < ((u64_t)1 << a); j += 2)
      fwd_twiddle_level(ops, b, src + j * srow, src + (j + 1) * srow, dst + j * drow, dst + (j + 1) * drow, rec + j);
  }

  // Inverse: column twiddles and the first a levels of a plain a-level inverse
  // transform, from 2^a data rows into 2^a scratch rows.
  static void inv_gather(const N64_PrimeBlock* b, u32_t a, u64_t* dst, u64_t ds, const u64_t* src, u64_t ss,
                         N64_TwiddleRecord* rec) {
    Ops ops(b);
    const u64_t drow = b->row_stride * 4 * ds, srow = ss;
    for (u64_t j = 0; j < ((u64_t)1 << a); j += 2)
      inv_twiddle_level(ops, b, dst + j * drow, dst + (j + 1) * drow, src + j * srow, src + (j + 1) * srow, rec + j);
    if (a >= 2)
      for (u64_t q = 0; q < 2; q++) {
        u64_t* d = dst + q * drow;
        if (a == 2)
          inv_pair<false>(ops, b, d, d + 2 * drow, d, d + 2 * drow, 2, q);
        else
          split<true>(b, a - 1, 2 * ds, d, a, q);
      }
  }

  // Inverse: the last a levels (table level L, index idx) from 2^a scratch rows
  // into 2^a data rows; the last level writes the data with streaming stores.
  static void inv_scatter(const N64_PrimeBlock* b, u32_t a, u64_t* src, u64_t ss, u64_t* dst, u64_t ds, u32_t L,
                          u64_t idx) {
    Ops ops(b);
    const u64_t srow = b->row_stride * 4 * ss, drow = ds;
    u64_t half = (u64_t)1 << (a - 1);
    if (a >= 2)
      for (u64_t j = 0; j < 2; j++) {
        u64_t* h = src + j * half * srow;
        if (a == 2)
          inv_pair<false>(ops, b, h, h + srow, h, h + srow, L - 1, idx);
        else
          split<true>(b, a - 1, ss, h, L - 1, idx);
      }
    for (u64_t r = 0; r < half; r++)
      inv_pair<true>(ops, b, dst + r * drow, dst + (r + half) * drow, src + r * srow, src + (r + half) * srow, L,
                     idx + (r << (L - a)));
  }

  // Data strides count row groups; in words a row group is f*C*4.
  static void fwd_block(const N64_TableEntry* e, u32_t c, u64_t* scratch, u64_t* data, u64_t g,
                        const N64_TwiddleState* st) {
    u32_t h = c / 2, l = c - h;
    const u64_t group = e->all_primes_vectors * 4 * g;
    for (u32_t i = 0; i < e->f; i++) {
      const N64_PrimeBlock* b = e->prime_block(i);
      const u64_t srow = b->row_stride * 4;
      u64_t* x = data + i * b->row_vectors * 4;
      N64_TwiddleRecord* rec = st->work + ((u64_t)i << st->levels);
      for (u64_t k = 0; k < ((u64_t)1 << l); k++)
        fwd_gather(b, h, scratch + k * srow, (u64_t)1 << l, x + k * group, group << l, c, k);
      for (u64_t j = 0; j < ((u64_t)1 << h); j++)
        fwd_scatter(b, l, scratch + (j << l) * srow, 1, x + (j << l) * group, group, rec + (j << l));
    }
  }

  static void inv_block(const N64_TableEntry* e, u32_t c, u64_t* scratch, u64_t* data, u64_t g,
                        const N64_TwiddleState* st) {
    u32_t h = c / 2, l = c - h;
    const u64_t group = e->all_primes_vectors * 4 * g;
    for (u32_t i = 0; i < e->f; i++) {
      const N64_PrimeBlock* b = e->prime_block(i);
      const u64_t srow = b->row_stride * 4;
      u64_t* x = data + i * b->row_vectors * 4;
      N64_TwiddleRecord* rec = st->work + ((u64_t)i << st->levels);
      for (u64_t j = 0; j < ((u64_t)1 << h); j++)
        inv_gather(b, l, scratch + (j << l) * srow, 1, x + (j << l) * group, group, rec + (j << l));
      for (u64_t k = 0; k < ((u64_t)1 << l); k++)
        inv_scatter(b, h, scratch + k * srow, (u64_t)1 << l, x + k * group, group << l, c, k);
    }
  }
};

TARNEX_ISA_END
}  // namespace n64_block
}  // namespace kzp
