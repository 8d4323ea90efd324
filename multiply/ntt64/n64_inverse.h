// Inverse drivers of the 64-bit NTT in memory: the pointwise square (or product)
// of forward-transformed buffers, the inverse transform over all row levels, and
// every finished row handed to the output stage. Each returns the OR of the row
// tops that the output stage's convert_row returned.
//
// The multi-block path is a block pass (row levels 1 .. a - g inside blocks of
// B = 2^(a-g) rows, starting with the block finish) and then a column pass (the
// last g levels on the B columns, through the tiles into the output stage). The
// single-block path keeps everything in slot 0's block scratch. Cyclic flag 1:
// linear and cyclic products; 0: the negacyclic one (only the column pass differs).
//
// Products take the second operand's buffer U right after T; U is only read and
// the result lands in T. The output stage comes as a storer record
// (n64_row_storer(&stage)).
#pragma once
#include "multiply/ntt64/n64_table.h"
#include "multiply/ntt64/n64_tiles_stage.h"
#include "platform/parallel/parallel.h"

namespace kzp {

u64_t N64_inverse_fsqr_parallel(const N64_TableEntry* e, u8_t cyclic, const N64_RowStorer& stage, u32_t a, u32_t g,
                                u64_t* scratch, u64_t* T, void* twiddle_work, u64_t* output_row,
                                BasicParallelizer* framework, u64_t h);
u64_t N64_inverse_fsqr_serial(const N64_TableEntry* e, u8_t cyclic, const N64_RowStorer& stage, u32_t a, u32_t g,
                              u64_t* scratch, u64_t* T, void* twiddle_work, u64_t* output_row);
// Pointwise square and row levels 1 .. a' of one block of 2^a' rows.
void N64_inverse_fsqr_split(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block, void* twiddle_work);
void N64_inverse_fsqr_split_parallel(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block, void* twiddle_work,
                                     BasicParallelizer* framework, u64_t n);
u64_t N64_inverse_fsqr_single(const N64_TableEntry* e, const N64_RowStorer& stage, u32_t a, u64_t* scratch, u64_t* T,
                              u64_t* output_row);

u64_t N64_inverse_fmul_parallel(const N64_TableEntry* e, u8_t cyclic, const N64_RowStorer& stage, u32_t a, u32_t g,
                                u64_t* scratch, u64_t* T, const u64_t* U, void* twiddle_work, u64_t* output_row,
                                BasicParallelizer* framework, u64_t h);
u64_t N64_inverse_fmul_serial(const N64_TableEntry* e, u8_t cyclic, const N64_RowStorer& stage, u32_t a, u32_t g,
                              u64_t* scratch, u64_t* T, const u64_t* U, void* twiddle_work, u64_t* output_row);
void N64_inverse_fmul_split(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* T, const u64_t* U,
                            void* twiddle_work);
void N64_inverse_fmul_split_parallel(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* T, const u64_t* U,
                                     void* twiddle_work, BasicParallelizer* framework, u64_t n);
u64_t N64_inverse_fmul_single(const N64_TableEntry* e, const N64_RowStorer& stage, u32_t a, u64_t* scratch, u64_t* T,
                              const u64_t* U, u64_t* output_row);

// The last c row levels of the d columns first .. first + d - 1 (column i's rows
// at column + i rows, then every S rows), each finished row to the output stage;
// a: the transform's row levels; twiddle_column: the first column's. The areas
// are those of the first of `tasks` slots. With two tasks or more and two columns
// or more it halves the columns and the tasks and runs the halves through
// run_two.
u64_t N64_inverse_outer(const N64_TableEntry* e, u8_t cyclic, const N64_RowStorer& stage, u64_t first, u32_t c, u64_t d,
                        u64_t* scratch, u64_t* column, u64_t S, u32_t a, u64_t twiddle_column, void* twiddle_work,
                        u64_t* output_row, BasicParallelizer* framework, u64_t tasks);

}  // namespace kzp
