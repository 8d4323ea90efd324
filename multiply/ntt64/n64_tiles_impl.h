// Tiles and length-specific kernels of the 64-bit NTT, written once over a vector
// operations type (N64_PortableOps or N64_Avx2Ops); the kernel tables take their
// instances (n64_kernels_impl.h). The butterflies are the column leaves and
// radix splits of the block kernels over the same operations type, so a tile
// computes exactly what the block kernels compute for the same levels.
#pragma once
#include "platform/isa.h"
#include "multiply/ntt64/n64_block_kernels_impl.h"
#include "multiply/ntt64/n64_length_kernels.h"
#include "multiply/ntt64/n64_tiles.h"
#include "platform/errors.h"

namespace kzp {
namespace n64_tiles {
TARNEX_ISA_BEGIN

[[noreturn]] inline void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

template <class Ops>
struct Tiles {
  using BK = n64_block::Kernels<Ops>;
  using V = typename Ops::V;
  using Tw = typename Ops::Tw;

  // Words from one tile row to the next, and from one prime's row to the next.
  static u64_t tile_row(const N64_TableEntry* e) { return e->all_primes_stride * 4; }
  static u64_t prime_row(const N64_TableEntry* e) { return e->row_stride * 4; }
  // Words from one transform-buffer row to the next, and between primes.
  static u64_t data_row(const N64_TableEntry* e) { return e->all_primes_vectors * 4; }
  static u64_t data_prime(const N64_TableEntry* e) { return e->row_vectors * 4; }

  // One row of one prime times a root, fully reduced.
  static void twist(const Ops& ops, const N64_PrimeBlock* b, u64_t* x, const N64_TwiddlePair& w) {
    Tw t = Ops::pair(w);
    const u64_t n = 4 * b->row_vectors;
    for (u64_t v = 0; v < n; v += 8) {
      V a = Ops::load(x + v), c = Ops::load(x + v + 4);
      Ops::store(x + v, ops.mul(a, t));
      Ops::store(x + v + 4, ops.mul(c, t));
    }
  }

  // ---- Forward length-specific kernels: 2^D rows, loads first, then per prime the
  // twists (negacyclic) and the D levels of the block rule. TW: any index x (every
  // butterfly and twist multiplies); otherwise x = 0 and the products by 1 are left
  // out.
  template <u32_t D, bool NEG, bool TW>
  static void fwd_in(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t src_row, u64_t src_step, u64_t* dest,
                     u64_t dest_step, u32_t g, u64_t x, void* scratch) {
    const u64_t rows = (u64_t)1 << D, rs = tile_row(e) * dest_step;
    for (u64_t t = 0; t < rows; t++) stage.load(dest + t * rs, src_row + t * src_step, scratch);
    for (u32_t j = 0; j < e->f; j++) {
      const N64_PrimeBlock* b = e->prime_block(j);
      Ops ops(b);
      u64_t* x0 = dest + j * prime_row(e);
      if (NEG) {
        const N64_TwiddlePair* W = b->fwd_level[g + 1].get();
        for (u64_t t = TW ? 0 : 1; t < rows; t++) twist(ops, b, x0 + t * rs, W[(TW ? x : 0) + (t << (g - D))]);
      }
      n64_impl::leaf<Ops, false, TW ? n64_impl::LEAF_OFFSET : n64_impl::LEAF_PLAIN>(b, x0, dest_step * e->f, g,
                                                                                    TW ? x : 0, D);
    }
  }

  static void fwd_unrolled(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& stage, u64_t src_row,
                           u64_t src_step, u32_t d, u64_t* dest, u64_t dest_step, u32_t g, u64_t index, void* scratch) {
    if (cyclic) {
      if (d == 2) {
        if (index == 0)
          fwd_in<2, false, false>(e, stage, src_row, src_step, dest, dest_step, g, 0, scratch);
        else
          fwd_in<2, false, true>(e, stage, src_row, src_step, dest, dest_step, g, index, scratch);
        return;
      }
      if (d == 3) {
        if (index == 0)
          fwd_in<3, false, false>(e, stage, src_row, src_step, dest, dest_step, g, 0, scratch);
        else
          fwd_in<3, false, true>(e, stage, src_row, src_step, dest, dest_step, g, index, scratch);
        return;
      }
    } else {
      if (d == 2) {
        if (index == 0)
          fwd_in<2, true, false>(e, stage, src_row, src_step, dest, dest_step, g, 0, scratch);
        else
          fwd_in<2, true, true>(e, stage, src_row, src_step, dest, dest_step, g, index, scratch);
        return;
      }
      if (d == 3) {
        if (index == 0)
          fwd_in<3, true, false>(e, stage, src_row, src_step, dest, dest_step, g, 0, scratch);
        else
          fwd_in<3, true, true>(e, stage, src_row, src_step, dest, dest_step, g, index, scratch);
        return;
      }
    }
    if (d < 2) invalid_parameters();
    // Column blocks (the first u levels, loads and twists), then row groups (the
    // last v levels, cyclic).
    const u32_t u = d / 2, v = d - u;
    const u64_t rs = tile_row(e) * dest_step;
    for (u64_t i = 0; i < ((u64_t)1 << v); i++)
      fwd_unrolled(e, cyclic, stage, src_row + i * src_step, src_step << v, u, dest + i * rs, dest_step << v, g,
                   index + (i << (g - d)), scratch);
    for (u64_t r = 0; r < ((u64_t)1 << d); r += (u64_t)1 << v)
      for (u32_t j = 0; j < e->f; j++)
        BK::template split<false>(e->prime_block(j), v, dest_step * e->f, dest + r * rs + j * prime_row(e), g - u,
                                  index);
  }

