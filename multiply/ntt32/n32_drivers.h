// The drivers of the 32-bit NTT: the shared transform drivers (ntt_drivers.h)
// over this engine's kernels, and the names they go by here.
//
// Scratch areas (block scratch, twiddle records, stage scratch) are arrays of
// per-slot parts; slot q uses part q of each (entry sizes row_scratch_vectors,
// twiddle_units records, stage_vectors). T, TA, TB: transform buffers of 2^L
// data rows. Cyclic flag 1: the cyclic transform; 0: the negacyclic one, which
// changes only the twiddle states of the outermost levels.
#pragma once
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt_drivers.h"

namespace kzp {

struct N32_DriverTraits {
  using Entry = N32_TableEntry;
  using Word = u32_t;
  using Top = u32_t;
  using Loader = N32_RowLoader;
  using Storer = N32_RowStorer;
  using State = NTT32_TwiddleState;

  static u32_t block_depth(const Entry* e) { return e->depth_min; }
  static u32_t twiddle_depth(const Entry* e) { return e->depth_max; }
  static u32_t tile_levels(const Entry* e) { return (u32_t)e->table_levels; }
  static u32_t* row(const Entry* e, u32_t* T, u64_t k) { return T + k * e->all_row_vectors * 8; }
  static const u32_t* row(const Entry* e, const u32_t* T, u64_t k) { return T + k * e->all_row_vectors * 8; }
  static u32_t* slot_scratch(const Entry* e, u32_t* base, u64_t q) { return base + q * e->row_scratch_vectors * 8; }
  static void* slot_records(const Entry* e, void* base, u64_t q) { return (char*)base + q * e->twiddle_units * 320; }
  static u32_t* slot_stage(const Entry* e, u32_t* base, u64_t q) { return base + q * e->stage_vectors * 8; }

  static void fwd(State* st, void* w, const Entry* e, u32_t b, u32_t c, u64_t B) {
    NTT32_twiddles_fwd(st, w, e, b, c, B);
  }
  static void fwd_n(State* st, void* w, const Entry* e, u32_t b, u32_t c, u64_t B) {
    NTT32_twiddles_fwd_n(st, w, e, b, c, B);
  }
  static void inv(State* st, void* w, const Entry* e, u32_t b, u32_t c, u64_t B) {
    NTT32_twiddles_inv(st, w, e, b, c, B);
  }
  static void inv_n(State* st, void* w, const Entry* e, u32_t b, u32_t c, u64_t B) {
    NTT32_twiddles_inv_n(st, w, e, b, c, B);
  }
  static void fwd_w(State* st, void* w, const Entry* e, u32_t b, u32_t c, u64_t B, s32_t W) {
    NTT32_twiddles_fwd_w(st, w, e, b, c, B, W);
  }
  static void fwd_nw(State* st, void* w, const Entry* e, u32_t b, u32_t c, u64_t B, s32_t W) {
    NTT32_twiddles_fwd_nw(st, w, e, b, c, B, W);
  }
  static void inv_w(State* st, void* w, const Entry* e, u32_t b, u32_t c, u64_t B, s32_t W) {
    NTT32_twiddles_inv_w(st, w, e, b, c, B, W);
  }
  static void inv_nw(State* st, void* w, const Entry* e, u32_t b, u32_t c, u64_t B, s32_t W) {
    NTT32_twiddles_inv_nw(st, w, e, b, c, B, W);
  }
  static void jump(State* st, const Entry* e) {
    if (st->cross_level) NTT32_twiddles_jump(st, e);
  }

