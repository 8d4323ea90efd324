// Tiles and unrolled tile kernels of the 32-bit NTT, written once over a vector
// operations type; the kernel tables take their instances (n32_kernels_impl.h).
// The butterflies are the leaves and the block transform pieces over the same
// operations type, so a tile computes exactly what the blocks compute for the
// same levels.
//
// Tile buffer: 2^c tile rows of f padded point rows (prime j at vector j*(V + 1)).
// Transform buffer: row t of prime j at data + (t*f + j)*V*8 words.
#pragma once
#include "platform/isa.h"
#include "multiply/ntt32/n32_block_kernels_impl.h"
#include "multiply/ntt32/n32_tiles_stage.h"
#include "platform/errors.h"

namespace kzp {
namespace n32_tiles {
TARNEX_ISA_BEGIN

[[noreturn]] inline void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

template <class Ops>
struct Tiles {
  using BK = n32_block::Blocks<Ops>;
  using V = typename Ops::V;
  using Tw = typename Ops::Tw;

  // Words from one tile row to the next, and from one prime's row to the next.
  static u64_t tile_row(const N32_TableEntry* e) { return e->all_row_pitch * 8; }
  static u64_t prime_row(const N32_TableEntry* e) { return e->row_pitch * 8; }
  // Words from one transform-buffer row to the next, and between primes.
  static u64_t data_row(const N32_TableEntry* e) { return e->all_row_vectors * 8; }
  static u64_t data_prime(const N32_TableEntry* e) { return e->row_vectors * 8; }

  // One row of one prime times a factor, fully reduced.
  static void twist(const Ops& ops, const N32_PrimeBlock* b, u32_t* x, const N32_Pair& w) {
    const Tw t = Ops::pair(w);
    const u64_t n = 8 * b->row_vectors;
    for (u64_t v = 0; v < n; v += 8) Ops::store(x + v, ops.mul(Ops::load(x + v), t));
  }

  // ---- The forward unrolled kernels: 2^D kernel rows (stride S tile rows),
  // loads first, then per prime the twists (negacyclic: row t by T_(g+1)[j + t*s])
  // and the D levels of the decimation in frequency (level l with T_(g-l)).
  // TW: any column j (every butterfly and twist multiplies); otherwise j = 0 and
  // the products by 1 are left out.
  template <u32_t D, bool NEG, bool TW>
  static void fwd_in(const N32_TableEntry* e, const N32_RowLoader& stage, u64_t in_row, u64_t in_stride, u32_t* rows,
                     u64_t S, u32_t g, u64_t j, void* scratch) {
    const u64_t n = (u64_t)1 << D, rs = tile_row(e) * S;
    for (u64_t t = 0; t < n; t++) stage.load(rows + t * rs, in_row + t * in_stride, scratch);
    for (u32_t k = 0; k < e->prime_count2; k++) {
      const N32_PrimeBlock* b = e->prime_block(k);
      u32_t* x0 = rows + k * prime_row(e);
      if (NEG) {
        Ops ops(b);
        const N32_Pair* W = b->scalar_rows_fwd[g + 1].get();
        for (u64_t t = TW ? 0 : 1; t < n; t++) twist(ops, b, x0 + t * rs, W[(TW ? j : 0) + (t << (g - D))]);
      }
      n32_impl::leaf<Ops, false, TW ? n32_impl::LEAF_COLUMN : n32_impl::LEAF_PLAIN>(b, x0, S * e->prime_count, g,
                                                                                    TW ? j : 0, D);
    }
  }

  static void fwd_unrolled(const N32_TableEntry* e, bool cyclic, const N32_RowLoader& stage, u64_t in_row,
                           u64_t in_stride, u32_t d, u32_t* rows, u64_t S, u32_t g, u64_t j, void* scratch) {
    if (d == 2 || d == 3) {
      const bool tw = j != 0;
      if (d == 2) {
        if (cyclic)
          tw ? fwd_in<2, false, true>(e, stage, in_row, in_stride, rows, S, g, j, scratch)
             : fwd_in<2, false, false>(e, stage, in_row, in_stride, rows, S, g, 0, scratch);
        else
          tw ? fwd_in<2, true, true>(e, stage, in_row, in_stride, rows, S, g, j, scratch)
             : fwd_in<2, true, false>(e, stage, in_row, in_stride, rows, S, g, 0, scratch);
      } else {
        if (cyclic)
          tw ? fwd_in<3, false, true>(e, stage, in_row, in_stride, rows, S, g, j, scratch)
             : fwd_in<3, false, false>(e, stage, in_row, in_stride, rows, S, g, 0, scratch);
        else
          tw ? fwd_in<3, true, true>(e, stage, in_row, in_stride, rows, S, g, j, scratch)
             : fwd_in<3, true, false>(e, stage, in_row, in_stride, rows, S, g, 0, scratch);
      }
      return;
    }
    if (d < 2) invalid_parameters();
    // The top u levels through the stage on 2^v sub-columns, then the last v
    // levels of each group of 2^v consecutive kernel rows, prime by prime.
    const u32_t u = d / 2, v = d - u;
    const u64_t rs = tile_row(e) * S;
    for (u64_t i = 0; i < ((u64_t)1 << v); i++)
      fwd_unrolled(e, cyclic, stage, in_row + i * in_stride, in_stride << v, u, rows + i * rs, S << v, g,
                   j + (i << (g - d)), scratch);
    for (u64_t r = 0; r < ((u64_t)1 << d); r += (u64_t)1 << v)
      for (u32_t k = 0; k < e->prime_count2; k++)
        n32_impl::radix_split<Ops, false>(e->prime_block(k), v, S * e->prime_count, rows + r * rs + k * prime_row(e),
                                          g - u, j);
  }

