// Task records of the 64-bit NTT drivers: what the drivers hand to the parallel
// framework. The range operation of a RangeAction2D runs indices lo .. hi - 1 in
// increasing order on one slot; the single-index operation runs one index with a
// range of slots. Slot q uses part q of every scratch area. A record lives in the
// frame of the driver that fills it and is only read by the tasks.
//
// The block-kernel passes (N64_BlockKernelAction, N64_InverseBlockKernelAction)
// are declared with the block passes.
#pragma once
#include "multiply/ntt64/n64_block_passes.h"
#include "multiply/ntt64/n64_table.h"
#include "multiply/ntt64/n64_tiles_stage.h"
#include "platform/parallel/parallel.h"
#include "platform/parallel/range2d.h"

namespace kzp {

// The tile pass of a forward transform: column i (i = 0 .. count - 1 of the
// index range) has input row index first_column + i*column_step, its first row
// at T + i*column_step rows, its rows `columns` rows apart, and the twiddles of
// column first_twiddle + (i << cross_level). A run of columns on one slot shares
// one twiddle state; columns deeper than the table levels go to the recursive
// driver.
class N64_ForwardTileAction : public RangeAction2D {
 public:
  const N64_TableEntry* entry = nullptr;
  u8_t cyclic = 1;
  N64_RowLoader stage{};
  u64_t first_column = 0;
  u32_t levels = 0;  // g
  u64_t* block_scratch = nullptr;
  u64_t* data = nullptr;  // T
  u64_t columns = 0;      // also the distance in rows between a column's rows
  u64_t column_step = 1;
  u32_t row_levels = 0;  // a
  u64_t first_twiddle = 0;
  s32_t cross_level = 0;
  void* twiddle_work = nullptr;
  u64_t* input_row = nullptr;

  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;
};

// What every split and block pass has: the blocks of 2^levels rows from `data`,
// the slots' block scratch and twiddle work, and the framework for blocks that
// take several slots.
class N64_SplitAction : public RangeAction2D {
 public:
  const N64_TableEntry* entry = nullptr;
  u32_t levels = 0;
  u64_t* block_scratch = nullptr;
  u64_t* data = nullptr;
  void* twiddle_work = nullptr;
  BasicParallelizer* framework = nullptr;

  // Fills the record and runs blocks 0 .. blocks - 1 over `slots` slots.
  void run(const N64_TableEntry* e, u32_t lv, u64_t* scratch, u64_t* T, void* tw, BasicParallelizer* fw, u64_t blocks,
           u64_t slots) {
    entry = e;
    levels = lv;
    block_scratch = scratch;
    data = T;
    twiddle_work = tw;
    framework = fw;
    run_in_parallel_2d(*fw, *this, 0, blocks, 0, slots);
  }
};

// The split pass of a forward transform: block c is the 2^levels rows from
// T + c*2^levels rows.
class N64_ForwardSplitAction : public N64_SplitAction {
 public:
  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;
};

// The block pass of an inverse square: pointwise square and row levels
// 1 .. levels of each block.
class N64_InverseSqrSplitAction : public N64_SplitAction {
 public:
  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;
};

// The product twin: the second operand's blocks at the same row offsets.
class N64_InverseMulSplitAction : public N64_SplitAction {
 public:
  const u64_t* data2 = nullptr;

  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;
};

// One half of a forked column pass: the arguments of one N64_inverse_outer call
// and its result.
class N64_InverseOuterAction : public BasicAction {
 public:
  const N64_TableEntry* entry = nullptr;
  u8_t cyclic = 1;
  N64_RowStorer stage{};
  u64_t first = 0;
  u32_t levels = 0;
  u64_t count = 0;
  u64_t* block_scratch = nullptr;
  u64_t* column = nullptr;
  u64_t distance = 0;
  u32_t row_levels = 0;
  u64_t twiddle_column = 0;
  void* twiddle_work = nullptr;
  u64_t* output_row = nullptr;
  BasicParallelizer* framework = nullptr;
  u64_t tasks = 0;
  u64_t result = 0;

  void run() override;
};

// The same records under the names the kernel layer uses for them.
using N64_FwdInputTask = N64_ForwardTileAction;
using N64_FwdSplitTask = N64_ForwardSplitAction;
using N64_InvSqrSplitTask = N64_InverseSqrSplitAction;
using N64_InvMulSplitTask = N64_InverseMulSplitAction;
using N64_InvOuterHalfTask = N64_InverseOuterAction;
using N64_FwdLevelsTask = N64_BlockKernelAction;
using N64_InvLevelsTask = N64_InverseBlockKernelAction;

// Runs `top`, a forward or inverse block-kernel pass, over the top g row levels
// of the block of 2^a rows at `block`: its 2^(a-g) columns over n slots.
void n64_run_block_top(N64_BlockKernelAction& top, const N64_TableEntry* e, u32_t g, u32_t a, u64_t* scratch,
                       u64_t* block, void* twiddle_work, BasicParallelizer* framework, u64_t n);

}  // namespace kzp
