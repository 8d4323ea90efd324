// The in-table kernels of the 48-bit NTT, written once over a lane policy O
// (the portable one in c17_ops.h, the AVX2 one in c17_ops_avx2.h).
//
// Leaves. A radix-4 leaf does two levels in one sweep over the row vectors, a
// radix-8 leaf three levels in four sweeps; deeper passes split e levels into
// e1 = e/2 and e2 = e - e1 and recurse (the forward first the columns of 2^e1
// rows, then the runs of 2^e2; the inverse the other way round). The leaves'
// sweeps are the block kernels' column passes (c17_block_kernels_impl.h,
// c17_inv_block_kernels_impl.h) fed with the rows of the level tables, one
// twiddle a row vector, instead of a root for the whole row.
//
// Passes. The forward in-table driver runs, per prime, the first pass
// (fwd_first_pass: unpacking, the leaves of e = 2 and fwd_first_r8) and the
// last pass (fwd_last_pass: the leaves of e = 2 and fwd_last_r8, then the row
// kernel and the packing of every row); blocks of 4 and 8 rows are whole
// (fwd_whole_r4/_r8). The inverse runs the first pass with the pointwise
// square or product fused (inv_first_pass_sqr/_mul, their leaves
// inv_first_sqr_r8, inv_first_mul_r4/_r8), then inv_last_pass, which packs;
// whole blocks inv_whole_sqr/mul_r4/_r8.
//
// Reductions. Forward, every output lane stays within [-2p, 2p): the radix-4
// leaf reduces row 0; the radix-8 leaf reduces rows 0 and 1 in its first two
// sweeps when its rows are lazy, row 0 in its third sweep when they are fresh
// (canonical, just unpacked), and row 4 always. Inverse, a reducing leaf
// reduces row 0 before its first butterfly and leaves lanes within 3p
// (radix-4) or 4p (radix-8) for inputs within 6p; a packing leaf reduces
// nothing and leaves within 8p for inputs within 5p, which the packing then
// makes canonical. The lanes are the engine's (sign-extended 52-bit values
// carried through doubles), so a reduction takes the lane as it stands
// rather than biased by 8p.
#pragma once
#include "multiply/c17/c17_block_kernels_impl.h"
#include "multiply/c17/c17_inv_block_kernels_impl.h"
#include "multiply/c17/c17_running_impl.h"
#include "multiply/c17/c17_table_kernels.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN
namespace c17_table_impl {

template <class O>
struct InTable {
  using V = typename O::V;
  using F = typename O::F;
  using K = typename O::K;

  // Rows of one prime: x_k at base + k*stride words. trw below: the words
  // from one transform row (or row of a column) to the next.
  struct Rows {
    u64_t* base;
    u64_t stride;
    u64_t* operator[](u64_t k) const { return base + k * stride; }
  };
  // The butterflies and the row unpacking are the block kernels'.
  using Row = c17_lanes::LevelRow<O>;
  using FB = c17_block_impl::ForwardBlocks<O>;
  using IB = c17_inv_block_impl::InvBlockKernels<O>;

  // ---- packed rows ----
  // Read with streaming loads, written with streaming stores; the table's
  // entries that write packed rows fence before they return, the passes
  // below (suffix _nt where they write) do not.
  static void unpack_row(const C17_PrimeBlock* pb, const u64_t* packed, u64_t* row) {
    IB::unpack_row(pb->vectors, packed, row, nullptr);
  }
  // The same, the packed row read next (if any) prefetched meanwhile.
  static void unpack_row_next(const C17_PrimeBlock* pb, const u64_t* packed, u64_t* row, const u64_t* next) {
    IB::unpack_row(pb->vectors, packed, row, next);
  }
  static void pack_row_nt(const C17_PrimeBlock* pb, const u64_t* row, u64_t* packed) {
    const K k = O::constants(pb->constants);
    const u64_t groups = pb->vectors / 4;
    for (u64_t g = 0; g < groups; g++) {
      const u64_t* r = row + 16 * g;
      O::pack16_stream(packed + 12 * g, O::canonical(O::load(r), k), O::canonical(O::load(r + 4), k),
                       O::canonical(O::load(r + 8), k), O::canonical(O::load(r + 12), k));
    }
  }
  // The row output: the forward row kernel, then the row packed.
  static void row_output_nt(const C17_PrimeBlock* pb, u64_t* row, u64_t* packed) {
    pb->row_fwd(pb, row);
    pack_row_nt(pb, row, packed);
  }
  static void pack_row(const C17_PrimeBlock* pb, const u64_t* row, u64_t* packed) {
    pack_row_nt(pb, row, packed);
    O::fence();
  }
  static void fwd_row_output(const C17_PrimeBlock* pb, u64_t* row, u64_t* packed) {
    row_output_nt(pb, row, packed);
    O::fence();
  }

