// Length-specific kernels of the 64-bit NTT tiles: the first forward levels of a
// block of 2^d tile rows fused with the input stage's loads, and the last inverse
// levels of a set of 2^d tile rows fused with the output stage's row conversion.
//
// Tile buffer: row t of prime i at tile + (t*f*(C + 1) + i*(C + 1))*4 words (C =
// `row_vectors`, one spare vector after each prime's row). Block row t lies
// t*step tile rows after the block's first row. W_L[j] (R_L[j]) is entry j of the
// forward (inverse) level table L of a prime.
//
// Forward block rule (level g, twiddle index x < 2^(g-d)): negacyclic blocks first
// multiply row t by W_(g+1)[x + t*2^(g-d)]; level 1 pairs rows k and k + 2^(d-1)
// into (a + b, (a - b)*W_g[x + k*2^(g-d)]); each half is then a block of level
// g - 1 with the same x. Residues stay in [0, p).
//
// Inverse kernels undo the corresponding forward levels and twists up to the
// factor 2^d: stage q pairs (X_k, X_(k + 2^q)) with R_(g-d+q+1)[x + (k mod 2^q)*2^(g-d)],
// values lazily in [0, 2p); negacyclic sets then weight X_k by R_(g+1)[x + k*2^(g-d)]
// (X_0 unweighted at x = 0), and every row goes to the output stage, k ascending.
// The inverse functions return the OR of what the output stage returned.
#pragma once
#include "multiply/ntt64/n64_table.h"
#include "multiply/ntt64/n64_tiles_stage.h"

namespace kzp {

// Forward: block row t is loaded from operand row src_row + t*src_step into tile
// row dest + t*dest_step; d >= 2 levels; d = 2 and 3 run the kernels below, larger
// d splits into column blocks (floor(d/2) levels, itself) and row groups
// (NTT64_fwd_radix_split, cyclic).
void NTT64_fwd_unrolled(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& stage, u64_t src_row, u64_t src_step,
                        u32_t d, u64_t* dest, u64_t dest_step, u32_t g, u64_t index, void* stage_scratch);
void NTT64_fwd_in4(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t src_row, u64_t src_step, u64_t* dest,
                   u64_t dest_step, u32_t g, void* stage_scratch);
void NTT64_fwd_in4_tw(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t src_row, u64_t src_step, u64_t* dest,
                      u64_t dest_step, u32_t g, u64_t index, void* stage_scratch);
void NTT64_fwd_in4_n(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t src_row, u64_t src_step, u64_t* dest,
                     u64_t dest_step, u32_t g, void* stage_scratch);
void NTT64_fwd_in4_n_tw(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t src_row, u64_t src_step, u64_t* dest,
                        u64_t dest_step, u32_t g, u64_t index, void* stage_scratch);
void NTT64_fwd_in8(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t src_row, u64_t src_step, u64_t* dest,
                   u64_t dest_step, u32_t g, void* stage_scratch);
void NTT64_fwd_in8_tw(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t src_row, u64_t src_step, u64_t* dest,
                      u64_t dest_step, u32_t g, u64_t index, void* stage_scratch);
void NTT64_fwd_in8_n(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t src_row, u64_t src_step, u64_t* dest,
                     u64_t dest_step, u32_t g, void* stage_scratch);
void NTT64_fwd_in8_n_tw(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t src_row, u64_t src_step, u64_t* dest,
                        u64_t dest_step, u32_t g, u64_t index, void* stage_scratch);

// Inverse: X_k is tile row src + k*src_step and goes to the output stage as row
// dst_row + k*dst_step; d >= 2 levels; d = 2 and 3 run the kernels below, larger
// d runs its inner t = d - floor(d/2) levels through NTT64_inv_radix_split on
// groups of 2^t consecutive rows, then itself on the 2^t interleaved sets.
u64_t NTT64_inv_unrolled(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& stage, u64_t dst_row,
                         u64_t dst_step, u32_t d, u64_t* src, u64_t src_step, u32_t g, u64_t index,
                         void* stage_scratch);
u64_t NTT64_inv_out4(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t dst_row, u64_t dst_step, u64_t* src,
                     u64_t src_step, u32_t g, void* stage_scratch);
u64_t NTT64_inv_out4_tw(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t dst_row, u64_t dst_step, u64_t* src,
                        u64_t src_step, u32_t g, u64_t index, void* stage_scratch);
u64_t NTT64_inv_out4_n(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t dst_row, u64_t dst_step, u64_t* src,
                       u64_t src_step, u32_t g, void* stage_scratch);
u64_t NTT64_inv_out4_n_tw(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t dst_row, u64_t dst_step,
                          u64_t* src, u64_t src_step, u32_t g, u64_t index, void* stage_scratch);
u64_t NTT64_inv_out8(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t dst_row, u64_t dst_step, u64_t* src,
                     u64_t src_step, u32_t g, void* stage_scratch);
u64_t NTT64_inv_out8_tw(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t dst_row, u64_t dst_step, u64_t* src,
                        u64_t src_step, u32_t g, u64_t index, void* stage_scratch);
u64_t NTT64_inv_out8_n(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t dst_row, u64_t dst_step, u64_t* src,
                       u64_t src_step, u32_t g, void* stage_scratch);
u64_t NTT64_inv_out8_n_tw(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t dst_row, u64_t dst_step,
                          u64_t* src, u64_t src_step, u32_t g, u64_t index, void* stage_scratch);

}  // namespace kzp
