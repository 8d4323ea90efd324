// The tile leaves and column kernels of the 48-bit NTT (c17_tile_leaves.h),
// written once over a lane policy O.
//
// What is theirs is the frame: the stage calls around the loop over the
// primes, and the weights of a negacyclic tile. Every butterfly pass, the
// fused twiddle rows, the unpacking and the packing are the block kernels'
// (c17_block_kernels_impl.h, c17_inv_block_kernels_impl.h), so that each
// form is written once:
//   tile leaf, forward    the block kernels' row pass of 2 or 3 levels
//                         (pack_levels: the last level fused with the
//                         twiddle records, packed canonical)
//   tile leaf, inverse    unpack_rows, then the inverse's twiddled r4 / r8
//                         (the twiddle records fused with the first level)
//   column, forward       r4_zero and r8_zero at column 0; r4_col and the
//                         r8 at a column whose first two passes reduce
//                         nothing (r8_col<true>: inputs within p) at idx
//   column, inverse       the inverse's r4 / r8 at column idx without the
//                         reduction of row 0 (their packing-leaf forms)
//
// Ranges: the stage delivers balanced residues (within (p+1)/2), weighted
// rows lie within p; the forward passes keep their sums within 3.5p + 1 and
// leave products within p, which the packing makes canonical. Inverse:
// unpacked fields are below 2^48; the columns take lanes within 4p and leave
// them within 7p, weighted rows within p; all below the 8p the output stage
// accepts.
#pragma once
#include "multiply/c17/c17_block_kernels_impl.h"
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
  using FB = c17_block_impl::ForwardBlocks<O>;
  using IB = c17_inv_block_impl::InvBlockKernels<O>;

  // The D working rows of a tile or column (rows rw words apart), between
  // the stage's loads (forward, in) and its store_row calls (inverse, out)
  // at positions pos + n*pos_step: body(j, prime block, row 0, constants) on
  // every prime j in turn, prime j's rows 4j(R/4 + 1) words into the rows.
  // Answers the OR of the store_row words (0 forward).
  template <u64_t D, class Body>
  static u64_t by_prime(const C17_TableEntry* en, const InputStage* in, C17_OutputStage* out, u64_t pos, u64_t pos_step,
                        u64_t* work, u64_t rw, void* extra, Body body) {
    if (in != nullptr)
      for (u64_t n = 0; n < D; n++) in->load(work + n * rw, pos + n * pos_step, extra);
    for (u32_t j = 0; j < en->prime_count; j++) {
      const C17_PrimeBlock* pb = en->prime_blocks + j;
      body(j, pb, work + 4 * j * pb->padded_vectors, O::constants(pb->constants));
    }
    u64_t word = 0;
    if (out != nullptr)
      for (u64_t n = 0; n < D; n++) word |= out->store_row(work + n * rw, pos + n * pos_step, extra);
    return word;
  }

  // Row n of 2^L rows (x + n*rw words) times entry idx + n*2^(G-L) of level
  // G + 1 of the tables (the forward ones going forward, the inverse ones
  // going back): psi^(+-j) for tile row j of a tile of G levels. Row 0 of
  // column 0 is left alone.
  static void weights(const C17_PrimeBlock* pb, const C17_ScalarPair* const* tables, u64_t* x, u64_t rw, u32_t L,
                      u32_t G, u64_t idx, const K& kk) {
    const K k = kk;
    const u64_t n4 = 4 * pb->vectors;
    for (u64_t n = idx == 0 ? 1 : 0; n < ((u64_t)1 << L); n++) {
      const F w = c17_lanes::broadcast<O>(tables[G + 1][idx + (n << (G - L))]);
      u64_t* r = x + n * rw;
      for (u64_t i = 0; i < n4; i += 8) {
        O::store(r + i, O::mulmod(O::load(r + i), w, k));
        O::store(r + i + 4, O::mulmod(O::load(r + i + 4), w, k));
      }
    }
  }

  // ---- tile leaves: a whole tile of 2^c rows ----

  template <u32_t c, bool weighted>
  static void fwd(const C17_TableEntry* en, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                  u64_t v, const C17_TwiddleState* state, void* extra) {
    const u64_t rw = 4 * en->padded_vectors_all, prow = v * 4 * en->packed_stride;
    by_prime<(u64_t)1 << c>(en, stage, nullptr, position, v, work, rw, extra,
                            [&](u32_t j, const C17_PrimeBlock* pb, u64_t* x, const K& k) {
                              if (weighted) weights(pb, pb->fwd_pow2_tables, x, rw, c, c, 0, k);
                              FB::pack_levels(pb, c, x, rw, packed + 4 * j * en->packed_vectors, prow,
                                              state->records + ((u64_t)j << state->levels), k);
                            });
    O::fence();
  }

  template <u32_t c, bool weighted>
  static u64_t inv(const C17_TableEntry* en, C17_OutputStage* stage, u64_t position, u64_t* work, const u64_t* packed,
                   u64_t v, const C17_TwiddleState* state, void* extra) {
    const u64_t rw = 4 * en->padded_vectors_all, f = en->prime_count;
    return by_prime<(u64_t)1 << c>(
        en, nullptr, stage, position, v, work, rw, extra, [&](u32_t j, const C17_PrimeBlock* pb, u64_t* x, const K& k) {
          const u64_t* in = packed + 4 * j * en->packed_vectors;
          IB::unpack_rows(en, pb, (u64_t)1 << c, x, f, in, v, j + 1 < f ? in + 4 * en->packed_vectors : nullptr);
          C17_TwiddleRecord* rec = state->records + ((u64_t)j << state->levels);
          if (c == 2)
            IB::twiddled_r4(pb, f, x, rec, k);
          else
            IB::twiddled_r8(pb, f, x, rec, k);
          if (weighted) weights(pb, pb->inv_pow2_tables, x, rw, c, c, 0, k);
        });
  }

  // ---- column kernels: the rows of one column of a tile of G levels ----

  // twiddled: the column idx forms (1 <= idx < 2^(G-L)); otherwise column 0,
  // idx not read.
  template <u32_t L, bool negacyclic, bool twiddled>
  static void fwd_col(const C17_TableEntry* en, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra) {
    const u64_t rw = row_step * 4 * en->padded_vectors_all, col = twiddled ? idx : 0;
    by_prime<(u64_t)1 << L>(en, stage, nullptr, pos, pos_step, scratch, rw, extra,
                            [&](u32_t, const C17_PrimeBlock* pb, u64_t* x, const K& k) {
                              if (negacyclic) weights(pb, pb->fwd_pow2_tables, x, rw, L, G, col, k);
                              if (L == 2)
                                FB::radix(pb, 2, x, rw, G, col, k);
                              else if (twiddled)
                                FB::template r8_col<true>(pb, x, rw, G, col, k);
                              else
                                FB::r8_zero(pb, x, rw, G, k);
                            });
  }
  template <u32_t L, bool negacyclic, bool twiddled>
  static u64_t inv_col(const C17_TableEntry* en, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                       u64_t row_step, u32_t G, u64_t idx, void* extra) {
    const u64_t rw = row_step * 4 * en->padded_vectors_all, s = row_step * en->prime_count;
    const u64_t col = twiddled ? idx : 0;
    return by_prime<(u64_t)1 << L>(en, nullptr, stage, pos, pos_step, scratch, rw, extra,
                                   [&](u32_t, const C17_PrimeBlock* pb, u64_t* x, const K& k) {
                                     if (L == 2)
                                       IB::template r4<false>(pb, s, x, G, col, k);
                                     else
                                       IB::template r8<false>(pb, s, x, G, col, k);
                                     if (negacyclic) weights(pb, pb->inv_pow2_tables, x, rw, L, G, col, k);
                                   });
  }
};

template <class O>
constexpr C17_TileLeaves tile_leaves(const char* name) {
  using T = TileLeaves<O>;
  return {name,
          &T::template fwd<2, false>,
          &T::template fwd<3, false>,
          &T::template fwd<2, true>,
          &T::template fwd<3, true>,
          &T::template inv<2, false>,
          &T::template inv<3, false>,
          &T::template inv<2, true>,
          &T::template inv<3, true>,
          &T::template fwd_col<2, false, false>,
          &T::template fwd_col<2, false, true>,
          &T::template fwd_col<2, true, false>,
          &T::template fwd_col<2, true, true>,
          &T::template fwd_col<3, false, false>,
          &T::template fwd_col<3, false, true>,
          &T::template fwd_col<3, true, false>,
          &T::template fwd_col<3, true, true>,
          &T::template inv_col<2, false, false>,
          &T::template inv_col<2, false, true>,
          &T::template inv_col<2, true, false>,
          &T::template inv_col<2, true, true>,
          &T::template inv_col<3, false, false>,
          &T::template inv_col<3, false, true>,
          &T::template inv_col<3, true, false>,
          &T::template inv_col<3, true, true>};
}

}  // namespace c17_tile_impl
TARNEX_ISA_END
}  // namespace kzp