  // ---- forward leaves ----
  // The butterflies are the block kernels' column forms
  // (c17_block_impl::ForwardBlocks) with the rows of the level tables for
  // their twiddles: a level at row offset o of the in-table transform is the
  // level of a block at column o, with one twiddle a row vector.
  // Each leaf takes its passes inline (flatten): the level-table rows are
  // then locals the passes' stores cannot reach, so their pointers stay in
  // registers instead of being reloaded every vector.
  // Rows o + k*2^(i-2), k < 4; tables L = s + i and L - 1.
  [[gnu::flatten]] static void fwd_r4(const C17_PrimeBlock* pb, const Rows& x, u32_t i, u64_t o) {
    const u64_t c = pb->vectors, q = (u64_t)1 << (i - 2);
    const C17_VectorPair* TL = pb->fwd_level_tables[pb->shift + i];
    const C17_VectorPair* TL1 = pb->fwd_level_tables[pb->shift + i - 1];
    FB::template r4_col<true>(4 * c, x[0], x[1], x[2], x[3], Row(TL, c, o), Row(TL, c, o + q), Row(TL1, c, o),
                              O::constants(pb->constants));
  }
  // Rows o + k*2^(i-3), k < 8; tables L, L - 1, L - 2, in four sweeps: the
  // first two levels on rows j, j+2, j+4, j+6 (j = 0, 1), then the third on
  // rows 4j .. 4j+3. fresh: the rows are canonical (just unpacked), so the
  // sums of rows 0 and 1 wait for the third sweep to be reduced.
  template <bool fresh>
  [[gnu::flatten]] static void fwd_r8(const C17_PrimeBlock* pb, const Rows& x, u32_t i, u64_t o) {
    const K k = O::constants(pb->constants);
    const u64_t c = pb->vectors, n = 4 * c, q = (u64_t)1 << (i - 3);
    const C17_VectorPair* TL = pb->fwd_level_tables[pb->shift + i];
    const C17_VectorPair* TL1 = pb->fwd_level_tables[pb->shift + i - 1];
    const C17_VectorPair* TL2 = pb->fwd_level_tables[pb->shift + i - 2];
    FB::template r4_col<!fresh>(n, x[0], x[2], x[4], x[6], Row(TL, c, o), Row(TL, c, o + 2 * q), Row(TL1, c, o), k);
    FB::template r4_col<!fresh>(n, x[1], x[3], x[5], x[7], Row(TL, c, o + q), Row(TL, c, o + 3 * q), Row(TL1, c, o + q),
                                k);
    const Row W(TL2, c, o);
    FB::template r2_two<false, fresh, false>(n, x[0], x[1], x[2], x[3], W, W, k);
    FB::template r2_two<false, true, false>(n, x[4], x[5], x[6], x[7], W, W, k);
  }

  // ---- forward passes ----
  static Rows scratch_rows(const C17_PrimeBlock* pb, u64_t* base, u64_t stride_rows) {
    return {base, stride_rows * 4 * pb->padded_vectors};
  }
  // Words from one transform row to the one t rows further.
  static u64_t packed_rows(const C17_TableEntry* en, u64_t t) { return t * 4 * en->packed_stride; }
  // Unpacks n packed rows src + k*sw words into the rows x[k], each row
  // prefetching the next (the last `after`, if any).
  static void unpack_rows(const C17_PrimeBlock* pb, u64_t n, const u64_t* src, u64_t sw, const Rows& x,
                          const u64_t* after) {
    for (u64_t k = 0; k < n; k++) unpack_row_next(pb, src + k * sw, x[k], k + 1 < n ? src + (k + 1) * sw : after);
  }

