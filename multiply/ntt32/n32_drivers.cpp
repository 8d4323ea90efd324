/*
 * Connects the 32-bit NTT's exported entry points to their implementations. Some forward to the
 * shared drivers built over N32_DriverTraits; the others call straight into the kernel table
 * returned by n32_kernels(). No wrapper keeps state, and each passes its buffers and scratch
 * slices through unchanged, adding at most a null second buffer or a mode number. The squaring and
 * multiplying inverses share one driver routine and differ only in whether a second transform
 * buffer is supplied. The single-task entry points check L before reaching the kernel table.
 */
#include "multiply/ntt32/n32_drivers.h"
#include "platform/errors.h"

namespace kzp {

// L below 4 is reported through assertion_failure before the kernel table is reached. Otherwise
// the kernel does all levels for one task in the slot's padded rows.
void N32_forward_single(const N32_TableEntry* e, const N32_RowLoader& stage, u32_t L, u32_t* row_slice, u32_t* T,
                        u32_t* stage_slice) {
  if (L < 4) assertion_failure("Invalid Function Parameters:   ", "", "");
  n32_kernels().forward_single(e, stage, L, row_slice, T, stage_slice);
}
// The cyclic flag stays a u8_t and goes to the shared driver as given. That driver runs the outer
// g levels in tiles and then the blocks, on h tasks.
void N32_forward_blocks(const N32_TableEntry* e, u8_t cyclic, const N32_RowLoader& stage, u32_t L, u32_t g,
                        u32_t* row_slice, u32_t* T, void* twiddle_slice, u32_t* stage_slice,
                        BasicParallelizer* framework, u64_t h) {
  N32_Drivers::forward_blocks(e, cyclic, stage, L, g, row_slice, T, twiddle_slice, stage_slice, framework, h);
}
void N32_forward_serial(const N32_TableEntry* e, u8_t cyclic, const N32_RowLoader& stage, u32_t L, u32_t g,
                        u32_t* row_slice, u32_t* T, void* twiddle_slice, u32_t* stage_slice) {
  N32_Drivers::forward_serial(e, cyclic, stage, L, g, row_slice, T, twiddle_slice, stage_slice);
}
// Goes through the shared driver, which takes the twiddle slice; the leaf below calls the kernel
// table directly and takes no twiddle records.
void N32_forward_split(const N32_TableEntry* e, u32_t a, u32_t* row_slice, u32_t* block, void* twiddle_slice) {
  N32_Drivers::forward_split(e, a, row_slice, block, twiddle_slice);
}
void N32_forward_leaf(const N32_TableEntry* e, u32_t a, u32_t* row_slice, u32_t* block) {
  n32_kernels().forward_leaf(e, a, row_slice, block);
}

// A null second buffer tells inverse_single to square T rather than multiply two transforms. The
// returned value is the kernel's OR of the block tops.
u32_t N32_inverse_fsqr_single(const N32_TableEntry* e, const N32_RowStorer& stage, u32_t L, u32_t* row_slice,
                              const u32_t* T, u32_t* stage_slice) {
  if (L < 4) assertion_failure("Invalid Function Parameters:   ", "", "");
  return n32_kernels().inverse_single(e, stage, L, row_slice, T, nullptr, stage_slice);
}
// Same L check as the squaring form; here TB is only read and the result lands in TA.
u32_t N32_inverse_fmul_single(const N32_TableEntry* e, const N32_RowStorer& stage, u32_t L, u32_t* row_slice,
                              const u32_t* TA, const u32_t* TB, u32_t* stage_slice) {
  if (L < 4) assertion_failure("Invalid Function Parameters:   ", "", "");
  return n32_kernels().inverse_single(e, stage, L, row_slice, TA, TB, stage_slice);
}
// T fills the TA position and TB is null, so squaring and multiplying share one driver path.
u32_t N32_inverse_fsqr_blocks(const N32_TableEntry* e, u8_t cyclic, const N32_RowStorer& stage, u32_t L, u32_t g,
                              u32_t* row_slice, u32_t* T, void* twiddle_slice, u32_t* stage_slice,
                              BasicParallelizer* framework, u64_t h) {
  return N32_Drivers::inverse_blocks(e, cyclic, stage, L, g, row_slice, T, nullptr, twiddle_slice, stage_slice,
                                     framework, h);
}
u32_t N32_inverse_fmul_blocks(const N32_TableEntry* e, u8_t cyclic, const N32_RowStorer& stage, u32_t L, u32_t g,
                              u32_t* row_slice, u32_t* TA, const u32_t* TB, void* twiddle_slice, u32_t* stage_slice,
                              BasicParallelizer* framework, u64_t h) {
  return N32_Drivers::inverse_blocks(e, cyclic, stage, L, g, row_slice, TA, TB, twiddle_slice, stage_slice, framework,
                                     h);
}
// The block itself is TA, and the null second buffer selects squaring.
void N32_inverse_fsqr_split(const N32_TableEntry* e, u32_t a, u32_t* row_slice, u32_t* block, void* twiddle_slice) {
  N32_Drivers::inverse_split(e, a, row_slice, block, nullptr, twiddle_slice);
}
void N32_inverse_fmul_split(const N32_TableEntry* e, u32_t a, u32_t* row_slice, u32_t* TA, const u32_t* TB,
                            void* twiddle_slice) {
  N32_Drivers::inverse_split(e, a, row_slice, TA, TB, twiddle_slice);
}
// Pure forwarding; count columns starting at first, with Z the data-row spacing handed on to the
// driver.
u32_t N32_inverse_outer(const N32_TableEntry* e, u8_t cyclic, const N32_RowStorer& stage, u64_t first, u32_t g,
                        u64_t count, u32_t* row_slice, u32_t* column, u64_t Z, u32_t L, void* twiddle_slice,
                        u32_t* stage_slice, BasicParallelizer* framework, u64_t tasks) {
  return N32_Drivers::inverse_outer(e, cyclic, stage, first, g, count, row_slice, column, Z, L, twiddle_slice,
                                    stage_slice, framework, tasks);
}

// The level drivers below take the kernel layer's stride, depth D and B as given, with no checks
// here.
void NTT32_fwd_levels(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, u64_t stride, u32_t D, u64_t B,
                      void* records) {
  N32_Drivers::fwd_levels(e, L, scratch, data, stride, D, B, records);
}
void NTT32_inv_levels(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, u64_t stride, u32_t D, u64_t B,
                      void* records) {
  N32_Drivers::inv_levels(e, L, scratch, data, stride, D, B, records);
}
void NTT32_fwd_recurse(const N32_TableEntry* e, bool cyclic, const N32_RowLoader& stage, u64_t r0, u32_t L,
                       u32_t* scratch, u32_t* data, u64_t stride, u32_t D, u64_t B, void* records,
                       void* stage_scratch) {
  N32_Drivers::fwd_recurse(e, cyclic, stage, r0, L, scratch, data, stride, D, B, records, stage_scratch);
}
u32_t NTT32_inv_recurse(const N32_TableEntry* e, bool cyclic, const N32_RowStorer& stage, u64_t r0, u32_t L,
                        u32_t* scratch, u32_t* data, u64_t stride, u32_t D, u64_t B, void* records,
                        void* stage_scratch) {
  return N32_Drivers::inv_recurse(e, cyclic, stage, r0, L, scratch, data, stride, D, B, records, stage_scratch);
}
// The integer selects the split mode: 0 forward with no second buffer, 1 inverse squaring, 2
// inverse multiply with B read alongside A.
void NTT32_fwd_split_parallel(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, void* records,
                              BasicParallelizer* framework, u64_t tasks) {
  N32_Drivers::split_parallel(e, L, scratch, data, nullptr, 0, records, framework, tasks);
}
void NTT32_inv_sqr_split_parallel(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, void* records,
                                  BasicParallelizer* framework, u64_t tasks) {
  N32_Drivers::split_parallel(e, L, scratch, data, nullptr, 1, records, framework, tasks);
}
// A receives the result and B is only read, matching mode 2 of split_parallel.
void NTT32_inv_mul_split_parallel(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* A, const u32_t* B,
                                  void* records, BasicParallelizer* framework, u64_t tasks) {
  N32_Drivers::split_parallel(e, L, scratch, A, B, 2, records, framework, tasks);
}

// The named kernels look up n32_kernels() on each call, so they run the same table entries the
// driver traits use.
void NTT32_fwd_block(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, u64_t Z,
                     const NTT32_TwiddleState* st) {
  n32_kernels().fwd_block(e, L, scratch, data, Z, st);
}
void NTT32_inv_block(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, u64_t Z,
                     const NTT32_TwiddleState* st) {
  n32_kernels().inv_block(e, L, scratch, data, Z, st);
}
// r0 and c are passed to the tile kernel unchanged; stage_scratch is the caller's stage part for
// this slot.
void NTT32_fwd_tile(const N32_TableEntry* e, bool cyclic, const N32_RowLoader& stage, u64_t r0, u32_t c, u32_t* tile,
                    u32_t* data, u64_t Z, const NTT32_TwiddleState* st, void* stage_scratch) {
  n32_kernels().fwd_tile(e, cyclic, stage, r0, c, tile, data, Z, st, stage_scratch);
}
// Returns the tile kernel's value, which the inverse drivers combine as the block top.
u32_t NTT32_inv_tile(const N32_TableEntry* e, bool cyclic, const N32_RowStorer& stage, u64_t r0, u32_t c, u32_t* tile,
                     const u32_t* data, u64_t Z, const NTT32_TwiddleState* st, void* stage_scratch) {
  return n32_kernels().inv_tile(e, cyclic, stage, r0, c, tile, data, Z, st, stage_scratch);
}

}  // namespace kzp
