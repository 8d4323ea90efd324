// The kernel table of the 32-bit NTT over one operations type: the kernels
// written once over Ops (leaves, row kernels, blocks, tiles) instantiated for it,
// with the separately written stage kernels and root powers of the same
// instruction set. Included by n32_kernels.cpp (N32_PortableOps) and
// n32_kernels_avx2.cpp (N32_Avx2Ops) only.
#pragma once
#include "platform/isa.h"
#include "multiply/ntt32/n32_block_kernels_impl.h"
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt32/n32_leaves_impl.h"
#include "multiply/ntt32/n32_paths_impl.h"
#include "multiply/ntt32/n32_tiles_impl.h"
#include "platform/errors.h"

namespace kzp {
namespace n32_table_impl {
TARNEX_ISA_BEGIN

// The table's entries where a kernel's own signature differs: data strides in
// data rows turned into words, the depth check, and the fence after the kernels
// that store with streaming stores.
template <class Ops>
struct Entries {
  using BK = n32_block::Blocks<Ops>;
  using TK = n32_tiles::Tiles<Ops>;

  // Data strides arrive in data rows; a row holds all_row_vectors vectors of eight words, so 3
  // rows at 40 vectors are 960 words.
  static u64_t row_words(const N32_TableEntry* e, u64_t rows) { return e->all_row_vectors * 8 * rows; }
  // L must lie in [2, depth_max]; any other value goes to assertion_failure before the block
  // kernel runs.
  static void check_depth(const N32_TableEntry* e, u32_t L) {
    if (L > e->depth_max || L < 2) assertion_failure("Invalid Function Parameters:   ", "", "");
  }

  // Check, kernel, fence, in that order: the fence must follow the block's streaming stores so
  // they are ordered before the caller reports the task complete.
  static void fwd_block(const N32_TableEntry* e, u32_t L, u32_t* s, u32_t* d, u64_t Z, const NTT32_TwiddleState* st) {
    check_depth(e, L);
    BK::fwd_block(e, L, s, d, Z, st);
    Ops::fence();
  }
  static void inv_block(const N32_TableEntry* e, u32_t L, u32_t* s, u32_t* d, u64_t Z, const NTT32_TwiddleState* st) {
    check_depth(e, L);
    BK::inv_block(e, L, s, d, Z, st);
    Ops::fence();
  }
  // The heads only convert the data stride and add no fence. The tails fence, which also orders
  // any stores a head made before them.
  static void fwd_head(const N32_TableEntry* e, const N32_PrimeBlock* b, u32_t a, u32_t* dst, u64_t ss,
                       const u32_t* src, u64_t ds, u32_t L, u64_t col) {
    BK::fwd_head(b, a, dst, ss, src, row_words(e, ds), L, col);
  }
  static void fwd_tail(const N32_TableEntry* e, const N32_PrimeBlock* b, u32_t a, u32_t* src, u64_t ss, u32_t* dst,
                       u64_t ds, N32_TwiddleRecord* rec) {
    BK::fwd_tail(b, a, src, ss, dst, row_words(e, ds), rec);
    Ops::fence();
  }
  static void inv_head(const N32_TableEntry* e, const N32_PrimeBlock* b, u32_t a, u32_t* dst, u64_t ss,
                       const u32_t* src, u64_t ds, N32_TwiddleRecord* rec) {
    BK::inv_head(b, a, dst, ss, src, row_words(e, ds), rec);
  }
  static void inv_tail(const N32_TableEntry* e, const N32_PrimeBlock* b, u32_t a, u32_t* src, u64_t ss, u32_t* dst,
                       u64_t ds, u32_t L, u64_t col) {
    BK::inv_tail(b, a, src, ss, dst, row_words(e, ds), L, col);
    Ops::fence();
  }
  static void fwd_tile(const N32_TableEntry* e, bool cyclic, const N32_RowLoader& stage, u64_t r0, u32_t c, u32_t* tile,
                       u32_t* data, u64_t Z, const NTT32_TwiddleState* st, void* scratch) {
    TK::fwd_tile(e, cyclic, stage, r0, c, tile, data, Z, st, scratch);
    Ops::fence();
  }