  static void fwd_in_scratch(const C17_PrimeBlock* pb, u32_t e, u64_t b, u64_t* rows, u32_t i, u64_t o) {
    const Rows x = scratch_rows(pb, rows, b);
    if (e == 2) return fwd_r4(pb, x, i, o);
    if (e == 3) return fwd_r8<false>(pb, x, i, o);
    const u32_t e1 = e / 2, e2 = e - e1;
    for (u64_t j = 0; j < ((u64_t)1 << e2); j++) fwd_in_scratch(pb, e1, b << e2, x[j], i, o + (j << (i - e)));
    for (u64_t k = 0; k < ((u64_t)1 << e1); k++) fwd_in_scratch(pb, e2, b, x[k << e2], i - e1, o);
  }
  // 2^e packed rows (source stride ss transform rows) to unpacked rows
  // (destination stride ds rows), e levels done. Only the columns of the
  // first part read the transform buffer.
  static void fwd_first_pass(const C17_TableEntry* en, const C17_PrimeBlock* pb, u32_t e, u64_t* dst, u64_t ds,
                             const u64_t* src, u64_t ss, u32_t i, u64_t o) {
    if (e == 2) {
      const Rows x = scratch_rows(pb, dst, ds);
      unpack_rows(pb, 4, src, packed_rows(en, ss), x, nullptr);
      return fwd_r4(pb, x, i, o);
    }
    if (e == 3) return fwd_first_r8(en, pb, dst, ds, src, ss, i, o);
    const Rows x = scratch_rows(pb, dst, ds);
    const u64_t sw = packed_rows(en, ss);
    const u32_t e1 = e / 2, e2 = e - e1;
    for (u64_t j = 0; j < ((u64_t)1 << e2); j++)
      fwd_first_pass(en, pb, e1, x[j], ds << e2, src + j * sw, ss << e2, i, o + (j << (i - e)));
    for (u64_t k = 0; k < ((u64_t)1 << e1); k++) fwd_in_scratch(pb, e2, ds, x[k << e2], i - e1, o);
  }
  // Eight rows unpacked, then the radix-8 leaf on canonical rows.
  static void fwd_first_r8(const C17_TableEntry* en, const C17_PrimeBlock* pb, u64_t* dst, u64_t ds, const u64_t* src,
                           u64_t ss, u32_t i, u64_t o) {
    const Rows x = scratch_rows(pb, dst, ds);
    unpack_rows(pb, 8, src, packed_rows(en, ss), x, nullptr);
    fwd_r8<true>(pb, x, i, o);
  }
  // e levels on 2^e contiguous unpacked rows (level index e, offset 0), then
  // the row output into the contiguous transform rows. A row's kernel runs
  // only once every level of its rows is done.
  static void fwd_last_pass_nt(const C17_TableEntry* en, const C17_PrimeBlock* pb, u32_t e, u64_t* rows, u64_t* out) {
    const Rows x = scratch_rows(pb, rows, 1);
    const u64_t trw = packed_rows(en, 1);
    if (e == 2) {
      fwd_r4(pb, x, 2, 0);
      for (u64_t k = 0; k < 4; k++) row_output_nt(pb, x[k], out + k * trw);
      return;
    }
    if (e == 3) return fwd_last_r8_nt(en, pb, rows, out);
    const u32_t e1 = e / 2, e2 = e - e1;
    for (u64_t j = 0; j < ((u64_t)1 << e2); j++) fwd_in_scratch(pb, e1, (u64_t)1 << e2, x[j], e, j);
    for (u64_t k = 0; k < ((u64_t)1 << e1); k++) fwd_last_pass_nt(en, pb, e2, x[k << e2], out + (k << e2) * trw);
  }
  static void fwd_last_r8_nt(const C17_TableEntry* en, const C17_PrimeBlock* pb, u64_t* rows, u64_t* out) {
    const Rows x = scratch_rows(pb, rows, 1);
    const u64_t trw = packed_rows(en, 1);
    fwd_r8<false>(pb, x, 3, 0);
    for (u64_t k = 0; k < 8; k++) row_output_nt(pb, x[k], out + k * trw);
  }
  // The whole transform of a block of 4 or 8 rows, prime by prime through
  // the same scratch rows; the last row of a prime prefetches the next
  // prime's first.
  template <u32_t a>
  static void fwd_whole_nt(const C17_TableEntry* en, u64_t* scratch, u64_t* block) {
    const u64_t trw = packed_rows(en, 1), n = (u64_t)1 << a;
    for (u32_t j = 0; j < en->prime_count; j++) {
      const C17_PrimeBlock* pb = en->prime_blocks + j;
      u64_t* p = block + 4 * j * en->packed_vectors;
      const Rows x = scratch_rows(pb, scratch, 1);
      unpack_rows(pb, n, p, trw, x, j + 1 < en->prime_count ? p + 4 * en->packed_vectors : nullptr);
      if (a == 2)
        fwd_r4(pb, x, 2, 0);
      else
        fwd_r8<true>(pb, x, 3, 0);
      for (u64_t k = 0; k < n; k++) row_output_nt(pb, x[k], p + k * trw);
    }
  }