  // ---- The inverse unrolled kernels: per prime the D levels of the decimation
  // in time and the untwists (negacyclic), then every kernel row to the output
  // stage, in order; the OR of the block tops.
  template <u32_t D, bool NEG, bool TW>
  static u32_t inv_out(const N32_TableEntry* e, const N32_RowStorer& stage, u64_t out_row, u64_t out_stride,
                       u32_t* rows, u64_t S, u32_t g, u64_t j, void* scratch) {
    const u64_t n = (u64_t)1 << D, rs = tile_row(e) * S;
    for (u32_t k = 0; k < e->prime_count2; k++) {
      const N32_PrimeBlock* b = e->prime_block(k);
      u32_t* x0 = rows + k * prime_row(e);
      n32_impl::leaf<Ops, true, TW ? n32_impl::LEAF_COLUMN : n32_impl::LEAF_PLAIN>(b, x0, S * e->prime_count, g,
                                                                                   TW ? j : 0, D);
      if (NEG) {
        Ops ops(b);
        const N32_Pair* W = b->scalar_rows_inv[g + 1].get();
        for (u64_t t = TW ? 0 : 1; t < n; t++) twist(ops, b, x0 + t * rs, W[(TW ? j : 0) + (t << (g - D))]);
      }
    }
    u32_t top = 0;
    for (u64_t t = 0; t < n; t++) top |= stage.block(rows + t * rs, out_row + t * out_stride, scratch);
    return top;
  }

  static u32_t inv_unrolled(const N32_TableEntry* e, bool cyclic, const N32_RowStorer& stage, u64_t out_row,
                            u64_t out_stride, u32_t d, u32_t* rows, u64_t S, u32_t g, u64_t j, void* scratch) {
    if (d == 2 || d == 3) {
      const bool tw = j != 0;
      if (d == 2) {
        if (cyclic)
          return tw ? inv_out<2, false, true>(e, stage, out_row, out_stride, rows, S, g, j, scratch)
                    : inv_out<2, false, false>(e, stage, out_row, out_stride, rows, S, g, 0, scratch);
        return tw ? inv_out<2, true, true>(e, stage, out_row, out_stride, rows, S, g, j, scratch)
                  : inv_out<2, true, false>(e, stage, out_row, out_stride, rows, S, g, 0, scratch);
      }
      if (cyclic)
        return tw ? inv_out<3, false, true>(e, stage, out_row, out_stride, rows, S, g, j, scratch)
                  : inv_out<3, false, false>(e, stage, out_row, out_stride, rows, S, g, 0, scratch);
      return tw ? inv_out<3, true, true>(e, stage, out_row, out_stride, rows, S, g, j, scratch)
                : inv_out<3, true, false>(e, stage, out_row, out_stride, rows, S, g, 0, scratch);
    }
    if (d < 2) invalid_parameters();
    // The inner v levels on groups of 2^v consecutive kernel rows, then the outer
    // u levels (with the untwists and the output) on the 2^v sub-columns.
    const u32_t u = d / 2, v = d - u;
    const u64_t rs = tile_row(e) * S;
    for (u64_t r = 0; r < ((u64_t)1 << d); r += (u64_t)1 << v)
      for (u32_t k = 0; k < e->prime_count2; k++)
        n32_impl::radix_split<Ops, true>(e->prime_block(k), v, S * e->prime_count, rows + r * rs + k * prime_row(e),
                                         g - u, j);
    u32_t top = 0;
    for (u64_t i = 0; i < ((u64_t)1 << v); i++)
      top |= inv_unrolled(e, cyclic, stage, out_row + i * out_stride, out_stride << v, u, rows + i * rs, S << v, g,
                          j + (i << (g - d)), scratch);
    return top;
  }

