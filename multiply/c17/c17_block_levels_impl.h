// The kernel table of the 48-bit NTT's in-table and block kernels, written
// once over a lane policy O, and the broadcast of a root-table entry that the
// tile leaves share. The block kernels proper are c17_block_kernels_impl.h
// (forward) and c17_inv_block_kernels_impl.h (inverse).
#pragma once
#include "multiply/c17/c17_block_kernels_impl.h"
#include "multiply/c17/c17_crt_impl.h"
#include "multiply/c17/c17_input_kernels_impl.h"
#include "multiply/c17/c17_inv_block_kernels_impl.h"
#include "multiply/c17/c17_running_impl.h"
#include "multiply/c17/c17_table_kernels_impl.h"
#include "multiply/c17/c17_twiddles.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN
namespace c17_table_impl {

template <class O>
struct BlockLevels {
  using V = typename O::V;
  using F = typename O::F;
  using K = typename O::K;

  static F broadcast(const C17_ScalarPair& s) { return c17_lanes::broadcast<O>(s); }
};

template <class O, class D>
constexpr C17_TableKernels table_kernel_table(const char* name) {
  using T = InTable<O>;
  return {name,
          &T::forward_in_table,
          &T::inverse_fsqr_in_table,
          &T::inverse_fmul_in_table,
          &T::fwd_in_scratch,
          &T::inv_in_scratch,
          &T::fwd_first_pass,
          &T::fwd_first_r8,
          &T::fwd_last_pass,
          &T::fwd_last_r8,
          &T::fwd_whole_r4,
          &T::fwd_whole_r8,
          &T::inv_first_pass_sqr,
          &T::inv_first_pass_mul,
          &T::inv_first_sqr_r8,
          &T::inv_first_mul_r4,
          &T::inv_first_mul_r8,
          &T::inv_last_pass,
          &T::inv_whole_sqr_r4,
          &T::inv_whole_sqr_r8,
          &T::inv_whole_mul_r4,
          &T::inv_whole_mul_r8,
          &T::unpack_row,
          &T::pack_row,
          &T::fwd_row_output,
          &c17_block_impl::ForwardBlocks<O>::fwd_block,
          &c17_inv_block_impl::InvBlockKernels<O>::block,
          &c17_input_impl::reduce_row<O>,
          &c17_crt_impl::scale_row<O>,
          {&c17_crt_impl::crt<D, 4>, &c17_crt_impl::crt<D, 5>, &c17_crt_impl::crt<D, 6>, &c17_crt_impl::crt<D, 7>,
           &c17_crt_impl::crt<D, 8>, &c17_crt_impl::crt<D, 9>}};
}

}  // namespace c17_table_impl
TARNEX_ISA_END
}  // namespace kzp
