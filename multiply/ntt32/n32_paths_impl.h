// The bottom of the 32-bit NTT's splits, written once over a vector operations
// type: the leaves of a block within the block depth (its levels in one prime's
// padded rows, then the row kernels) and the single-block paths of a whole small
// transform. The kernel tables take their instances (n32_kernels_impl.h).
//
// Level rule of these levels (the vector twiddle tables): in a group of 2^I rows
// seen as one transform of R*2^I points, level t pairs rows v and v + 2^(t-1) for
// v mod 2^t < 2^(t-1), point j of the pair taking entry j of column v mod 2^(t-1)
// of the table of level s + t.
#pragma once
#include "platform/isa.h"
#include "multiply/ntt32/n32_leaves_impl.h"
#include "multiply/ntt32/n32_tiles_stage.h"

namespace kzp {
namespace n32_paths {
TARNEX_ISA_BEGIN

template <class Ops>
struct Paths {
  // Prime j's part of data row r.
  static u32_t* data_row(const N32_TableEntry* e, u32_t* T, u64_t r, u32_t j) {
    return T + (r * e->prime_count + j) * e->row_vectors * 8;
  }
  static const u32_t* data_row(const N32_TableEntry* e, const u32_t* T, u64_t r, u32_t j) {
    return T + (r * e->prime_count + j) * e->row_vectors * 8;
  }

  // The last a row levels of a block of 2^a rows (a at most the block depth),
  // then every row's forward row kernel back into the block, prime by prime
  // through the slot's padded rows.
  static void forward_leaf(const N32_TableEntry* e, u32_t a, u32_t* scratch, u32_t* block) {
    const u64_t n = (u64_t)1 << a, pitch = e->row_pitch * 8, words = e->row_vectors * 8;
    for (u32_t j = 0; j < e->prime_count; j++) {
      const N32_PrimeBlock* b = e->prime_block(j);
      for (u64_t r = 0; r < n; r++) {
        const u32_t* from = data_row(e, block, r, j);
        u32_t* to = scratch + r * pitch;
        for (u64_t v = 0; v < words; v += 8) Ops::store(to + v, Ops::stream_load(from + v));
      }
      n32_impl::radix_split<Ops, false, true>(b, a, 1, scratch, a, 0);
      const N32_RowForward k = b->forward_kernel();
      for (u64_t r = 0; r < n; r++) k(b, scratch + r * pitch, data_row(e, block, r, j));
    }
  }

  // The pointwise square (U null) or product with U's block, the row kernels'
  // inverses and row levels 1 .. a of a block, back into T (lazy, streaming
  // stores); U is only read.
  static void inverse_leaf(const N32_TableEntry* e, u32_t a, u32_t* scratch, u32_t* T, const u32_t* U) {
    const u64_t n = (u64_t)1 << a, pitch = e->row_pitch * 8, words = e->row_vectors * 8;
    for (u32_t j = 0; j < e->prime_count; j++) {
      const N32_PrimeBlock* b = e->prime_block(j);
      for (u64_t r = 0; r < n; r++) {
        if (U)
          b->multiply_kernel()(b, scratch + r * pitch, data_row(e, T, r, j), data_row(e, U, r, j));
        else
          b->square_kernel()(b, scratch + r * pitch, data_row(e, T, r, j));
      }
      n32_impl::radix_split<Ops, true, true>(b, a, 1, scratch, a, 0);
      for (u64_t r = 0; r < n; r++) {
        const u32_t* from = scratch + r * pitch;
        u32_t* to = data_row(e, T, r, j);
        for (u64_t v = 0; v < words; v += 8) Ops::stream(to + v, Ops::load(from + v));
      }
    }
  }

  // The whole cyclic transform of 2^L rows (f*2^L padded rows fit the slot's
  // scratch): every row through the input stage into the stage rows of the
  // scratch (f padded rows each), then per prime all L levels and the row kernels
  // into T.
  static void forward_single(const N32_TableEntry* e, const N32_RowLoader& stage, u32_t L, u32_t* scratch, u32_t* T,
                             void* stage_scratch) {
    const u64_t n = (u64_t)1 << L, pitch = e->row_pitch * 8, full = e->all_row_pitch * 8;
    for (u64_t r = 0; r < n; r++) stage.load(scratch + r * full, r, stage_scratch);
    for (u32_t j = 0; j < e->prime_count; j++) {
      const N32_PrimeBlock* b = e->prime_block(j);
      u32_t* rows = scratch + j * pitch;
      n32_impl::radix_split<Ops, false, true>(b, L, e->prime_count, rows, L, 0);
      const N32_RowForward k = b->forward_kernel();
      for (u64_t r = 0; r < n; r++) k(b, rows + r * full, data_row(e, T, r, j));
    }
  }

  // Its inverse: per prime the pointwise step and all L levels into the stage
  // rows of the scratch, then every row to the output stage; T is only read.
  static u32_t inverse_single(const N32_TableEntry* e, const N32_RowStorer& stage, u32_t L, u32_t* scratch,
                              const u32_t* T, const u32_t* U, void* stage_scratch) {
    const u64_t n = (u64_t)1 << L, pitch = e->row_pitch * 8, full = e->all_row_pitch * 8;
    for (u32_t j = 0; j < e->prime_count; j++) {
      const N32_PrimeBlock* b = e->prime_block(j);
      u32_t* rows = scratch + j * pitch;
      for (u64_t r = 0; r < n; r++) {
        if (U)
          b->multiply_kernel()(b, rows + r * full, data_row(e, T, r, j), data_row(e, U, r, j));
        else
          b->square_kernel()(b, rows + r * full, data_row(e, T, r, j));
      }
      n32_impl::radix_split<Ops, true, true>(b, L, e->prime_count, rows, L, 0);
    }
    u32_t top = 0;
    for (u64_t r = 0; r < n; r++) top |= stage.block(scratch + r * full, r, stage_scratch);
    return top;
  }
};

TARNEX_ISA_END
}  // namespace n32_paths
}  // namespace kzp