  // ---- Inverse length-specific kernels: per prime the D levels (and the weights),
  // then every row to the output stage, k ascending.
  template <u32_t D, bool NEG, bool TW>
  static u64_t inv_out(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t dst_row, u64_t dst_step, u64_t* src,
                       u64_t src_step, u32_t g, u64_t x, void* scratch) {
    const u64_t rows = (u64_t)1 << D, rs = tile_row(e) * src_step;
    for (u32_t j = 0; j < e->f; j++) {
      const N64_PrimeBlock* b = e->prime_block(j);
      Ops ops(b);
      u64_t* x0 = src + j * prime_row(e);
      n64_impl::leaf<Ops, true, TW ? n64_impl::LEAF_OFFSET : n64_impl::LEAF_PLAIN>(b, x0, src_step * e->f, g,
                                                                                   TW ? x : 0, D);
      if (NEG) {
        const N64_TwiddlePair* R = b->inv_level[g + 1].get();
        for (u64_t t = TW ? 0 : 1; t < rows; t++) twist(ops, b, x0 + t * rs, R[(TW ? x : 0) + (t << (g - D))]);
      }
    }
    u64_t top = 0;
    for (u64_t t = 0; t < rows; t++) top |= stage.convert_row(src + t * rs, dst_row + t * dst_step, scratch);
    return top;
  }

  static u64_t inv_unrolled(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& stage, u64_t dst_row,
                            u64_t dst_step, u32_t d, u64_t* src, u64_t src_step, u32_t g, u64_t index, void* scratch) {
    if (cyclic) {
      if (d == 2)
        return index == 0 ? inv_out<2, false, false>(e, stage, dst_row, dst_step, src, src_step, g, 0, scratch)
                          : inv_out<2, false, true>(e, stage, dst_row, dst_step, src, src_step, g, index, scratch);
      if (d == 3)
        return index == 0 ? inv_out<3, false, false>(e, stage, dst_row, dst_step, src, src_step, g, 0, scratch)
                          : inv_out<3, false, true>(e, stage, dst_row, dst_step, src, src_step, g, index, scratch);
    } else {
      if (d == 2)
        return index == 0 ? inv_out<2, true, false>(e, stage, dst_row, dst_step, src, src_step, g, 0, scratch)
                          : inv_out<2, true, true>(e, stage, dst_row, dst_step, src, src_step, g, index, scratch);
      if (d == 3)
        return index == 0 ? inv_out<3, true, false>(e, stage, dst_row, dst_step, src, src_step, g, 0, scratch)
                          : inv_out<3, true, true>(e, stage, dst_row, dst_step, src, src_step, g, index, scratch);
    }
    if (d < 2) invalid_parameters();
    // Inner levels on groups of 2^t consecutive rows, then the outer levels (with
    // the weights and the output) on the 2^t interleaved sets.
    const u32_t o = d / 2, t = d - o;
    const u64_t rs = tile_row(e) * src_step;
    for (u64_t grp = 0; grp < ((u64_t)1 << o); grp++)
      for (u32_t j = 0; j < e->f; j++)
        BK::template split<true>(e->prime_block(j), t, src_step * e->f, src + (grp << t) * rs + j * prime_row(e), g - o,
                                 index);
    u64_t top = 0;
    for (u64_t i = 0; i < ((u64_t)1 << t); i++)
      top |= inv_unrolled(e, cyclic, stage, dst_row + i * dst_step, dst_step << t, o, src + i * rs, src_step << t, g,
                          index + (i << (g - d)), scratch);
    return top;
  }