  // ---- Forward tiles. The leaves (c = 2, 3) load every row, weight them
  // (negacyclic: row t by T_(c+1)[t]) and finish each prime with the forward
  // tail (all c levels, the last one fused with the twist and the store); larger
  // tiles run the first floor(c/2) levels through the unrolled kernels on 2^u
  // sub-columns and the tails on the groups of 2^u rows.
  static void fwd_leaf(const N32_TableEntry* e, bool neg, u32_t c, const N32_RowLoader& stage, u64_t r0, u32_t* tile,
                       u32_t* data, u64_t Z, const NTT32_TwiddleState* st, void* scratch) {
    const u64_t n = (u64_t)1 << c, rs = tile_row(e), ds = data_row(e) * Z;
    for (u64_t t = 0; t < n; t++) stage.load(tile + t * rs, r0 + t * Z, scratch);
    for (u32_t k = 0; k < e->prime_count2; k++) {
      const N32_PrimeBlock* b = e->prime_block(k);
      u32_t* x0 = tile + k * prime_row(e);
      if (neg) {
        Ops ops(b);
        const N32_Pair* W = b->scalar_rows_fwd[c + 1].get();
        for (u64_t t = 1; t < n; t++) twist(ops, b, x0 + t * rs, W[t]);
      }
      BK::fwd_tail(b, c, x0, e->prime_count, data + k * data_prime(e), ds, st->prime(k));
    }
  }

  static void fwd_tile(const N32_TableEntry* e, bool cyclic, const N32_RowLoader& stage, u64_t r0, u32_t c, u32_t* tile,
                       u32_t* data, u64_t Z, const NTT32_TwiddleState* st, void* scratch) {
    if (c < 2) invalid_parameters();
    if (c <= 3) {
      fwd_leaf(e, !cyclic, c, stage, r0, tile, data, Z, st, scratch);
      return;
    }
    const u32_t lo = c / 2, hi = c - lo;
    const u64_t rs = tile_row(e), ds = data_row(e) * Z;
    for (u64_t i = 0; i < ((u64_t)1 << hi); i++)
      fwd_unrolled(e, cyclic, stage, r0 + i * Z, Z << hi, lo, tile + i * rs, (u64_t)1 << hi, c, i, scratch);
    for (u64_t g0 = 0; g0 < ((u64_t)1 << c); g0 += (u64_t)1 << hi)
      for (u32_t k = 0; k < e->prime_count2; k++)
        BK::fwd_tail(e->prime_block(k), hi, tile + g0 * rs + k * prime_row(e), e->prime_count,
                     data + g0 * ds + k * data_prime(e), ds, st->prime(k) + g0);
  }

  // ---- Inverse tiles. The leaves run the twist and all c levels of each prime
  // into the tile, unweight the rows (negacyclic) and write them in order;
  // larger tiles run the heads on groups of 2^u rows and the last floor(c/2)
  // levels through the unrolled kernels.
  static u32_t inv_leaf(const N32_TableEntry* e, bool neg, u32_t c, const N32_RowStorer& stage, u64_t r0, u32_t* tile,
                        const u32_t* data, u64_t Z, const NTT32_TwiddleState* st, void* scratch) {
    const u64_t n = (u64_t)1 << c, rs = tile_row(e), ds = data_row(e) * Z;
    for (u32_t k = 0; k < e->prime_count2; k++) {
      const N32_PrimeBlock* b = e->prime_block(k);
      u32_t* x0 = tile + k * prime_row(e);
      BK::inv_head(b, c, x0, e->prime_count, data + k * data_prime(e), ds, st->prime(k));
      if (neg) {
        Ops ops(b);
        const N32_Pair* W = b->scalar_rows_inv[c + 1].get();
        for (u64_t t = 1; t < n; t++) twist(ops, b, x0 + t * rs, W[t]);
      }
    }
    u32_t top = 0;
    for (u64_t t = 0; t < n; t++) top |= stage.block(tile + t * rs, r0 + t * Z, scratch);
    return top;
  }

  static u32_t inv_tile(const N32_TableEntry* e, bool cyclic, const N32_RowStorer& stage, u64_t r0, u32_t c,
                        u32_t* tile, const u32_t* data, u64_t Z, const NTT32_TwiddleState* st, void* scratch) {
    if (c < 2) invalid_parameters();
    if (c <= 3) return inv_leaf(e, !cyclic, c, stage, r0, tile, data, Z, st, scratch);
    const u32_t o = c / 2, u = c - o;
    const u64_t rs = tile_row(e), ds = data_row(e) * Z;
    for (u64_t g0 = 0; g0 < ((u64_t)1 << c); g0 += (u64_t)1 << u)
      for (u32_t k = 0; k < e->prime_count2; k++)
        BK::inv_head(e->prime_block(k), u, tile + g0 * rs + k * prime_row(e), e->prime_count,
                     data + g0 * ds + k * data_prime(e), ds, st->prime(k) + g0);
    u32_t top = 0;
    for (u64_t i = 0; i < ((u64_t)1 << u); i++)
      top |= inv_unrolled(e, cyclic, stage, r0 + i * Z, Z << u, o, tile + i * rs, (u64_t)1 << u, c, i, scratch);
    return top;
  }
};

TARNEX_ISA_END
}  // namespace n32_tiles
}  // namespace kzp
