// Tiles of the 64-bit NTT: one column of 2^c transform rows (stride rows apart)
// transformed across rows in a compact tile buffer, fused with a stage.
//
// Forward tile: loads operand rows col + t*stride through the input stage, runs
// the c-level forward block rule (level c, twiddle index 0; negacyclic tiles
// first multiply row t by W_(c+1)[t]), multiplies tile row t point by point by the
// running twiddles of its record t and stores it into transform-buffer row
// data + t*stride rows, fully reduced. c = 2 and 3 run leaves; larger c runs the
// first floor(c/2) levels through NTT64_fwd_unrolled and the rest, with the
// twiddles and the store, through the forward scatter of the block kernels.
//
// Inverse tile: gathers transform-buffer rows data + j*stride rows times the
// twiddles of record j, runs the complete c-level inverse (decimation in time,
// level c, index 0; negacyclic tiles then weight row j >= 1 by R_(c+1)[j]) and
// hands tile row j to the output stage as row col + j*stride; returns the OR of
// the stage's results. The transform buffer is only read. c = 2 and 3 run leaves
// and output rows in ascending order; larger c gathers the inner
// c - floor(c/2) levels by groups and runs the outer floor(c/2) levels through
// NTT64_inv_unrolled, which outputs the rows by interleaved sets.
//
// Both take a twiddle state of c levels for this column (NTT64_twiddles_fwd/_inv,
// their negacyclic or cross-level forms); walking the rows moves its running
// twiddles on by one column. Applying the state's advance factors between tiles
// is the caller's business. Tile buffer: 2^c rows of f padded prime rows
// (`all_primes_stride` vectors per row). Transform buffer: row r of prime i at
// data + (r*f*C + i*C)*4 words; data must be 32-byte aligned. Rows of data hold
// residues in [0, p) (forward output) and any 64-bit values (inverse input).
#pragma once
#include "multiply/ntt64/n64_length_kernels.h"
#include "multiply/ntt64/n64_table.h"
#include "multiply/ntt64/n64_tiles_stage.h"
#include "multiply/ntt64/n64_twiddles.h"

namespace kzp {

void NTT64_fwd_tile(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& stage, u64_t col, u32_t c, u64_t* tile,
                    u64_t* data, u64_t stride, const N64_TwiddleState* state, void* stage_scratch);
// Any stage object with load(row, index, scratch).
template <typename Stage>
void NTT64_fwd_tile(const N64_TableEntry* e, bool cyclic, Stage* stage, u64_t col, u32_t c, u64_t* tile, u64_t* data,
                    u64_t stride, const N64_TwiddleState* state, void* stage_scratch) {
  NTT64_fwd_tile(e, cyclic, n64_row_loader(stage), col, c, tile, data, stride, state, stage_scratch);
}
void NTT64_fwd_tile4(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t col, u64_t* tile, u64_t* data,
                     u64_t stride, const N64_TwiddleState* state, void* stage_scratch);
void NTT64_fwd_tile4_n(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t col, u64_t* tile, u64_t* data,
                       u64_t stride, const N64_TwiddleState* state, void* stage_scratch);
void NTT64_fwd_tile8(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t col, u64_t* tile, u64_t* data,
                     u64_t stride, const N64_TwiddleState* state, void* stage_scratch);
void NTT64_fwd_tile8_n(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t col, u64_t* tile, u64_t* data,
                       u64_t stride, const N64_TwiddleState* state, void* stage_scratch);

u64_t NTT64_inv_tile(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& stage, u64_t col, u32_t c, u64_t* tile,
                     const u64_t* data, u64_t stride, const N64_TwiddleState* state, void* stage_scratch);
// Any stage object with convert_row(row, index, scratch) -> u64.
template <typename Stage>
u64_t NTT64_inv_tile(const N64_TableEntry* e, bool cyclic, Stage* stage, u64_t col, u32_t c, u64_t* tile,
                     const u64_t* data, u64_t stride, const N64_TwiddleState* state, void* stage_scratch) {
  return NTT64_inv_tile(e, cyclic, n64_row_storer(stage), col, c, tile, data, stride, state, stage_scratch);
}
u64_t NTT64_inv_tile4(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t col, u64_t* tile, const u64_t* data,
                      u64_t stride, const N64_TwiddleState* state, void* stage_scratch);
u64_t NTT64_inv_tile4_n(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t col, u64_t* tile, const u64_t* data,
                        u64_t stride, const N64_TwiddleState* state, void* stage_scratch);
u64_t NTT64_inv_tile8(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t col, u64_t* tile, const u64_t* data,
                      u64_t stride, const N64_TwiddleState* state, void* stage_scratch);
u64_t NTT64_inv_tile8_n(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t col, u64_t* tile, const u64_t* data,
                        u64_t stride, const N64_TwiddleState* state, void* stage_scratch);

}  // namespace kzp