  // The forward in-table driver: whole blocks of 4 and 8 rows; deeper, prime
  // by prime, the first pass (e1 = a/2 levels down the 2^e2 columns, each row
  // unpacked by the leaf that first reads it) and the last pass (e2 levels
  // on the 2^e1 runs of contiguous rows, then their row outputs). Between the
  // passes the scratch holds the prime's 2^a rows in row order.
  static void forward_rows(const C17_TableEntry* en, u32_t a, u64_t* scratch, u64_t* block) {
    if (a == 2) return fwd_whole_nt<2>(en, scratch, block);
    if (a == 3) return fwd_whole_nt<3>(en, scratch, block);
    const u32_t e1 = a / 2, e2 = a - e1;
    const u64_t h = (u64_t)1 << e2, trw = packed_rows(en, 1);
    for (u32_t p = 0; p < en->prime_count; p++) {
      const C17_PrimeBlock* pb = en->prime_blocks + p;
      u64_t* prime_rows = block + 4 * p * en->packed_vectors;
      const Rows x = scratch_rows(pb, scratch, 1);
      for (u64_t j = 0; j < h; j++) fwd_first_pass(en, pb, e1, x[j], h, prime_rows + j * trw, h, a, j);
      for (u64_t o = 0; o < ((u64_t)1 << a); o += h) fwd_last_pass_nt(en, pb, e2, x[o], prime_rows + o * trw);
    }
  }
  static void forward_in_table(const C17_TableEntry* en, u32_t a, u64_t* scratch, u64_t* block) {
    forward_rows(en, a, scratch, block);
    O::fence();
  }
  // The table's entries of the passes that write packed rows, fenced.
  static void fwd_last_pass(const C17_TableEntry* en, const C17_PrimeBlock* pb, u32_t e, u64_t* rows, u64_t* out) {
    fwd_last_pass_nt(en, pb, e, rows, out);
    O::fence();
  }
  static void fwd_last_r8(const C17_TableEntry* en, const C17_PrimeBlock* pb, u64_t* rows, u64_t* out) {
    fwd_last_r8_nt(en, pb, rows, out);
    O::fence();
  }
  static void fwd_whole_r4(const C17_TableEntry* en, u64_t* scratch, u64_t* block) {
    fwd_whole_nt<2>(en, scratch, block);
    O::fence();
  }
  static void fwd_whole_r8(const C17_TableEntry* en, u64_t* scratch, u64_t* block) {
    fwd_whole_nt<3>(en, scratch, block);
    O::fence();
  }

