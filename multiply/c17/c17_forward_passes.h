// The forward passes of the 48-bit NTT over packed transform rows (layout in
// c17_table_kernels.h): a decimation in frequency over the 2^a rows of a
// block, the levels above the entry's in-table depth A done as column steps
// of at most B levels (the block kernels with one twiddle state a step), the
// rest by the in-table kernels, which end in the row kernels. Rows leave in
// bit-reversed row order: row r holds the frequencies congruent to the a-bit
// reversal of r modulo 2^a, each row in its row kernel's order.
#pragma once
#include "multiply/c17/c17_table_kernels.h"
#include "multiply/c17/c17_twiddles.h"
#include "platform/types.h"

namespace kzp {

// All a levels of the 2^a contiguous rows from block. The scratch holds 2^B
// unpacked rows of one prime ((c+1)*2^B row vectors), the twiddle buffer f*2^B
// records. Above the in-table depth, fewer than 4 levels is a broken
// precondition.
void C17_forward_split(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                       C17_TwiddleRecord* twiddles);
// The same through the given kernels.
void C17_forward_split(const C17_TableKernels& kernels, const C17_TableEntry* entry, u32_t a, u64_t* scratch,
                       u64_t* block, C17_TwiddleRecord* twiddles);

}  // namespace kzp
