// Recursive column drivers of the 64-bit NTT: the tile side of a transform for
// one column of 2^c rows (stride rows apart) of a transform of B row levels, at
// twiddle index (column) index, on one thread slot.
//
// Up to the entry's tile depth t (`levels`) a column is one twiddle state and one
// tile. Deeper columns split into c1 = min(floor(c/2), t) outer levels, run as
// 2^(c - c1) tiles of sub-columns col + i*stride with stride stride*2^(c - c1), and
// c2 = c - c1 inner levels, run as 2^c1 blocks of 2^c2 consecutive (stride-spaced)
// rows through the block kernels (or the level drivers when c2 exceeds the block
// depth). Forward runs the outer levels first, inverse the inner ones. The outer
// states are the plain ones when B = c and the cross-level ones with W = B - c
// otherwise; negacyclic columns use the negacyclic outer states, their inner
// levels are cyclic.
//
// tile: the slot's tile buffer (`block_span` vectors); records: the slot's
// twiddle records (f*2^`dmax`); stage_scratch: the slot's stage scratch, passed
// to the stage. The forward result equals the first c forward levels of the
// column with the column twiddles of (B, index); the inverse driver undoes it up
// to the factor 2^c and returns the OR of the output stage's results.
#pragma once
#include "multiply/ntt64/n64_table.h"
#include "multiply/ntt64/n64_tiles_stage.h"

namespace kzp {

void NTT64_fwd_recurse(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& stage, u64_t col, u32_t c,
                       u64_t* tile, u64_t* data, u64_t stride, u32_t B, u64_t index, void* records,
                       void* stage_scratch);
template <typename Stage>
void NTT64_fwd_recurse(const N64_TableEntry* e, bool cyclic, Stage* stage, u64_t col, u32_t c, u64_t* tile, u64_t* data,
                       u64_t stride, u32_t B, u64_t index, void* records, void* stage_scratch) {
  NTT64_fwd_recurse(e, cyclic, n64_row_loader(stage), col, c, tile, data, stride, B, index, records, stage_scratch);
}

u64_t NTT64_inv_recurse(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& stage, u64_t col, u32_t c,
                        u64_t* tile, u64_t* data, u64_t stride, u32_t B, u64_t index, void* records,
                        void* stage_scratch);
template <typename Stage>
u64_t NTT64_inv_recurse(const N64_TableEntry* e, bool cyclic, Stage* stage, u64_t col, u32_t c, u64_t* tile,
                        u64_t* data, u64_t stride, u32_t B, u64_t index, void* records, void* stage_scratch) {
  return NTT64_inv_recurse(e, cyclic, n64_row_storer(stage), col, c, tile, data, stride, B, index, records,
                           stage_scratch);
}

}  // namespace kzp