  static void fwd_block(const Entry* e, u32_t c, u32_t* s, u32_t* d, u64_t Z, const State* st) {
    n32_kernels().fwd_block(e, c, s, d, Z, st);
  }
  static void inv_block(const Entry* e, u32_t c, u32_t* s, u32_t* d, u64_t Z, const State* st) {
    n32_kernels().inv_block(e, c, s, d, Z, st);
  }
  static void fwd_tile(const Entry* e, bool cyclic, const Loader& stage, u64_t r0, u32_t c, u32_t* tile, u32_t* data,
                       u64_t Z, const State* st, void* sc) {
    n32_kernels().fwd_tile(e, cyclic, stage, r0, c, tile, data, Z, st, sc);
  }
  static u32_t inv_tile(const Entry* e, bool cyclic, const Storer& stage, u64_t r0, u32_t c, u32_t* tile,
                        const u32_t* data, u64_t Z, const State* st, void* sc) {
    return n32_kernels().inv_tile(e, cyclic, stage, r0, c, tile, data, Z, st, sc);
  }
  static void forward_leaf(const Entry* e, u32_t a, u32_t* scratch, u32_t* block) {
    n32_kernels().forward_leaf(e, a, scratch, block);
  }
  static void inverse_leaf(const Entry* e, u32_t a, u32_t* scratch, u32_t* T, const u32_t* U) {
    n32_kernels().inverse_leaf(e, a, scratch, T, U);
  }
  static void fence() { n32_kernels().fence(); }
};

using N32_Drivers = NttDrivers<N32_DriverTraits>;

// ---- Forward (the operand through the input stage into T).

// One task, L at most the outer twiddle levels and the block depth: all levels
// in the slot's padded rows.
void N32_forward_single(const N32_TableEntry* e, const N32_RowLoader& stage, u32_t L, u32_t* row_slice, u32_t* T,
                        u32_t* stage_slice);
// The outer g levels in tiles over the columns, then the blocks, on h tasks.
void N32_forward_blocks(const N32_TableEntry* e, u8_t cyclic, const N32_RowLoader& stage, u32_t L, u32_t g,
                        u32_t* row_slice, u32_t* T, void* twiddle_slice, u32_t* stage_slice,
                        BasicParallelizer* framework, u64_t h);
void N32_forward_serial(const N32_TableEntry* e, u8_t cyclic, const N32_RowLoader& stage, u32_t L, u32_t g,
                        u32_t* row_slice, u32_t* T, void* twiddle_slice, u32_t* stage_slice);
// The levels of one block of 2^a rows on one slot.
void N32_forward_split(const N32_TableEntry* e, u32_t a, u32_t* row_slice, u32_t* block, void* twiddle_slice);
void N32_forward_leaf(const N32_TableEntry* e, u32_t a, u32_t* row_slice, u32_t* block);

// ---- Inverse (TA, TB: TB only read, the result in TA; the OR of the block tops).

u32_t N32_inverse_fsqr_single(const N32_TableEntry* e, const N32_RowStorer& stage, u32_t L, u32_t* row_slice,
                              const u32_t* T, u32_t* stage_slice);
u32_t N32_inverse_fmul_single(const N32_TableEntry* e, const N32_RowStorer& stage, u32_t L, u32_t* row_slice,
                              const u32_t* TA, const u32_t* TB, u32_t* stage_slice);
u32_t N32_inverse_fsqr_blocks(const N32_TableEntry* e, u8_t cyclic, const N32_RowStorer& stage, u32_t L, u32_t g,
                              u32_t* row_slice, u32_t* T, void* twiddle_slice, u32_t* stage_slice,
                              BasicParallelizer* framework, u64_t h);
u32_t N32_inverse_fmul_blocks(const N32_TableEntry* e, u8_t cyclic, const N32_RowStorer& stage, u32_t L, u32_t g,
                              u32_t* row_slice, u32_t* TA, const u32_t* TB, void* twiddle_slice, u32_t* stage_slice,
                              BasicParallelizer* framework, u64_t h);
void N32_inverse_fsqr_split(const N32_TableEntry* e, u32_t a, u32_t* row_slice, u32_t* block, void* twiddle_slice);
void N32_inverse_fmul_split(const N32_TableEntry* e, u32_t a, u32_t* row_slice, u32_t* TA, const u32_t* TB,
                            void* twiddle_slice);
// The outer g levels of `count` columns from `first` with the output.
u32_t N32_inverse_outer(const N32_TableEntry* e, u8_t cyclic, const N32_RowStorer& stage, u64_t first, u32_t g,
                        u64_t count, u32_t* row_slice, u32_t* column, u64_t Z, u32_t L, void* twiddle_slice,
                        u32_t* stage_slice, BasicParallelizer* framework, u64_t tasks);

// ---- The kernel layer's drivers.

void NTT32_fwd_levels(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, u64_t stride, u32_t D, u64_t B,
                      void* records);
void NTT32_inv_levels(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, u64_t stride, u32_t D, u64_t B,
                      void* records);
void NTT32_fwd_recurse(const N32_TableEntry* e, bool cyclic, const N32_RowLoader& stage, u64_t r0, u32_t L,
                       u32_t* scratch, u32_t* data, u64_t stride, u32_t D, u64_t B, void* records, void* stage_scratch);
u32_t NTT32_inv_recurse(const N32_TableEntry* e, bool cyclic, const N32_RowStorer& stage, u64_t r0, u32_t L,
                        u32_t* scratch, u32_t* data, u64_t stride, u32_t D, u64_t B, void* records,
                        void* stage_scratch);
void NTT32_fwd_split_parallel(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, void* records,
                              BasicParallelizer* framework, u64_t tasks);
void NTT32_inv_sqr_split_parallel(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, void* records,
                                  BasicParallelizer* framework, u64_t tasks);
void NTT32_inv_mul_split_parallel(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* A, const u32_t* B,
                                  void* records, BasicParallelizer* framework, u64_t tasks);

// The kernels by name.
void NTT32_fwd_block(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, u64_t Z,
                     const NTT32_TwiddleState* st);
void NTT32_inv_block(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, u64_t Z,
                     const NTT32_TwiddleState* st);
void NTT32_fwd_tile(const N32_TableEntry* e, bool cyclic, const N32_RowLoader& stage, u64_t r0, u32_t c, u32_t* tile,
                    u32_t* data, u64_t Z, const NTT32_TwiddleState* st, void* stage_scratch);
u32_t NTT32_inv_tile(const N32_TableEntry* e, bool cyclic, const N32_RowStorer& stage, u64_t r0, u32_t c, u32_t* tile,
                     const u32_t* data, u64_t Z, const NTT32_TwiddleState* st, void* stage_scratch);

}  // namespace kzp
