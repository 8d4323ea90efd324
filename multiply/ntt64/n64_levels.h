// Level drivers of the 64-bit NTT: r row levels on a block of 2^r rows for any r.
// Up to the entry's block depth D they are one twiddle state and one block-kernel
// call; beyond it the levels are split into a first group of h = min(r - 2, D)
// levels on 2^(r-h) interleaved columns and a second group of r - h levels on
// consecutive groups of rows, which recurses while it is still deeper than D.
// The result equals one block-kernel call over all r levels with a state for row
// levels b and column B. Single-threaded: one call runs on one task slot with its
// block scratch (2^D padded rows) and twiddle work (f*2^D records).
#pragma once
#include "multiply/ntt64/n64_table.h"

namespace kzp {

// data: the block's first row; g: the row spacing in row groups; b >= r: the row
// levels of the transform; B: the column index (below 2^(b - r)).
void NTT64_fwd_levels(const N64_TableEntry* e, u32_t r, u64_t* scratch, u64_t* data, u64_t g, u32_t b, u64_t B,
                      void* work);
// The inverse twin; after NTT64_fwd_levels with the same arguments every value is
// 2^r times the original, lazily reduced.
void NTT64_inv_levels(const N64_TableEntry* e, u32_t r, u64_t* scratch, u64_t* data, u64_t g, u32_t b, u64_t B,
                      void* work);

}  // namespace kzp