  // ---- inverse leaves ----
  // The block kernels' butterfly passes (c17_inv_block_impl) on the rows of
  // the inverse level tables. Rows o + k*2^(i-2); tables L - 1, L (L = s + i).
  // reducing: row 0 is reduced before its first butterfly.
  template <bool reducing>
  [[gnu::flatten]] static void inv_r4(const C17_PrimeBlock* pb, const Rows& x, u32_t i, u64_t o) {
    const u64_t c = pb->vectors, q = (u64_t)1 << (i - 2);
    const C17_VectorPair* TL = pb->inv_level_tables[pb->shift + i];
    const C17_VectorPair* TL1 = pb->inv_level_tables[pb->shift + i - 1];
    IB::template ir4_t<reducing>(c, x[0], x[1], x[2], x[3], Row(TL1, c, o), Row(TL, c, o), Row(TL, c, o + q),
                                 O::constants(pb->constants));
  }
  // Rows o + k*2^(i-3); tables L - 2, L - 1, L, in four sweeps: the first
  // level on rows 4j .. 4j+3 (row 4 never reduced), then the second and third
  // on rows j, j+2, j+4, j+6.
  template <bool reducing>
  [[gnu::flatten]] static void inv_r8(const C17_PrimeBlock* pb, const Rows& x, u32_t i, u64_t o) {
    const K k = O::constants(pb->constants);
    const u64_t c = pb->vectors, q = (u64_t)1 << (i - 3);
    const C17_VectorPair* TL = pb->inv_level_tables[pb->shift + i];
    const C17_VectorPair* TL1 = pb->inv_level_tables[pb->shift + i - 1];
    const C17_VectorPair* TL2 = pb->inv_level_tables[pb->shift + i - 2];
    const Row W(TL2, c, o);
    IB::template ir2_pairs<reducing>(c, x[0], x[1], x[2], x[3], W, k);
    IB::template ir2_pairs<false>(c, x[4], x[5], x[6], x[7], W, k);
    IB::ir2_levels(c, x[0], x[2], x[4], x[6], Row(TL1, c, o), Row(TL, c, o), Row(TL, c, o + 2 * q), k);
    IB::ir2_levels(c, x[1], x[3], x[5], x[7], Row(TL1, c, o + q), Row(TL, c, o + q), Row(TL, c, o + 3 * q), k);
  }

  // ---- inverse passes ----
  static void inv_in_scratch(const C17_PrimeBlock* pb, u32_t e, u64_t b, u64_t* rows, u32_t i, u64_t o) {
    const Rows x = scratch_rows(pb, rows, b);
    if (e == 2) return inv_r4<true>(pb, x, i, o);
    if (e == 3) return inv_r8<true>(pb, x, i, o);
    const u32_t e1 = e / 2, e2 = e - e1;
    for (u64_t k = 0; k < ((u64_t)1 << e1); k++) inv_in_scratch(pb, e2, b, x[k << e2], i - e1, o);
    for (u64_t j = 0; j < ((u64_t)1 << e2); j++) inv_in_scratch(pb, e1, b << e2, x[j], i, o + (j << (i - e)));
  }
  // The first rows of the inverse: n packed rows (A's, and B's at the same
  // offsets for the product) through the row kernels into the scratch rows
  // x[0 .. n-1]. The product unpacks B's row into the spare row x[n], free
  // again once the row kernel is done; while A's row is unpacked B's is
  // prefetched, while B's is unpacked A's next.
  static void sqr_rows(const C17_TableEntry* en, const C17_PrimeBlock* pb, u64_t n, const Rows& x, const u64_t* a,
                       const u64_t* after) {
    const u64_t trw = packed_rows(en, 1);
    for (u64_t k = 0; k < n; k++) {
      unpack_row_next(pb, a + k * trw, x[k], k + 1 < n ? a + (k + 1) * trw : after);
      pb->row_sqr(pb, x[k]);
    }
  }
  static void mul_rows(const C17_TableEntry* en, const C17_PrimeBlock* pb, u64_t n, const Rows& x, const u64_t* a,
                       const u64_t* b, const u64_t* after) {
    const u64_t trw = packed_rows(en, 1);
    for (u64_t k = 0; k < n; k++) {
      unpack_row_next(pb, a + k * trw, x[k], b + k * trw);
      unpack_row_next(pb, b + k * trw, x[n], k + 1 < n ? a + (k + 1) * trw : after);
      pb->row_mul(pb, x[k], x[n]);
    }
  }

