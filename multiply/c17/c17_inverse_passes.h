// The inverse passes of the 48-bit NTT over packed transform rows, the
// transpose of the forward passes (c17_forward_passes.h): the pointwise
// square or product and the row kernels, the in-table levels of the
// contiguous sub-blocks, then the column steps of at most B levels up to the
// whole block (a decimation in time, rows back in natural order). Unscaled:
// the rows hold N' = R*2^a times the cyclic convolution.
#pragma once
#include "multiply/c17/c17_table_kernels.h"
#include "multiply/c17/c17_twiddles.h"
#include "platform/types.h"

namespace kzp {

// The square of the forward-transformed 2^a rows from block, inverted in
// place; work memory as for C17_forward_split. Above the in-table depth,
// fewer than 4 levels is a broken precondition.
void C17_inverse_fsqr_split(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                            C17_TwiddleRecord* twiddles);
// The product with the same rows of block_b (only read); the scratch takes
// one unpacked row more.
void C17_inverse_fmul_split(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                            const u64_t* block_b, C17_TwiddleRecord* twiddles);
// The same through the given kernels; block_b null for the square.
void C17_inverse_split(const C17_TableKernels& kernels, const C17_TableEntry* entry, u32_t a, u64_t* scratch,
                       u64_t* block, const u64_t* block_b, C17_TwiddleRecord* twiddles);

}  // namespace kzp
