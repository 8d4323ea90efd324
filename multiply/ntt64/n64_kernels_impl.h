// The kernel table of the 64-bit NTT over one operations type: the kernels
// written once over Ops (leaves, row kernels, blocks, tiles) instantiated for it,
// with the separately written stage kernels and root powers of the same
// instruction set. Included by n64_kernels.cpp (N64_PortableOps) and
// n64_kernels_avx2.cpp (N64_Avx2Ops) only.
#pragma once
#include "platform/isa.h"
#include "multiply/ntt64/n64_block_kernels.h"
#include "multiply/ntt64/n64_block_kernels_impl.h"
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_leaves_impl.h"
#include "multiply/ntt64/n64_tiles_impl.h"

namespace kzp {
namespace n64_table_impl {
TARNEX_ISA_BEGIN

// The table's entries where the kernels' own signatures differ: data strides in
// row groups turned into words, the block-depth check, and the fence after the
// kernels that store with streaming stores.
template <class Ops>
struct Entries {
  using BK = n64_block::Kernels<Ops>;
  using TK = n64_tiles::Tiles<Ops>;

  // Turns a stride given in row groups into words, at four words per vector. For example,
  // all_primes_vectors = 5 and g = 3 give 60 words.
  static u64_t group_words(const N64_TableEntry* e, u64_t g) { return e->all_primes_vectors * 4 * g; }

  static void fwd_block(const N64_TableEntry* e, u32_t c, u64_t* s, u64_t* d, u64_t g, const N64_TwiddleState* st) {
    // The depth check runs before the kernel touches scratch or data.
    n64_block::check_levels(e, c);
    BK::fwd_block(e, c, s, d, g, st);
    // Fences the kernel's streaming stores before the entry returns, so callers can read the data
    // afterwards.
    Ops::fence();
  }
  static void inv_block(const N64_TableEntry* e, u32_t c, u64_t* s, u64_t* d, u64_t g, const N64_TwiddleState* st) {
    n64_block::check_levels(e, c);
    BK::inv_block(e, c, s, d, g, st);
    Ops::fence();
  }
  static void fwd_gather(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* s, u64_t ss, const u64_t* d,
                         u64_t ds, u32_t L, u64_t idx) {
    // The data is const here, so this entry has no stores to data to fence.
    BK::fwd_gather(b, a, s, ss, d, group_words(e, ds), L, idx);
  }
  static void fwd_scatter(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* s, u64_t ss, u64_t* d,
                          u64_t ds, N64_TwiddleRecord* rec) {
    BK::fwd_scatter(b, a, s, ss, d, group_words(e, ds), rec);
    Ops::fence();
  }
  static void fwd_twiddle_level(const N64_PrimeBlock* b, const u64_t* inA, const u64_t* inB, u64_t* outA, u64_t* outB,
                                N64_TwiddleRecord* rec) {
    // Ops(b) makes the operations object for prime block b that the kernel computes with.
    BK::fwd_twiddle_level(Ops(b), b, inA, inB, outA, outB, rec);
    Ops::fence();
  }
  static void inv_gather(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* s, u64_t ss, const u64_t* d,
                         u64_t ds, N64_TwiddleRecord* rec) {
    BK::inv_gather(b, a, s, ss, d, group_words(e, ds), rec);
  }
  static void inv_scatter(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* s, u64_t ss, u64_t* d,
                          u64_t ds, u32_t L, u64_t idx) {
    BK::inv_scatter(b, a, s, ss, d, group_words(e, ds), L, idx);
    Ops::fence();
  }
  static void inv_twiddle_level(const N64_PrimeBlock* b, u64_t* outA, u64_t* outB, const u64_t* inA, const u64_t* inB,
                                N64_TwiddleRecord* rec) {
    BK::inv_twiddle_level(Ops(b), b, outA, outB, inA, inB, rec);
  }

  template <u32_t A, bool NEG, bool TW>
  static void fwd_in(const N64_TableEntry* e, const N64_RowLoader& st, u64_t sr, u64_t ss, u64_t* dest, u64_t dstep,
                     u32_t g, u64_t x, void* sc) {
    // The instances without a given twiddle index pass 0, so they ignore the caller's x.
    TK::template fwd_in<A, NEG, TW>(e, st, sr, ss, dest, dstep, g, TW ? x : 0, sc);
  }
  template <u32_t A, bool NEG, bool TW>
  static u64_t inv_out(const N64_TableEntry* e, const N64_RowStorer& st, u64_t dr, u64_t dstep, u64_t* src, u64_t ss,
                       u32_t g, u64_t x, void* sc) {
    return TK::template inv_out<A, NEG, TW>(e, st, dr, dstep, src, ss, g, TW ? x : 0, sc);
  }

  // Streams each four-word vector without a fence; callers order these stores through the table's
  // fence entry.
  static void store_row(u64_t* to, const u64_t* from, u64_t vectors) {
    for (u64_t v = 0; v < vectors; v++) Ops::stream(to + 4 * v, Ops::load(from + 4 * v));
  }
};

template <class Ops, u32_t M>
constexpr N64_RowKernels row_set() {
  using R = n64_impl::RowKernels<Ops, M>;
  // The order of the three members (forward, square, multiply) must follow the field order of
  // N64_RowKernels.
  return {R::forward, R::square, R::multiply};
}

// The table of Ops; the separately written kernels come from the caller.
template <class Ops>
constexpr N64_Kernels kernel_table(const char* name, const N64_InputKernels* input, const N64_OutputKernels* output,
                                   const N64_CrtKernel* crt,
                                   void (*root_pow)(u32_t, const N64_RootPowerBlock*, u64_t, u32_t, u64_t, u64_t*),
                                   void (*twiddles_advance)(const N64_TwiddleState*, const N64_TableEntry*)) {
  using E = Entries<Ops>;
  using TK = n64_tiles::Tiles<Ops>;
  // The aggregate initialisation is positional, so every entry must keep the field order of
  // N64_Kernels. fwd_in and inv_out are nested as [d - 2][negacyclic][twiddle index given], with d
  // = 2 and d = 3.
  return {
      name,
      n64_impl::leaf_any<Ops>,
      {row_set<Ops, 1>(), row_set<Ops, 3>(), row_set<Ops, 5>(), row_set<Ops, 7>()},
      E::fwd_block,
      E::inv_block,
      E::fwd_gather,
      E::fwd_scatter,
      E::fwd_twiddle_level,
      E::inv_gather,
      E::inv_scatter,
      E::inv_twiddle_level,
      TK::fwd_tile,
      TK::inv_tile,
      TK::fwd_leaf,
      TK::inv_leaf,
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
      twiddles_advance,
      input,
      output,
      crt,
      E::store_row,
      Ops::fence,
  };
}

TARNEX_ISA_END
}  // namespace n64_table_impl
}  // namespace kzp
