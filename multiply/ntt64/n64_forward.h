// Forward drivers of the 64-bit NTT in memory: the operand's rows come in through
// an input stage, the residues of the transform go out into the transform buffer
// T (2^a rows of f*C vectors) in the order of an in-place decimation-in-frequency
// transform.
//
// The multi-block path is a tile pass (the input stage fused into the first g row
// levels, column by column) and then a split pass (the other a - g levels, block
// by block, ending in the block finish). The single-block path keeps the whole
// transform in one slot's block scratch. Cyclic flag 1: the cyclic transform; 0:
// the negacyclic one (the tile pass weights point n by psi^n, psi of order 2N).
//
// Scratch areas (block scratch, input row, twiddle work) are arrays of per-slot
// parts; slot q uses part q of each. framework may be null when h <= 1. The
// input stage comes as a loader record (n64_row_loader(&stage)).
#pragma once
#include "multiply/ntt64/n64_table.h"
#include "multiply/ntt64/n64_tiles_stage.h"
#include "platform/parallel/parallel.h"

namespace kzp {

// The full forward transform on h task slots.
void N64_forward_parallel(const N64_TableEntry* e, u8_t cyclic, const N64_RowLoader& stage, u32_t a, u32_t g,
                          u64_t* scratch, u64_t* T, void* twiddle_work, u64_t* input_row, BasicParallelizer* framework,
                          u64_t h);
// The same on slot 0 only.
void N64_forward_serial(const N64_TableEntry* e, u8_t cyclic, const N64_RowLoader& stage, u32_t a, u32_t g,
                        u64_t* scratch, u64_t* T, void* twiddle_work, u64_t* input_row);
// The remaining a' row levels and the row kernels of one block of 2^a' rows.
void N64_forward_split(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block, void* twiddle_work);
// The same for one block that n slots share (areas of the first of them).
void N64_forward_split_parallel(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block, void* twiddle_work,
                                BasicParallelizer* framework, u64_t n);
// The full cyclic transform in one block (2^a * f <= 2^D), slot 0.
void N64_forward_single(const N64_TableEntry* e, const N64_RowLoader& stage, u32_t a, u64_t* scratch, u64_t* T,
                        u64_t* input_row);

// Per-slot parts of the areas.
inline u64_t* n64_slot_scratch(const N64_TableEntry* e, u64_t* base, u64_t q) { return base + q * e->block_span * 4; }
inline void* n64_slot_twiddles(const N64_TableEntry* e, void* base, u64_t q) {
  return (char*)base + q * e->all_primes_rows * 320;
}
inline u64_t* n64_slot_row(const N64_TableEntry* e, u64_t* base, u64_t q) {
  return base + q * e->all_primes_stride * 4;
}
// Row k of the transform buffer from T.
inline u64_t* n64_row(const N64_TableEntry* e, u64_t* T, u64_t k) { return T + k * e->all_primes_vectors * 4; }
inline const u64_t* n64_row(const N64_TableEntry* e, const u64_t* T, u64_t k) {
  return T + k * e->all_primes_vectors * 4;
}

}  // namespace kzp
