/*
 * Task bodies that the parallel framework calls for the 64-bit NTT drivers. Each body reads its
 * record, picks this slot's part of the block scratch, twiddle work and row buffer, and forwards
 * to a tile, recursive, split or inverse-outer driver. The range operations loop over indices on
 * one slot. The single-index operations hand one index and the slot range starting at tlo to a
 * driver, which may spread the work further. Every body ends with task_fence, so that the
 * streaming stores are ordered before the framework sees the task as finished.
 */
#include "multiply/ntt64/n64_tasks.h"
#include "multiply/ntt64/n64_forward.h"
#include "multiply/ntt64/n64_inverse.h"
#include "multiply/ntt64/n64_recurse.h"
#include "multiply/ntt64/n64_tiles.h"
#include "multiply/ntt64/n64_twiddles.h"
#include "multiply/ntt64/n64_kernels.h"

namespace kzp {

namespace {
// The kernels write the transform buffer with streaming stores, which the
// framework's completion signal does not order: every task fences before it
// returns, whatever its callees did.
inline void task_fence() { n64_kernels().fence(); }
}  // namespace

// Each slot gets its own part of every scratch area, so tasks running at the same time never write
// to the same buffer.
void N64_ForwardTileAction::run_indices(u64_t lo, u64_t hi, u64_t slot) {
  const N64_TableEntry* e = entry;
  u64_t* scratch = n64_slot_scratch(e, block_scratch, slot);
  void* work = n64_slot_twiddles(e, twiddle_work, slot);
  u64_t* row = n64_slot_row(e, input_row, slot);
  // The column's twiddle index depends on cross_level: if it is positive, the index is
  // first_twiddle + (i << cross_level); if zero, first_twiddle + i; if negative, every column uses
  // first_twiddle. For example, first_twiddle 5, cross_level 2 and i 3 give 5 + 12 = 17.
  auto twiddle = [&](u64_t i) {
    return first_twiddle + (cross_level > 0 ? i << cross_level : cross_level == 0 ? i : 0);
  };
  // Columns deeper than the entry's table levels (dmax - ceil(log2 f)) cannot use the tile path.
  // Each one goes whole through the recursive driver, which is given its own twiddle index.
  if (levels > e->levels) {
    for (u64_t i = lo; i < hi; i++)
      NTT64_fwd_recurse(e, cyclic != 0, stage, first_column + i * column_step, levels, scratch,
                        n64_row(e, data, i * column_step), columns, row_levels, twiddle(i), work, row);
    // The fence comes before the early return because the fence at the end is skipped on this
    // path.
    task_fence();
    return;
  }
  // one state for the run: each tile moves it on to the next column
  N64_TwiddleState st;
  // The state is seeded once from column lo's twiddle. Zero cross_level selects the forms that
  // step one column at a time, and any other value selects the _w forms, which take cross_level.
  // The _n forms are used when cyclic is zero.
  if (cross_level == 0) {
    if (cyclic)
      NTT64_twiddles_fwd(&st, work, e, row_levels, levels, twiddle(lo));
    else
      NTT64_twiddles_fwd_n(&st, work, e, row_levels, levels, twiddle(lo));
  } else {
    if (cyclic)
      NTT64_twiddles_fwd_w(&st, work, e, row_levels, levels, twiddle(lo), cross_level);
    else
      NTT64_twiddles_fwd_nw(&st, work, e, row_levels, levels, twiddle(lo), cross_level);
  }
  for (u64_t i = lo; i < hi; i++) {
    NTT64_fwd_tile(e, cyclic != 0, stage, first_column + i * column_step, levels, scratch,
                   n64_row(e, data, i * column_step), columns, &st, row);
    // The kernel sets st.advance when the state has to be moved on before the next column's tile
    // reads it.
    if (st.advance) n64_twiddles_advance(&st, e);
  }
  task_fence();
}

// Only tlo's part of the scratch is given to the driver, and thi is not read. This path always
// takes the recursive driver, whatever the depth.
void N64_ForwardTileAction::run_slots(u64_t index, u64_t tlo, u64_t) {
  const N64_TableEntry* e = entry;
  u64_t twiddle = first_twiddle + (cross_level > 0 ? index << cross_level : cross_level == 0 ? index : 0);
  NTT64_fwd_recurse(e, cyclic != 0, stage, first_column + index * column_step, levels,
                    n64_slot_scratch(e, block_scratch, tlo), n64_row(e, data, index * column_step), columns, row_levels,
                    twiddle, n64_slot_twiddles(e, twiddle_work, tlo), n64_slot_row(e, input_row, tlo));
  task_fence();
}

// Block c starts c << levels rows into data, so the blocks of 2^levels rows lie end to end. With
// levels 3, block 2 starts at row 16.
void N64_ForwardSplitAction::run_indices(u64_t lo, u64_t hi, u64_t slot) {
  const N64_TableEntry* e = entry;
  for (u64_t c = lo; c < hi; c++)
    N64_forward_split(e, levels, n64_slot_scratch(e, block_scratch, slot), n64_row(e, data, c << levels),
                      n64_slot_twiddles(e, twiddle_work, slot));
  task_fence();
}

// The parallel split is given the framework and the slot count thi - tlo, so one block can fill
// several slots.
void N64_ForwardSplitAction::run_slots(u64_t index, u64_t tlo, u64_t thi) {
  const N64_TableEntry* e = entry;
  N64_forward_split_parallel(e, levels, n64_slot_scratch(e, block_scratch, tlo), n64_row(e, data, index << levels),
                             n64_slot_twiddles(e, twiddle_work, tlo), framework, thi - tlo);
  task_fence();
}

void N64_InverseSqrSplitAction::run_indices(u64_t lo, u64_t hi, u64_t slot) {
  const N64_TableEntry* e = entry;
  for (u64_t c = lo; c < hi; c++)
    N64_inverse_fsqr_split(e, levels, n64_slot_scratch(e, block_scratch, slot), n64_row(e, data, c << levels),
                           n64_slot_twiddles(e, twiddle_work, slot));
  task_fence();
}

void N64_InverseSqrSplitAction::run_slots(u64_t index, u64_t tlo, u64_t thi) {
  const N64_TableEntry* e = entry;
  N64_inverse_fsqr_split_parallel(e, levels, n64_slot_scratch(e, block_scratch, tlo), n64_row(e, data, index << levels),
                                  n64_slot_twiddles(e, twiddle_work, tlo), framework, thi - tlo);
  task_fence();
}

// Both operands' blocks are addressed with the same row offset c << levels, so the two blocks line
// up row for row.
void N64_InverseMulSplitAction::run_indices(u64_t lo, u64_t hi, u64_t slot) {
  const N64_TableEntry* e = entry;
  for (u64_t c = lo; c < hi; c++)
    N64_inverse_fmul_split(e, levels, n64_slot_scratch(e, block_scratch, slot), n64_row(e, data, c << levels),
                           n64_row(e, data2, c << levels), n64_slot_twiddles(e, twiddle_work, slot));
  task_fence();
}

void N64_InverseMulSplitAction::run_slots(u64_t index, u64_t tlo, u64_t thi) {
  const N64_TableEntry* e = entry;
  N64_inverse_fmul_split_parallel(e, levels, n64_slot_scratch(e, block_scratch, tlo), n64_row(e, data, index << levels),
                                  n64_row(e, data2, index << levels), n64_slot_twiddles(e, twiddle_work, tlo),
                                  framework, thi - tlo);
  task_fence();
}

// The result is stored in the record so that the driver that forked this half can read it after
// the join.
void N64_InverseOuterAction::run() {
  result = N64_inverse_outer(entry, cyclic, stage, first, levels, count, block_scratch, column, distance, row_levels,
                             twiddle_column, twiddle_work, output_row, framework, tasks);
  task_fence();
}

// Every field is written on each call, so a reused record keeps nothing from an earlier pass. The
// columns are 2^(a-g) columns of 2^g rows; for example, a = 10 and g = 4 give 64 columns.
void n64_run_block_top(N64_BlockKernelAction& top, const N64_TableEntry* e, u32_t g, u32_t a, u64_t* scratch,
                       u64_t* block, void* twiddle_work, BasicParallelizer* framework, u64_t n) {
  top.entry = e;
  top.levels = g;
  top.block_scratch = scratch;
  top.data = block;
  top.columns = (u64_t)1 << (a - g);
  top.column_step = 1;
  top.row_levels = a;
  top.first_column = 0;
  top.cross_level = 0;
  top.twiddle_work = twiddle_work;
  top.framework = framework;
  run_in_parallel_2d(*framework, top, 0, top.columns, 0, n);
}

}  // namespace kzp
