/*
 * Runs the task bodies and the parallel split drivers declared in the header. Each body takes its
 * slot's shares of scratch, twiddles and stage area: run_indices walks a range of indices on one
 * slot, and run_slots gives one index a span of slots starting at tlo. The split drivers hand a
 * split to run_in_parallel_2d in two calls. The forward runs a levels task and then a split task
 * over the groups. The inverses run the same two steps in reverse order.
 */
#include "multiply/c17/c17_level_tasks.h"

#include <algorithm>

#include "platform/errors.h"

namespace kzp {

namespace {

// A slot's shares of the per-task buffers.
u64_t* scratch_of(const C17_TableEntry* e, u64_t* base, u64_t slot) { return base + slot * 4 * e->rows_vectors_b; }
C17_TwiddleRecord* twiddles_of(const C17_TableEntry* e, C17_TwiddleRecord* base, u64_t slot) {
  return base + slot * e->prime_rows_b;
}
// The stage share is counted in 32-byte vectors, unlike scratch, which is counted in u64 words.
void* extra_of(const C17_TableEntry* e, void* base, u64_t slot) { return (char*)base + slot * 32 * e->stage_vectors; }
// A row takes 4 * packed_stride words, so every row index is scaled by this before it is added to
// data.
u64_t row_words(const C17_TableEntry* e) { return 4 * e->packed_stride; }

// The first levels of a split over the slots: e levels and the rest.
u32_t first_levels(const C17_TableEntry* e, u32_t L) {
  // Example: with L = 12 and depth_b = 8, e = min(10, 8) = 8. That gives 16 level blocks and then
  // 256 groups of 4 levels. L - 2 as the upper bound leaves every group at least 2 levels.
  if (L < 4) assertion_failure("Invalid Function Parameters:   ", "", "");
  return std::min(L - 2, e->depth_b);
}

}  // namespace

template <bool forward>
void C17_FwdLevelsTask::indices(u64_t lo, u64_t hi, u64_t slot) {
  u64_t* s = scratch_of(entry, scratch, slot);
  C17_TwiddleRecord* tw = twiddles_of(entry, twiddles, slot);
  // Past the block depth, each index calls the level drivers with its own block D + (i << h), so
  // no twiddle state is shared between indices.
  if (L > entry->depth_b) {
    for (u64_t i = lo; i < hi; i++)
      (forward ? C17_fwd_levels : C17_inv_levels)(entry, L, s, data + i * step * row_words(entry), stride, B,
                                                  D + (i << h), tw);
    return;
  }
  C17_TwiddleState state;
  (forward ? C17_twiddles_fwd_w : C17_twiddles_inv_w)(state, tw, *entry, B, L, D + (lo << h), (s32_t)h);
  for (u64_t i = lo; i < hi; i++) {
    (forward ? C17_fwd_block : C17_inv_block)(entry, L, s, data + i * step * row_words(entry), stride, state);
    // A weighted state jumps to the next index's twiddles after each block. An unweighted state is
    // reused as it is.
    if (state.weighted) C17_twiddles_jump(state, *entry);
  }
}

void C17_FwdLevelsTask::run_indices(u64_t lo, u64_t hi, u64_t slot) { indices<true>(lo, hi, slot); }
// The slot count thi is not passed on. The index runs on the first slot's shares through one
// level-driver call.
void C17_FwdLevelsTask::run_slots(u64_t i, u64_t tlo, u64_t) {
  C17_fwd_levels(entry, L, scratch_of(entry, scratch, tlo), data + i * step * row_words(entry), stride, B, D + (i << h),
                 twiddles_of(entry, twiddles, tlo));
}
void C17_InvLevelsTask::run_indices(u64_t lo, u64_t hi, u64_t slot) { indices<false>(lo, hi, slot); }
void C17_InvLevelsTask::run_slots(u64_t i, u64_t tlo, u64_t) {
  C17_inv_levels(entry, L, scratch_of(entry, scratch, tlo), data + i * step * row_words(entry), stride, B, D + (i << h),
                 twiddles_of(entry, twiddles, tlo));
}

void C17_FwdSplitTask::run_indices(u64_t lo, u64_t hi, u64_t slot) {
  // Each index in the range is split serially (slots = 1), and all of them reuse this slot's
  // shares.
  for (u64_t i = lo; i < hi; i++) split(i, scratch_of(entry, scratch, slot), twiddles_of(entry, twiddles, slot), 1);
}
void C17_FwdSplitTask::run_slots(u64_t i, u64_t tlo, u64_t thi) {
  // One index over slots [tlo, thi) passes thi - tlo slots on to the parallel split, with the
  // bases at slot tlo.
  split(i, scratch_of(entry, scratch, tlo), twiddles_of(entry, twiddles, tlo), thi - tlo);
}
void C17_FwdSplitTask::split(u64_t i, u64_t* s, C17_TwiddleRecord* tw, u64_t slots) {
  C17_forward_split_parallel(entry, L, s, data + offset(i), tw, framework, slots);
}
void C17_InvSqrSplitTask::split(u64_t i, u64_t* s, C17_TwiddleRecord* tw, u64_t slots) {
  C17_inverse_fsqr_split_parallel(entry, L, s, data + offset(i), tw, framework, slots);
}
void C17_InvMulSplitTask::split(u64_t i, u64_t* s, C17_TwiddleRecord* tw, u64_t slots) {
  // data_b is read at the same group offset as data, so both operands' groups line up row for row.
  C17_inverse_fmul_split_parallel(entry, L, s, data + offset(i), data_b + offset(i), tw, framework, slots);
}

void C17_FwdInputTask::run_indices(u64_t lo, u64_t hi, u64_t slot) {
  u64_t* s = scratch_of(entry, scratch, slot);
  C17_TwiddleRecord* tw = twiddles_of(entry, twiddles, slot);
  void* x = extra_of(entry, extra, slot);
  // This mirrors indices(), but with tile_depth as the limit and the input stage as the source.
  // Input rows are taken at pos + i * step.
  if (L > entry->tile_depth) {
    for (u64_t i = lo; i < hi; i++)
      C17_fwd_recurse(entry, cyclic, stage, pos + i * step, L, s, data + i * step * row_words(entry), stride, B,
                      D + (i << h), tw, x);
    return;
  }
  C17_TwiddleState state;
  (cyclic ? C17_twiddles_fwd_w : C17_twiddles_fwd_hw)(state, tw, *entry, B, L, D + (lo << h), (s32_t)h);
  for (u64_t i = lo; i < hi; i++) {
    C17_fwd_tile(entry, cyclic, stage, pos + i * step, L, s, data + i * step * row_words(entry), stride, state, x);
    if (state.weighted) C17_twiddles_jump(state, *entry);
  }
}
void C17_FwdInputTask::run_slots(u64_t i, u64_t tlo, u64_t) {
  C17_fwd_recurse(entry, cyclic, stage, pos + i * step, L, scratch_of(entry, scratch, tlo),
                  data + i * step * row_words(entry), stride, B, D + (i << h), twiddles_of(entry, twiddles, tlo),
                  extra_of(entry, extra, tlo));
}

void C17_forward_split_parallel(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data,
                                C17_TwiddleRecord* twiddles, BasicParallelizer* framework, u64_t slots) {
  // With one slot, or with L within the block depth, the serial split does the whole job.
  if (slots <= 1 || L <= entry->depth_b) return C17_forward_split(entry, L, scratch, data, twiddles);
  const u32_t e = first_levels(entry, L);
  // Index j handles rows j + t * 2^(L-e) with the twiddles of block j of a pass over 2^L rows (B =
  // L, D = 0, h = 0). Example: L = 12 and e = 8 give 16 indices, each with a stride of 16.
  C17_FwdLevelsTask levels(entry, e, scratch, data, (u64_t)1 << (L - e), 1, L, 0, 0, twiddles);
  run_in_parallel_2d(*framework, levels, 0, (u64_t)1 << (L - e), 0, slots);
  C17_FwdSplitTask groups(entry, L - e, scratch, data, twiddles, framework);
  // The second call splits the 2^e groups of 2^(L-e) consecutive rows, each with L - e levels.
  run_in_parallel_2d(*framework, groups, 0, (u64_t)1 << e, 0, slots);
}

void C17_inverse_fsqr_split_parallel(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data,
                                     C17_TwiddleRecord* twiddles, BasicParallelizer* framework, u64_t slots) {
  // The inverse takes the forward's two steps the other way round: first the groups, then the e
  // levels.
  if (slots <= 1 || L <= entry->depth_b) return C17_inverse_fsqr_split(entry, L, scratch, data, twiddles);
  const u32_t e = first_levels(entry, L);
  C17_InvSqrSplitTask groups(entry, L - e, scratch, data, twiddles, framework);
  run_in_parallel_2d(*framework, groups, 0, (u64_t)1 << e, 0, slots);
  C17_InvLevelsTask levels(entry, e, scratch, data, (u64_t)1 << (L - e), 1, L, 0, 0, twiddles);
  run_in_parallel_2d(*framework, levels, 0, (u64_t)1 << (L - e), 0, slots);
}

void C17_inverse_fmul_split_parallel(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data,
                                     const u64_t* data_b, C17_TwiddleRecord* twiddles, BasicParallelizer* framework,
                                     u64_t slots) {
  if (slots <= 1 || L <= entry->depth_b) return C17_inverse_fmul_split(entry, L, scratch, data, data_b, twiddles);
  const u32_t e = first_levels(entry, L);
  C17_InvMulSplitTask groups(entry, L - e, scratch, data, data_b, twiddles, framework);
  run_in_parallel_2d(*framework, groups, 0, (u64_t)1 << e, 0, slots);
  C17_InvLevelsTask levels(entry, e, scratch, data, (u64_t)1 << (L - e), 1, L, 0, 0, twiddles);
  run_in_parallel_2d(*framework, levels, 0, (u64_t)1 << (L - e), 0, slots);
}

}  // namespace kzp
