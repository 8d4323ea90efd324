// The parallel tasks of the 48-bit NTT's passes: index ranges of blocks,
// splits and input tiles run on thread slots (run_in_parallel_2d). The task
// on slot s takes its scratch, twiddles and stage work area at the bases
// plus s per-task shares of the entry: rows_vectors_b vectors of scratch,
// prime_rows_b twiddle records, stage_vectors vectors of work. A range of
// indices on one slot shares one twiddle state, walked from index to index
// in increasing order (a jumping state jumps after every index); one index
// with several slots splits its work again over them.
#pragma once
#include "multiply/c17/c17_forward_passes.h"
#include "multiply/c17/c17_inverse_passes.h"
#include "multiply/c17/c17_tile_driver.h"
#include "platform/parallel/range2d.h"

namespace kzp {

// Index i: L levels (the level drivers) on the rows data + i*step + t*stride
// with the twiddles of block D + (i << h) of a pass over 2^B rows.
class C17_FwdLevelsTask : public RangeAction2D {
 public:
  C17_FwdLevelsTask(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, u64_t stride, u64_t step,
                    u32_t B, u64_t D, u32_t h, C17_TwiddleRecord* twiddles)
      : entry(entry),
        L(L),
        scratch(scratch),
        data(data),
        stride(stride),
        step(step),
        B(B),
        D(D),
        h(h),
        twiddles(twiddles) {}
  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;

 protected:
  template <bool forward>
  void indices(u64_t lo, u64_t hi, u64_t slot);
  const C17_TableEntry* entry;
  u32_t L;
  u64_t* scratch;
  u64_t* data;
  u64_t stride, step;
  u32_t B;
  u64_t D;
  u32_t h;
  C17_TwiddleRecord* twiddles;
};

// The same undoing the levels.
class C17_InvLevelsTask : public C17_FwdLevelsTask {
 public:
  using C17_FwdLevelsTask::C17_FwdLevelsTask;
  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;
};

// Index i: the split on the i-th group of 2^L consecutive rows (forward; the
// pointwise square, the product with the same rows of data_b, and the
// inverse); one index with several slots through the parallel split.
class C17_FwdSplitTask : public RangeAction2D {
 public:
  C17_FwdSplitTask(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, C17_TwiddleRecord* twiddles,
                   BasicParallelizer* framework)
      : entry(entry), L(L), scratch(scratch), data(data), twiddles(twiddles), framework(framework) {}
  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;

 protected:
  // The split of group i with the shares at s and tw, over `slots` slots.
  virtual void split(u64_t i, u64_t* s, C17_TwiddleRecord* tw, u64_t slots);
  u64_t offset(u64_t i) const { return (i << L) * 4 * entry->packed_stride; }
  const C17_TableEntry* entry;
  u32_t L;
  u64_t* scratch;
  u64_t* data;
  C17_TwiddleRecord* twiddles;
  BasicParallelizer* framework;
};

class C17_InvSqrSplitTask : public C17_FwdSplitTask {
 public:
  using C17_FwdSplitTask::C17_FwdSplitTask;

 protected:
  void split(u64_t i, u64_t* s, C17_TwiddleRecord* tw, u64_t slots) override;
};

class C17_InvMulSplitTask : public C17_FwdSplitTask {
 public:
  C17_InvMulSplitTask(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, const u64_t* data_b,
                      C17_TwiddleRecord* twiddles, BasicParallelizer* framework)
      : C17_FwdSplitTask(entry, L, scratch, data, twiddles, framework), data_b(data_b) {}

 protected:
  void split(u64_t i, u64_t* s, C17_TwiddleRecord* tw, u64_t slots) override;

 private:
  const u64_t* data_b;
};

// Index i: L levels from the input stage (the recursive tile driver) on the
// rows pos + i*step + t*stride into data + i*step + t*stride, with the
// twiddles of block D + (i << h) of a pass over 2^B rows.
class C17_FwdInputTask : public C17_FwdLevelsTask {
 public:
  C17_FwdInputTask(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u64_t pos, u32_t L,
                   u64_t* scratch, u64_t* data, u64_t stride, u64_t step, u32_t B, u64_t D, u32_t h,
                   C17_TwiddleRecord* twiddles, void* extra)
      : C17_FwdLevelsTask(entry, L, scratch, data, stride, step, B, D, h, twiddles),
        cyclic(cyclic),
        stage(stage),
        pos(pos),
        extra(extra) {}
  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;

 private:
  u8_t cyclic;
  const InputStage* stage;
  u64_t pos;
  void* extra;
};

// The names the transform object's drivers know the tasks by.
using C17_fwd_level_task = C17_FwdLevelsTask;
using C17_inv_level_task = C17_InvLevelsTask;
using C17_fwd_block_task = C17_FwdSplitTask;
using C17_sqr_block_task = C17_InvSqrSplitTask;
using C17_mul_block_task = C17_InvMulSplitTask;
using C17_fwd_column_task = C17_FwdInputTask;

// The split of the 2^L rows at data over slots slot shares (bases at the
// first): one slot, or L within the block depth, is the serial split;
// otherwise the first e = min(L - 2, B) levels as a levels task over the
// 2^(L-e) blocks, then a split task over the 2^e groups (the inverse the
// other way round). Fewer than 4 levels above B is a broken precondition.
void C17_forward_split_parallel(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data,
                                C17_TwiddleRecord* twiddles, BasicParallelizer* framework, u64_t slots);
void C17_inverse_fsqr_split_parallel(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data,
                                     C17_TwiddleRecord* twiddles, BasicParallelizer* framework, u64_t slots);
void C17_inverse_fmul_split_parallel(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data,
                                     const u64_t* data_b, C17_TwiddleRecord* twiddles, BasicParallelizer* framework,
                                     u64_t slots);

}  // namespace kzp