  // ---- Forward tiles. The leaves (c = 2, 3) load every row, twist, and finish
  // each prime with the forward scatter (all c levels at level c, the last one
  // fused with the twiddles and the store); larger tiles load through the
  // length-specific kernels (the first floor(c/2) levels on 2^hi columns) and
  // scatter the row groups of 2^hi rows.
  static void fwd_leaf(const N64_TableEntry* e, bool neg, u32_t c, const N64_RowLoader& stage, u64_t col, u64_t* tile,
                       u64_t* data, u64_t stride, const N64_TwiddleState* st, void* scratch) {
    const u64_t rows = (u64_t)1 << c, rs = tile_row(e), ds = data_row(e) * stride;
    for (u64_t t = 0; t < rows; t++) stage.load(tile + t * rs, col + t * stride, scratch);
    for (u32_t j = 0; j < e->f; j++) {
      const N64_PrimeBlock* b = e->prime_block(j);
      u64_t* x0 = tile + j * prime_row(e);
      if (neg) {
        Ops ops(b);
        const N64_TwiddlePair* W = b->fwd_level[c + 1].get();
        for (u64_t t = 1; t < rows; t++) twist(ops, b, x0 + t * rs, W[t]);
      }
      BK::fwd_scatter(b, c, x0, e->f, data + j * data_prime(e), ds, st->work + ((u64_t)j << st->levels));
    }
    Ops::fence();
  }

  static void fwd_tile(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& stage, u64_t col, u32_t c,
                       u64_t* tile, u64_t* data, u64_t stride, const N64_TwiddleState* st, void* scratch) {
    if (c < 2) invalid_parameters();
    if (c <= 3) {
      fwd_leaf(e, !cyclic, c, stage, col, tile, data, stride, st, scratch);
      return;
    }
    const u32_t lo = c / 2, hi = c - lo;
    const u64_t rs = tile_row(e), ds = data_row(e) * stride;
    for (u64_t i = 0; i < ((u64_t)1 << hi); i++)
      fwd_unrolled(e, cyclic, stage, col + i * stride, stride << hi, lo, tile + i * rs, (u64_t)1 << hi, c, i, scratch);
    for (u64_t s = 0; s < ((u64_t)1 << c); s += (u64_t)1 << hi)
      for (u32_t j = 0; j < e->f; j++)
        BK::fwd_scatter(e->prime_block(j), hi, tile + s * rs + j * prime_row(e), e->f,
                        data + s * ds + j * data_prime(e), ds, st->work + ((u64_t)j << st->levels) + s);
    Ops::fence();
  }

  // ---- Inverse tiles. The leaves gather all rows of a prime (twiddles and the
  // complete c-level inverse), weight them (negacyclic) and output the rows in
  // order; larger tiles gather groups of 2^u rows (the inner u levels) and run the
  // outer floor(c/2) levels through the length-specific kernels.
  static u64_t inv_leaf(const N64_TableEntry* e, bool neg, u32_t c, const N64_RowStorer& stage, u64_t col, u64_t* tile,
                        const u64_t* data, u64_t stride, const N64_TwiddleState* st, void* scratch) {
    const u64_t rows = (u64_t)1 << c, rs = tile_row(e), ds = data_row(e) * stride;
    for (u32_t j = 0; j < e->f; j++) {
      const N64_PrimeBlock* b = e->prime_block(j);
      u64_t* x0 = tile + j * prime_row(e);
      BK::inv_gather(b, c, x0, e->f, data + j * data_prime(e), ds, st->work + ((u64_t)j << st->levels));
      if (neg) {
        Ops ops(b);
        const N64_TwiddlePair* R = b->inv_level[c + 1].get();
        for (u64_t t = 1; t < rows; t++) twist(ops, b, x0 + t * rs, R[t]);
      }
    }
    u64_t top = 0;
    for (u64_t t = 0; t < rows; t++) top |= stage.convert_row(tile + t * rs, col + t * stride, scratch);
    return top;
  }

  static u64_t inv_tile(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& stage, u64_t col, u32_t c,
                        u64_t* tile, const u64_t* data, u64_t stride, const N64_TwiddleState* st, void* scratch) {
    if (c < 2) invalid_parameters();
    if (c <= 3) return inv_leaf(e, !cyclic, c, stage, col, tile, data, stride, st, scratch);
    const u32_t o = c / 2, u = c - o;
    const u64_t rs = tile_row(e), ds = data_row(e) * stride;
    for (u64_t l = 0; l < ((u64_t)1 << c); l += (u64_t)1 << u)
      for (u32_t j = 0; j < e->f; j++)
        BK::inv_gather(e->prime_block(j), u, tile + l * rs + j * prime_row(e), e->f, data + l * ds + j * data_prime(e),
                       ds, st->work + ((u64_t)j << st->levels) + l);
    u64_t top = 0;
    for (u64_t i = 0; i < ((u64_t)1 << u); i++)
      top |=
          inv_unrolled(e, cyclic, stage, col + i * stride, stride << u, o, tile + i * rs, (u64_t)1 << u, c, i, scratch);
    return top;
  }
};

TARNEX_ISA_END
}  // namespace n64_tiles
}  // namespace kzp
