// The tiles of the 48-bit NTT: the first L levels of the forward transform
// fused with the input stage, the last L levels of the inverse fused with the
// output stage, on 2^L transform rows pos + t*stride held unpacked in the
// scratch (2^L unpacked transform rows of all primes; extra: one more, the
// stages' buffer). The tile's twiddles are those of a state of L levels.
//
// L = 2, 3: the tile leaves. L >= 4: u = L - floor(L/2), count = 2^u; the
// column part (floor(L/2) levels on the rows i, i + count, ..., column i,
// i < count, by the column kernels, a column part of more than 3 levels split
// again by the radix levels) and the row part (u levels on every group of
// count consecutive rows with the state's twiddles, packed); the inverse the
// other way round, answering the OR of the output stage's words. L above the
// entry's tile depth (whose negacyclic weights need a root table of level
// L + 1 and whose rows must fit the scratch) is a broken precondition.
//
// The recursive drivers take any L: up to the tile depth one tile with its
// own state; above it m = min(floor(L/2), tile depth) tile levels as 2^n
// strided tiles (n = L - m) and the n levels left as blocks of the level
// drivers (c17_level_drivers.h) on the 2^m groups of 2^n consecutive rows;
// the inverse the other way round. The twiddles are those of block D of a
// pass over 2^B rows, as for the level drivers; cyclic 0 weights the input
// (the half-index states and the negacyclic leaves), only in the tile pass.
#pragma once
#include "multiply/c17/c17_level_drivers.h"
#include "multiply/c17/c17_tile_leaves.h"

namespace kzp {

void C17_fwd_tile(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u64_t pos, u32_t L, u64_t* scratch,
                  u64_t* data, u64_t stride, const C17_TwiddleState& state, void* extra);
u64_t C17_inv_tile(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t pos, u32_t L, u64_t* scratch,
                   const u64_t* data, u64_t stride, const C17_TwiddleState& state, void* extra);
// The first (last) L = 2 or 3 levels of the column part of a tile of G levels
// (the column kernels by cyclic, L and column index).
void C17_fwd_unrolled(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u64_t pos, u64_t pos_step,
                      u32_t L, u64_t* scratch, u64_t row_step, u32_t G, u64_t column, void* extra);
void C17_fwd_recurse(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u64_t pos, u32_t L,
                     u64_t* scratch, u64_t* data, u64_t stride, u32_t B, u64_t D, C17_TwiddleRecord* twiddles,
                     void* extra);
u64_t C17_inv_recurse(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t pos, u32_t L,
                      u64_t* scratch, u64_t* data, u64_t stride, u32_t B, u64_t D, C17_TwiddleRecord* twiddles,
                      void* extra);
u64_t C17_inv_unrolled(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t pos, u64_t pos_step,
                       u32_t L, u64_t* scratch, u64_t row_step, u32_t G, u64_t column, void* extra);

}  // namespace kzp
