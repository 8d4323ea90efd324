// The forward passes of the 48-bit NTT over packed transform rows (layout in
// c17_table_kernels.h): a decimation in frequency over the 2^a rows of a
// block, the levels above the entry's in-table depth A done as column steps
// of at most B levels (the block kernels with one twiddle state a step), the
// rest by the in-table kernels, which end in the row kernels. Rows leave in
// bit-reversed row order: row r holds the frequencies congruent to the a-bit
// reversal of r modulo 2^a, each row in its row kernel's order.
//
// A whole transform of 2^a rows from the operand: one task either holds all
// of it unpacked in the scratch (single, a <= A and a <= the tile depth, the
// cyclic transform only) or runs the first t levels as tiles fused with the
// input stage, over the 2^(a-t) columns of 2^t rows 2^(a-t) apart, then the
// split on every sub-block of 2^(a-t) contiguous rows (serial; t beyond the
// tile depth by the recursive tile driver).
#pragma once
#include "multiply/c17/c17_table_kernels.h"
#include "multiply/c17/c17_twiddles.h"
#include "multiply/input_stage.h"
#include "platform/types.h"

namespace kzp {

// Every row i of the operand through the stage (work: its buffer) into the
// scratch (2^a unpacked rows of all primes), the a levels and the row
// kernels per prime, packed into row i of the buffer. Fewer than 4 levels, or
// more than the in-table depth or the tile depth, is a broken precondition.
void C17_forward_single(const C17_TableEntry* entry, const InputStage* stage, u32_t a, u64_t* scratch, u64_t* buffer,
                        void* work);
// cyclic 0: the weighted transform of the negacyclic products. Scratch and
// twiddles as for C17_forward_split; 2 <= t <= a - 2.
void C17_forward_serial(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u32_t a, u32_t t,
                        u64_t* scratch, u64_t* buffer, C17_TwiddleRecord* twiddles, void* work);

// All a levels of the 2^a contiguous rows from block. The scratch holds 2^B
// unpacked rows of one prime ((c+1)*2^B row vectors), the twiddle buffer f*2^B
// records. Above the in-table depth, fewer than 4 levels is a broken
// precondition.
void C17_forward_split(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block, C17_TwiddleRecord* twiddles);
// The same through the given kernels.
void C17_forward_split(const C17_TableKernels& kernels, const C17_TableEntry* entry, u32_t a, u64_t* scratch,
                       u64_t* block, C17_TwiddleRecord* twiddles);

}  // namespace kzp
