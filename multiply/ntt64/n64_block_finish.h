// Block finishes of the 64-bit NTT: the part of a transform that lies inside one
// block of 2^a' consecutive rows of the transform buffer, a' at most the entry's
// in-table depth.
//
// Forward: the last a' row levels of the decimation-in-frequency transform
// across the block's rows, then every row's row kernel into the transform
// buffer. Inverse: the pointwise square (or product), every row's inverse row
// kernel, then row levels 1 .. a' across the rows (decimation in time), back into
// the transform buffer (lazily reduced, below 2p).
//
// A block is worked one prime at a time through one task slot's block scratch:
// padded row r (C + 1 vectors, r*(C + 1)*4 words from the scratch) holds row r of
// the block. Transform rows are all-prime rows of f*C vectors; strides count
// padded rows in the scratch and transform rows in the buffer.
//
// The column forms work on the 2^L rows e + v*2^(d-L) (v < 2^L) of a
// sub-transform of 2^d rows: the forward ones perform that sub-transform's first
// L levels, the inverse ones its row levels d - L + 1 .. d. (d, e) alone fixes
// their twiddles.
//
// Rows come from the transform buffer with ordinary loads; the inverse forms
// write their finished rows back with streaming stores in vesk and fence them
// before they return.
#pragma once
#include "multiply/ntt64/n64_table.h"

namespace kzp {

// ---- forward ----

// a' = 2 .. Din: the last a' row levels and the row kernels of one block, every
// prime. block: the block's first transform row.
void N64_forward_finish(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block);
// The a' = 3 form.
void N64_fwd_finish_r8(const N64_TableEntry* e, u64_t* scratch, u64_t* block);
// Levels 1 .. L of one column of prime block pb, read from the transform rows
// (first row t, stride ts) into the padded rows (first row s, stride ss).
void N64_fwd_column_pass(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, u64_t ss, const u64_t* t,
                         u64_t ts, u32_t d, u64_t col);
void N64_fwd_column_r8(const N64_TableEntry* e, const N64_PrimeBlock* pb, u64_t* s, u64_t ss, const u64_t* t, u64_t ts,
                       u32_t d, u64_t col);
// The last L levels of 2^L consecutive padded rows (first row s) of one prime,
// then each row's forward row kernel into the transform rows from t on.
void N64_fwd_group_pass(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, u64_t* t);
void N64_fwd_group_r8(const N64_TableEntry* e, const N64_PrimeBlock* pb, u64_t* s, u64_t* t);
// Levels 1 .. L of one column of padded rows, in place.
void N64_fwd_scratch_split(const N64_PrimeBlock* pb, u32_t L, u64_t ss, u64_t* s, u32_t d, u64_t col);

// ---- inverse ----

// a' = 2 .. Din: pointwise square, row kernels and row levels 1 .. a' of one block.
void N64_inverse_fsqr_finish(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block);
// The product twin: T's block times U's block (same rows), the result into T; U
// is only read.
void N64_inverse_fmul_finish(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* T, const u64_t* U);
void N64_inv_sqr_finish_r8(const N64_TableEntry* e, u64_t* scratch, u64_t* block);
void N64_inv_mul_finish_r8(const N64_TableEntry* e, u64_t* scratch, u64_t* T, const u64_t* U);
// Square (product) row kernels of 2^L consecutive rows of one prime (transform
// rows from t, and from u) into the padded rows from s, then row levels 1 .. L
// there.
void N64_inv_sqr_group_pass(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, const u64_t* t);
void N64_inv_mul_group_pass(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, const u64_t* t,
                            const u64_t* u);
void N64_inv_sqr_group_r8(const N64_TableEntry* e, const N64_PrimeBlock* pb, u64_t* s, const u64_t* t);
void N64_inv_mul_group_r8(const N64_TableEntry* e, const N64_PrimeBlock* pb, u64_t* s, const u64_t* t, const u64_t* u);
// Row levels d - L + 1 .. d of one column of padded rows; the last level goes
// into the transform rows (first row t, stride ts).
void N64_inv_column_pass(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, u64_t ss, u64_t* t,
                         u64_t ts, u32_t d, u64_t col);
void N64_inv_column_r8(const N64_TableEntry* e, const N64_PrimeBlock* pb, u64_t* s, u64_t ss, u64_t* t, u64_t ts,
                       u32_t d, u64_t col);
// Row levels d - L + 1 .. d of one column of padded rows, in place.
void N64_inv_scratch_split(const N64_PrimeBlock* pb, u32_t L, u64_t ss, u64_t* s, u32_t d, u64_t col);

}  // namespace kzp
