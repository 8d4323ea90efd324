// Block kernels of the 64-bit NTT (by name, through the program's kernel table
// n64_kernels.h): the forward (decimation-in-frequency) and
// inverse (decimation-in-time) transform of one block of 2^c rows of the
// transform buffer for every prime, with the column twiddles of a twiddle state.
//
// The forward block leaves its rows in bit-reversed order, fully reduced, each
// output row multiplied point by point by its record's running twiddles. The
// inverse block multiplies each input row by its record's twiddles first and
// leaves natural-order rows, lazily reduced (below 2p). Both advance the running
// twiddles of every record by R/8 steps.
//
// Data rows: row r of prime i at data + (r*g*f*C + i*C)*4 words; data strides
// count row groups (f*C vectors). Scratch rows are padded rows of C + 1 vectors;
// scratch strides count padded rows. The block scratch holds at least 2^c rows.
#pragma once
#include "multiply/ntt64/n64_table.h"
#include "multiply/ntt64/n64_twiddles.h"

namespace kzp {

// c levels, 2 <= c <= the entry's block depth (otherwise the fatal report).
void NTT64_fwd_block(const N64_TableEntry* e, u32_t c, u64_t* scratch, u64_t* data, u64_t g,
                     const N64_TwiddleState* st);
void NTT64_fwd_block_r8(const N64_TableEntry* e, u64_t* scratch, u64_t* data, u64_t g, const N64_TwiddleState* st);
void NTT64_inv_block(const N64_TableEntry* e, u32_t c, u64_t* scratch, u64_t* data, u64_t g,
                     const N64_TwiddleState* st);
void NTT64_inv_block_r8(const N64_TableEntry* e, u64_t* scratch, u64_t* data, u64_t g, const N64_TwiddleState* st);

// Forward inner kernels: the first a levels (table level L, index idx) from 2^a
// data rows into 2^a scratch rows; the last a levels of a block (a plain a-level
// transform) from scratch into data with the column twiddles of records rec on.
void NTT64_fwd_gather_levels(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* scratch, u64_t ss,
                             const u64_t* data, u64_t ds, u32_t L, u64_t idx);
void NTT64_fwd_gather_r8(const N64_TableEntry* e, const N64_PrimeBlock* b, u64_t* scratch, u64_t ss, const u64_t* data,
                         u64_t ds, u32_t L);
void NTT64_fwd_gather_r8_tw(const N64_TableEntry* e, const N64_PrimeBlock* b, u64_t* scratch, u64_t ss,
                            const u64_t* data, u64_t ds, u32_t L, u64_t idx);
void NTT64_fwd_scatter_levels(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* scratch, u64_t ss,
                              u64_t* data, u64_t ds, N64_TwiddleRecord* rec);
void NTT64_fwd_scatter_r8(const N64_TableEntry* e, const N64_PrimeBlock* b, u64_t* scratch, u64_t ss, u64_t* data,
                          u64_t ds, N64_TwiddleRecord* rec);
// One radix-2 level with column twiddles over one row pair: record rec for
// output A, the next record for output B.
void NTT64_fwd_twiddle_level(const N64_PrimeBlock* b, const u64_t* inA, const u64_t* inB, u64_t* outA, u64_t* outB,
                             N64_TwiddleRecord* rec);

// Inverse inner kernels: column twiddles and the first a levels of a plain
// a-level inverse transform from data into scratch; the last a levels (table
// level L, index idx) from scratch into data.
void NTT64_inv_gather_levels(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* scratch, u64_t ss,
                             const u64_t* data, u64_t ds, N64_TwiddleRecord* rec);
void NTT64_inv_gather_r8(const N64_TableEntry* e, const N64_PrimeBlock* b, u64_t* scratch, u64_t ss, const u64_t* data,
                         u64_t ds, N64_TwiddleRecord* rec);
void NTT64_inv_scatter_levels(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* scratch, u64_t ss,
                              u64_t* data, u64_t ds, u32_t L, u64_t idx);
void NTT64_inv_scatter_r8(const N64_TableEntry* e, const N64_PrimeBlock* b, u64_t* scratch, u64_t ss, u64_t* data,
                          u64_t ds, u32_t L);
void NTT64_inv_scatter_r8_tw(const N64_TableEntry* e, const N64_PrimeBlock* b, u64_t* scratch, u64_t ss, u64_t* data,
                             u64_t ds, u32_t L, u64_t idx);
// Outputs first, then inputs (the reverse of the forward twiddle level).
void NTT64_inv_twiddle_level(const N64_PrimeBlock* b, u64_t* outA, u64_t* outB, const u64_t* inA, const u64_t* inB,
                             N64_TwiddleRecord* rec);
// The same; the two further rows are the ones the caller reads next.
void NTT64_inv_twiddle_level_pf(const N64_PrimeBlock* b, u64_t* outA, u64_t* outB, const u64_t* inA, const u64_t* inB,
                                N64_TwiddleRecord* rec, const u64_t* nextA, const u64_t* nextB);

namespace n64_block {
// The block-depth check of the block kernels: c in [2, block depth] (otherwise
// the fatal report).
void check_levels(const N64_TableEntry* e, u32_t c);
}  // namespace n64_block

}  // namespace kzp