  // First-pass leaves: the row kernels of 4 or 8 contiguous rows, then the
  // reducing leaf (level index 2 or 3, offset 0).
  static void inv_first_sqr_r8(const C17_TableEntry* en, const C17_PrimeBlock* pb, u64_t* rows, const u64_t* a) {
    const Rows x = scratch_rows(pb, rows, 1);
    sqr_rows(en, pb, 8, x, a, nullptr);
    inv_r8<true>(pb, x, 3, 0);
  }
  static void inv_first_mul_r4(const C17_TableEntry* en, const C17_PrimeBlock* pb, u64_t* rows, const u64_t* a,
                               const u64_t* b) {
    const Rows x = scratch_rows(pb, rows, 1);
    mul_rows(en, pb, 4, x, a, b, nullptr);
    inv_r4<true>(pb, x, 2, 0);
  }
  static void inv_first_mul_r8(const C17_TableEntry* en, const C17_PrimeBlock* pb, u64_t* rows, const u64_t* a,
                               const u64_t* b) {
    const Rows x = scratch_rows(pb, rows, 1);
    mul_rows(en, pb, 8, x, a, b, nullptr);
    inv_r8<true>(pb, x, 3, 0);
  }
  // 2^e contiguous packed rows through the row kernels and the first e levels
  // (level index e, offset 0) into contiguous scratch rows: the runs of 2^e2
  // rows whole, then e1 = e/2 levels down their 2^e2 columns. Only the runs
  // read the transform buffer.
  static void inv_first_pass_sqr(const C17_TableEntry* en, const C17_PrimeBlock* pb, u32_t e, u64_t* rows,
                                 const u64_t* a) {
    if (e == 2) {
      const Rows x = scratch_rows(pb, rows, 1);
      sqr_rows(en, pb, 4, x, a, nullptr);
      return inv_r4<true>(pb, x, 2, 0);
    }
    if (e == 3) return inv_first_sqr_r8(en, pb, rows, a);
    const Rows x = scratch_rows(pb, rows, 1);
    const u64_t trw = packed_rows(en, 1);
    const u32_t e1 = e / 2, e2 = e - e1;
    for (u64_t k = 0; k < ((u64_t)1 << e1); k++) inv_first_pass_sqr(en, pb, e2, x[k << e2], a + (k << e2) * trw);
    for (u64_t j = 0; j < ((u64_t)1 << e2); j++) inv_in_scratch(pb, e1, (u64_t)1 << e2, x[j], e, j);
  }
  static void inv_first_pass_mul(const C17_TableEntry* en, const C17_PrimeBlock* pb, u32_t e, u64_t* rows,
                                 const u64_t* a, const u64_t* b) {
    if (e == 2) return inv_first_mul_r4(en, pb, rows, a, b);
    if (e == 3) return inv_first_mul_r8(en, pb, rows, a, b);
    const Rows x = scratch_rows(pb, rows, 1);
    const u64_t trw = packed_rows(en, 1);
    const u32_t e1 = e / 2, e2 = e - e1;
    for (u64_t k = 0; k < ((u64_t)1 << e1); k++)
      inv_first_pass_mul(en, pb, e2, x[k << e2], a + (k << e2) * trw, b + (k << e2) * trw);
    for (u64_t j = 0; j < ((u64_t)1 << e2); j++) inv_in_scratch(pb, e1, (u64_t)1 << e2, x[j], e, j);
  }
  // e levels on 2^e scratch rows sb rows apart, then packed into the
  // transform rows tb rows apart: the runs of 2^e2 rows in the scratch, then
  // e1 = e/2 levels down each column, packed as it finishes.
  static void inv_last_pass_nt(const C17_TableEntry* en, const C17_PrimeBlock* pb, u32_t e, u64_t* rows, u64_t sb,
                               u64_t* out, u64_t tb, u32_t i, u64_t o) {
    const Rows x = scratch_rows(pb, rows, sb);
    const u64_t trw = packed_rows(en, tb);
    if (e <= 3) {
      if (e == 2)
        inv_r4<false>(pb, x, i, o);
      else
        inv_r8<false>(pb, x, i, o);
      for (u64_t k = 0; k < ((u64_t)1 << e); k++) pack_row_nt(pb, x[k], out + k * trw);
      return;
    }
    const u32_t e1 = e / 2, e2 = e - e1;
    for (u64_t k = 0; k < ((u64_t)1 << e1); k++) inv_in_scratch(pb, e2, sb, x[k << e2], i - e1, o);
    for (u64_t j = 0; j < ((u64_t)1 << e2); j++)
      inv_last_pass_nt(en, pb, e1, x[j], sb << e2, out + j * trw, tb << e2, i, o + (j << (i - e)));
  }
  // The whole inverse of a block of 4 or 8 rows (b null for the square),
  // prime by prime through the same scratch rows: the row kernels, the
  // packing leaf, the rows packed in order.
  template <u32_t a>
  static void inv_whole_nt(const C17_TableEntry* en, u64_t* scratch, u64_t* block, const u64_t* block_b) {
    const u64_t trw = packed_rows(en, 1), n = (u64_t)1 << a;
    for (u32_t j = 0; j < en->prime_count; j++) {
      const C17_PrimeBlock* pb = en->prime_blocks + j;
      const u64_t off = 4 * j * en->packed_vectors;
      const Rows x = scratch_rows(pb, scratch, 1);
      if (block_b == nullptr)
        sqr_rows(en, pb, n, x, block + off, nullptr);
      else
        mul_rows(en, pb, n, x, block + off, block_b + off, nullptr);
      if (a == 2)
        inv_r4<false>(pb, x, 2, 0);
      else
        inv_r8<false>(pb, x, 3, 0);
      for (u64_t k = 0; k < n; k++) pack_row_nt(pb, x[k], block + off + k * trw);
    }
  }