  // The leaf paths and forward_single get the same trailing fence. inverse_single, inv_tile and
  // the unrolled dispatchers go into the table with no wrapper.
  static void forward_leaf(const N32_TableEntry* e, u32_t a, u32_t* scratch, u32_t* block) {
    n32_paths::Paths<Ops>::forward_leaf(e, a, scratch, block);
    Ops::fence();
  }
  static void inverse_leaf(const N32_TableEntry* e, u32_t a, u32_t* scratch, u32_t* T, const u32_t* U) {
    n32_paths::Paths<Ops>::inverse_leaf(e, a, scratch, T, U);
    Ops::fence();
  }
  static void forward_single(const N32_TableEntry* e, const N32_RowLoader& stage, u32_t L, u32_t* scratch, u32_t* T,
                             void* stage_scratch) {
    n32_paths::Paths<Ops>::forward_single(e, stage, L, scratch, T, stage_scratch);
    Ops::fence();
  }

  // A kernel without twiddles (TW false) always gets column 0, whatever j the caller passes, so
  // one table signature serves both kinds.
  template <u32_t D, bool NEG, bool TW>
  static void fwd_in(const N32_TableEntry* e, const N32_RowLoader& st, u64_t in_row, u64_t in_stride, u32_t* rows,
                     u64_t S, u32_t g, u64_t j, void* sc) {
    TK::template fwd_in<D, NEG, TW>(e, st, in_row, in_stride, rows, S, g, TW ? j : 0, sc);
  }
  template <u32_t D, bool NEG, bool TW>
  static u32_t inv_out(const N32_TableEntry* e, const N32_RowStorer& st, u64_t out_row, u64_t out_stride, u32_t* rows,
                       u64_t S, u32_t g, u64_t j, void* sc) {
    return TK::template inv_out<D, NEG, TW>(e, st, out_row, out_stride, rows, S, g, TW ? j : 0, sc);
  }
};

// The row kernels of radix M. The forward one leaves its streaming stores
// unfenced: the drivers fence once per task.
template <class Ops, u32_t M>
struct RowSet {
  using R = n32_impl::RowKernels<Ops, M>;
  // constexpr, so the row sets can be built into the compile-time kernel table.
  static constexpr N32_RowKernels set() { return {R::forward, R::square, R::multiply}; }
};

// The table of Ops; the separately written kernels come from the caller.
template <class Ops>
constexpr N32_Kernels kernel_table(const char* name, const N32_InputKernels* input, const N32_OutputKernels* output,
                                   const N32_CrtKernel* crt,
                                   void (*root_pow)(u32_t, const N32_GroupBlock*, u64_t, u32_t, u64_t, u32_t*),
                                   void (*twiddles_jump)(const NTT32_TwiddleState*, const N32_TableEntry*)) {
  using E = Entries<Ops>;
  using TK = n32_tiles::Tiles<Ops>;
  // Positional aggregate initialisation, so the order must follow the fields of N32_Kernels one by
  // one. Swapping two fields of the same signature, such as the forward and inverse splits, would
  // still compile and silently swap the kernels. rows holds radix 1, 3, 5, 7 at m/2 = 0 to 3.
  // fwd_in and inv_out are indexed [D - 2][NEG][TW] for D = 2 and 3. The radix_split with a
  // trailing true is the points split.
  return {
      name,
      n32_impl::leaf_any<Ops>,
      n32_impl::radix_split<Ops, false>,
      n32_impl::radix_split<Ops, true>,
      {RowSet<Ops, 1>::set(), RowSet<Ops, 3>::set(), RowSet<Ops, 5>::set(), RowSet<Ops, 7>::set()},
      n32_impl::radix_split<Ops, false, true>,
      n32_impl::radix_split<Ops, true, true>,
      E::forward_leaf,
      E::inverse_leaf,
      E::forward_single,
      n32_paths::Paths<Ops>::inverse_single,
      E::fwd_block,
      E::inv_block,
      E::fwd_head,
      E::fwd_tail,
      E::inv_head,
      E::inv_tail,
      E::fwd_tile,
      TK::inv_tile,
      TK::fwd_unrolled,
      TK::inv_unrolled,
      {{{E::template fwd_in<2, false, false>, E::template fwd_in<2, false, true>},
        {E::template fwd_in<2, true, false>, E::template fwd_in<2, true, true>}},
       {{E::template fwd_in<3, false, false>, E::template fwd_in<3, false, true>},
        {E::template fwd_in<3, true, false>, E::template fwd_in<3, true, true>}}},
      {{{E::template inv_out<2, false, false>, E::template inv_out<2, false, true>},
        {E::template inv_out<2, true, false>, E::template inv_out<2, true, true>}},
       {{E::template inv_out<3, false, false>, E::template inv_out<3, false, true>},
        {E::template inv_out<3, true, false>, E::template inv_out<3, true, true>}}},
      root_pow,
      twiddles_jump,
      input,
      output,
      crt,
      Ops::fence,
  };
}

TARNEX_ISA_END
}  // namespace n32_table_impl
}  // namespace kzp
