/*
 * Connects the pipeline's table of block passes to the VST tasks. Each pass fills one task record
 * from its arguments and from the scratch pair (or from a record's areas). It then runs the record
 * with run_dynamic_2d over items [0, count) and thread slots [0, tasks), or through
 * VST_inverse_outer for the output pass. Square and product are chains of split runs over blocks,
 * forward first and inverse last. The two level passes share one levels task and differ only in
 * its inverse switch. The input and output passes first bind the record's stage to the batch's
 * count << a rows at the given position.
 */
#include "multiply/vst/vst_block_passes.h"
#include "multiply/vst/vst_tasks.h"

namespace kzp {

namespace {

// Item i of the run is block i of 2^L consecutive packed rows. data2 is passed only to the inverse
// run of a product; the forward runs and a square's inverse run give null.
void split_run(const VST_TableEntry* e, u32_t L, u64_t count, u8_t* data, const u8_t* data2, bool inverse,
               BasicParallelizer* fw, u64_t tasks, void* const scratch[2]) {
  VST_SplitTask t;
  t.entry = e;
  t.L = L;
  t.work = (double*)scratch[0];
  t.data = data;
  t.data2 = data2;
  t.area = scratch[1];
  t.framework = fw;
  t.inverse = inverse;
  run_dynamic_2d(*fw, t, 0, count, 0, tasks);
}

void square_block(const VST_TableEntry* e, u32_t L, u64_t count, u8_t* data, u8_t*, BasicParallelizer* fw, u64_t tasks,
                  void* const scratch[2]) {
  // run_dynamic_2d returns only when all items are done, so every block has finished its forward
  // split before any inverse split starts. The inverse run has no second buffer and so squares.
  split_run(e, L, count, data, nullptr, false, fw, tasks, scratch);
  split_run(e, L, count, data, nullptr, true, fw, tasks, scratch);
}

void multiply_block(const VST_TableEntry* e, u32_t L, u64_t count, u8_t* first, const u8_t* second, u64_t,
                    BasicParallelizer* fw, u64_t tasks, void* const scratch[2]) {
  // The second factor is transformed in its own buffer through the const_cast, so its contents
  // change. The first factor follows, and the inverse run then multiplies the two into first.
  split_run(e, L, count, const_cast<u8_t*>(second), nullptr, false, fw, tasks, scratch);
  split_run(e, L, count, first, nullptr, false, fw, tasks, scratch);
  split_run(e, L, count, first, second, true, fw, tasks, scratch);
}

void level_pass(const VST_TableEntry* e, u32_t a, u64_t count, u8_t* data, u32_t level, u64_t index, bool inverse,
                BasicParallelizer* fw, u64_t tasks, void* const scratch[2]) {
  VST_FwdLevelsTask t;
  t.entry = e;
  t.L = a;
  t.work = (double*)scratch[0];
  t.data = data;
  // Columns are the items: item i starts at row i and its rows lie count rows apart, hence stride
  // = count.
  t.stride = count;
  t.step = 1;
  t.level = level;
  t.index = index;
  t.W = 0;
  t.area = scratch[1];
  t.inverse = inverse;
  run_dynamic_2d(*fw, t, 0, count, 0, tasks);
}

void forward_pass(const VST_TableEntry* e, u32_t a, u64_t count, u8_t* data, u32_t level, u64_t index, u64_t,
                  BasicParallelizer* fw, u64_t tasks, void* const scratch[2]) {
  level_pass(e, a, count, data, level, index, false, fw, tasks, scratch);
}

void inverse_pass(const VST_TableEntry* e, u32_t a, u64_t count, u8_t* data, u32_t level, u64_t index, u64_t,
                  BasicParallelizer* fw, u64_t tasks, void* const scratch[2]) {
  level_pass(e, a, count, data, level, index, true, fw, tasks, scratch);
}

void forward_input(const VST_TableEntry* e, u32_t a, u64_t count, u64_t position, u8_t* data, u32_t level, u64_t index,
                   u64_t, BasicParallelizer* fw, u64_t tasks, const VST_ForwardRecord* r) {
  VST_FwdRecurseTask t;
  t.entry = e;
  t.flag = r->flag;
  // Binds the stage for all count << a rows of the batch; each column then reads from position 0
  // of that stage.
  t.stage = r->stage->bind(position, count << a);
  t.position = 0;
  t.n = a;
  t.work = (double*)r->A;
  t.data = data;
  t.stride = count;
  t.step = 1;
  t.level = level;
  t.index = index;
  t.W = 0;
  t.area = r->B;
  t.rows = r->C;
  run_dynamic_2d(*fw, t, 0, count, 0, tasks);
}

u64_t inverse_output(const VST_TableEntry* e, u32_t a, u64_t count, u64_t position, u8_t* data, u32_t level,
                     u64_t index, u64_t, BasicParallelizer* fw, u64_t tasks, const VST_InverseRecord* r) {
  VST_OutputStage* stage = r->stage->bind(position, count << a);
  // The output pass starts at item 0 and takes the whole batch of count items. VST_inverse_outer
  // halves the items and the slots itself instead of using a dynamic run.
  const u64_t value = VST_inverse_outer(e, r->flag, stage, 0, a, count, (double*)r->A, data, count, 1, level, index, 0,
                                        r->B, r->C, fw, tasks);
  // The seams between blocks are closed only after VST_inverse_outer has returned, that is, once
  // every column has reached the stage.
  r->stage->close(r->split_levels);
  return value;
}

// The entries follow the field order of VST_BlockPasses.
const VST_BlockPasses passes = {square_block, multiply_block, forward_pass,
                                inverse_pass, forward_input,  inverse_output};

}  // namespace

const VST_BlockPasses& vst_block_passes() { return passes; }

}  // namespace kzp