  // The inverse in-table driver: whole blocks of 4 and 8 rows; deeper, prime
  // by prime, the first pass (the row kernels and e2 = a - a/2 levels on the
  // runs of 2^e2 contiguous rows) and the last pass (e1 = a/2 levels down the
  // 2^e2 columns, packed). The product reads B's rows and writes only A's.
  static void inverse_in_table(const C17_TableEntry* en, u32_t a, u64_t* scratch, u64_t* block, const u64_t* block_b) {
    if (a == 2) return inv_whole_nt<2>(en, scratch, block, block_b);
    if (a == 3) return inv_whole_nt<3>(en, scratch, block, block_b);
    const u32_t e1 = a / 2, e2 = a - e1;
    const u64_t h = (u64_t)1 << e2, trw = packed_rows(en, 1);
    for (u32_t p = 0; p < en->prime_count; p++) {
      const C17_PrimeBlock* pb = en->prime_blocks + p;
      const u64_t off = 4 * p * en->packed_vectors;
      const Rows x = scratch_rows(pb, scratch, 1);
      for (u64_t o = 0; o < ((u64_t)1 << a); o += h) {
        if (block_b == nullptr)
          inv_first_pass_sqr(en, pb, e2, x[o], block + off + o * trw);
        else
          inv_first_pass_mul(en, pb, e2, x[o], block + off + o * trw, block_b + off + o * trw);
      }
      for (u64_t j = 0; j < h; j++) inv_last_pass_nt(en, pb, e1, x[j], h, block + off + j * trw, h, a, j);
    }
  }
  static void inverse_fsqr_in_table(const C17_TableEntry* en, u32_t a, u64_t* scratch, u64_t* block) {
    inverse_in_table(en, a, scratch, block, nullptr);
    O::fence();
  }
  static void inverse_fmul_in_table(const C17_TableEntry* en, u32_t a, u64_t* scratch, u64_t* block,
                                    const u64_t* block_b) {
    inverse_in_table(en, a, scratch, block, block_b);
    O::fence();
  }
  // The table's entries of the passes that write packed rows, fenced.
  static void inv_last_pass(const C17_TableEntry* en, const C17_PrimeBlock* pb, u32_t e, u64_t* rows, u64_t sb,
                            u64_t* out, u64_t tb, u32_t i, u64_t o) {
    inv_last_pass_nt(en, pb, e, rows, sb, out, tb, i, o);
    O::fence();
  }
  static void inv_whole_sqr_r4(const C17_TableEntry* en, u64_t* scratch, u64_t* block) {
    inv_whole_nt<2>(en, scratch, block, nullptr);
    O::fence();
  }
  static void inv_whole_sqr_r8(const C17_TableEntry* en, u64_t* scratch, u64_t* block) {
    inv_whole_nt<3>(en, scratch, block, nullptr);
    O::fence();
  }
  static void inv_whole_mul_r4(const C17_TableEntry* en, u64_t* scratch, u64_t* block, const u64_t* block_b) {
    inv_whole_nt<2>(en, scratch, block, block_b);
    O::fence();
  }
  static void inv_whole_mul_r8(const C17_TableEntry* en, u64_t* scratch, u64_t* block, const u64_t* block_b) {
    inv_whole_nt<3>(en, scratch, block, block_b);
    O::fence();
  }
};

}  // namespace c17_table_impl
TARNEX_ISA_END
}  // namespace kzp
