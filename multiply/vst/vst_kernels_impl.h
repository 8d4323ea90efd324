// The kernel set of one lane-operations type: every template instance in the
// table that the drivers call. Included by the two instance files only.
#pragma once
#include "platform/isa.h"
#include "multiply/vst/vst_impl_passes.h"
#include "multiply/vst/vst_impl_rows.h"
#include "multiply/vst/vst_impl_stages.h"
#include "multiply/vst/vst_impl_tiles.h"
#include "multiply/vst/vst_impl_twiddles.h"

namespace kzp::vst_impl {
TARNEX_ISA_BEGIN

// The table of one lane-operations type (the 48-bit limb kernels are filled in
// by the instance file).
template <class O>
constexpr VST_Kernels vst_kernel_table(const char* name) {
  // Value-initialised, so any slot this function does not assign (limb48) stays zero until the
  // instance file fills it.
  VST_Kernels k{};
  k.name = name;
  // The rows slots are indexed by m/2, so slots 0..3 hold the row kernels for m = 1, 3, 5, 7, and
  // the template argument is m itself.
  k.rows[0] = {RowKernels<O, 1>::forward, RowKernels<O, 1>::square, RowKernels<O, 1>::multiply};
  k.rows[1] = {RowKernels<O, 3>::forward, RowKernels<O, 3>::square, RowKernels<O, 3>::multiply};
  k.rows[2] = {RowKernels<O, 5>::forward, RowKernels<O, 5>::square, RowKernels<O, 5>::multiply};
  k.rows[3] = {RowKernels<O, 7>::forward, RowKernels<O, 7>::square, RowKernels<O, 7>::multiply};
  using TP = TablePasses<O>;
  // In every two-slot pass array below, slot 0 takes the _r4 instance and slot 1 the _r8 instance.
  k.fwd_rows[0] = TP::fwd_rows_r4, k.fwd_rows[1] = TP::fwd_rows_r8;
  k.fwd_cols[0] = TP::fwd_cols_r4, k.fwd_cols[1] = TP::fwd_cols_r8;
  // The bool template argument selects the store kind: true for fwd_pack, and false for
  // fwd_pack_cached, the form with ordinary stores.
  k.fwd_pack[0] = TP::template fwd_pack_r4<true>, k.fwd_pack[1] = TP::template fwd_pack_r8<true>;
  k.fwd_pack_cached[0] = TP::template fwd_pack_r4<false>, k.fwd_pack_cached[1] = TP::template fwd_pack_r8<false>;
  k.fwd_table[0] = TP::fwd_table_r4, k.fwd_table[1] = TP::fwd_table_r8;
  k.sqr_table[0] = TP::sqr_table_r4, k.sqr_table[1] = TP::sqr_table_r8;
  k.sqr_rows[0] = TP::sqr_rows_r4, k.sqr_rows[1] = TP::sqr_rows_r8;
  k.inv_cols[0] = TP::inv_cols_r4, k.inv_cols[1] = TP::inv_cols_r8;
  k.inv_rows[0] = TP::inv_rows_r4, k.inv_rows[1] = TP::inv_rows_r8;
  k.mul_rows[0] = TP::mul_rows_r4, k.mul_rows[1] = TP::mul_rows_r8;
  k.mul_table[0] = TP::mul_table_r4, k.mul_table[1] = TP::mul_table_r8;
  k.fmul_rows[0] = TP::fmul_rows_r4, k.fmul_rows[1] = TP::fmul_rows_r8;
  k.fmul_table[0] = TP::fmul_table_r4, k.fmul_table[1] = TP::fmul_table_r8;
  k.pair_table[0] = TP::pair_table_r4, k.pair_table[1] = TP::pair_table_r8;
  k.fwd_keep[0] = TP::fwd_keep_r4, k.fwd_keep[1] = TP::fwd_keep_r8;
  k.fmul_kept[0] = TP::fmul_kept_r4, k.fmul_kept[1] = TP::fmul_kept_r8;
  k.fwd_radix_split = Blocks<O>::fwd_radix_split;
  k.inv_radix_split = Blocks<O>::inv_radix_split;
  k.fwd_block = Blocks<O>::fwd_block;
  k.inv_block = Blocks<O>::inv_block;
  k.fwd_tile = Tiles<O>::fwd_tile;
  k.inv_tile = Tiles<O>::inv_tile;
  // The setup and re-basing step both come from Twiddles<O>, so the twiddle records match the lane
  // operations that the tiles and blocks of this table use.
  k.twiddles = Twiddles<O>::setup;
  k.rebase = Twiddles<O>::rebase;
  using SK = StageKernels<O>;
  // The reduce and crt slots are indexed by f - 4: slot 0 is the instance for f = 4 and slot 5 the
  // one for f = 9, matching the six prime counts the stages handle.
  k.reduce[0] = SK::template reduce<4>, k.reduce[1] = SK::template reduce<5>, k.reduce[2] = SK::template reduce<6>;
  k.reduce[3] = SK::template reduce<7>, k.reduce[4] = SK::template reduce<8>, k.reduce[5] = SK::template reduce<9>;
  k.scale = SK::scale;
  k.crt[0] = SK::template crt<4>, k.crt[1] = SK::template crt<5>, k.crt[2] = SK::template crt<6>;
  k.crt[3] = SK::template crt<7>, k.crt[4] = SK::template crt<8>, k.crt[5] = SK::template crt<9>;
  k.pack_row = SK::pack_row;
  k.unpack_row = SK::unpack_row;
  // The fence is taken from the lane-operations type, so each instance orders its own kind of
  // streaming stores.
  k.fence = O::fence;
  return k;
}

TARNEX_ISA_END
}  // namespace kzp::vst_impl
