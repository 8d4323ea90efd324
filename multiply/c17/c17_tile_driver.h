// The tiles of the 48-bit NTT: the first L levels of the forward transform
// fused with the input stage, the last L levels of the inverse fused with the
// output stage, on 2^L transform rows pos + t*stride held unpacked in the
// scratch (2^L unpacked transform rows of all primes; extra: one more, the
// stages' buffer). The tile's twiddles are those of a state of L levels.
//
// L = 2, 3: the tile leaves. L = 4 .. 7: u = L - floor(L/2), count = 2^u; the
// column part (floor(L/2) levels on the rows i, i + count, ..., column i,
// i < count, by the column kernels) and the row part (u levels on every group
// of count consecutive rows with the state's twiddles, packed); the inverse
// the other way round, answering the OR of the output stage's words. L above
// the entry's tile depth (whose negacyclic weights need a root table of level
// L + 1) or above 7 (whose column part would need more than 3 levels) is a
// broken precondition.
#pragma once
#include "multiply/c17/c17_tile_leaves.h"

namespace kzp {

void C17_fwd_tile(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u64_t pos, u32_t L,
                  u64_t* scratch, u64_t* data, u64_t stride, const C17_TwiddleState& state, void* extra);
u64_t C17_inv_tile(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t pos, u32_t L,
                   u64_t* scratch, const u64_t* data, u64_t stride, const C17_TwiddleState& state, void* extra);
// The first (last) L = 2 or 3 levels of the column part of a tile of G levels
// (the column kernels by cyclic, L and column index).
void C17_fwd_unrolled(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u64_t pos, u64_t pos_step,
                      u32_t L, u64_t* scratch, u64_t row_step, u32_t G, u64_t column, void* extra);
u64_t C17_inv_unrolled(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t pos, u64_t pos_step,
                       u32_t L, u64_t* scratch, u64_t row_step, u32_t G, u64_t column, void* extra);

}  // namespace kzp
