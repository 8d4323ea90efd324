// Task records of the VST drivers: the stages of the driver loops run on several
// thread slots. A range operation runs items lo .. hi - 1 on one slot; the
// single-item operation runs one item with a range of slots. Slot s uses its own
// slices of the work, twiddle and row areas (vst_drivers.h). Every task fences
// its streaming stores before it returns, so the tasks that follow see them.
#pragma once
#include <atomic>
#include "multiply/vst/vst_drivers.h"
#include "platform/parallel/range2d.h"

namespace kzp {

// A levels stage (outer levels of a split): item i is the column whose first row
// is data + i*step rows, its rows `stride` rows apart, block index base + (i << W).
class VST_FwdLevelsTask : public RangeAction2D {
 public:
  const VST_TableEntry* entry = nullptr;
  u32_t L = 0;
  double* work = nullptr;
  u8_t* data = nullptr;
  u64_t stride = 0;
  u64_t step = 1;
  u32_t level = 0;
  u64_t index = 0;
  s32_t W = 0;
  void* area = nullptr;
  bool inverse = false;

  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;
};
class VST_InvLevelsTask : public VST_FwdLevelsTask {
 public:
  VST_InvLevelsTask() { inverse = true; }
};

// The forward stage fused with the input stage: item i is the column at stage
// position base + i*step and data + i*step rows.
class VST_FwdRecurseTask : public RangeAction2D {
 public:
  const VST_TableEntry* entry = nullptr;
  u8_t flag = 1;
  const VST_InputStage* stage = nullptr;
  u64_t position = 0;
  u32_t n = 0;
  double* work = nullptr;
  u8_t* data = nullptr;
  u64_t stride = 0;
  u64_t step = 1;
  u32_t level = 0;
  u64_t index = 0;
  s32_t W = 0;
  void* area = nullptr;
  void* rows = nullptr;

  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;
};

// The split stages: item i is the block of 2^L rows at data + i*2^L rows (and
// data2 for a product).
class VST_SplitTask : public RangeAction2D {
 public:
  const VST_TableEntry* entry = nullptr;
  u32_t L = 0;
  double* work = nullptr;
  u8_t* data = nullptr;
  const u8_t* data2 = nullptr;
  void* area = nullptr;
  BasicParallelizer* framework = nullptr;
  bool inverse = false;

  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;
};
class VST_FwdSplitTask : public VST_SplitTask {};
class VST_InvSqrSplitTask : public VST_SplitTask {
 public:
  VST_InvSqrSplitTask() { inverse = true; }
};
class VST_InvMulSplitTask : public VST_SplitTask {
 public:
  VST_InvMulSplitTask() { inverse = true; }
};

// The fused block stage of a product (data2 null: a square): item i is the block
// of 2^L rows at data + i*2^L rows. On one slot: for a product the forward split
// of data interleaved with the fused split (VST_product_pair_split), for a
// square the fused split (VST_product_split): the forward of data2 (of data for
// a square), the pointwise step and the inverse. A block alone on
// several slots takes the parallel forward splits and the parallel inverse split.
class VST_ProductSplitTask : public RangeAction2D {
 public:
  const VST_TableEntry* entry = nullptr;
  u32_t L = 0;
  double* work = nullptr;
  u8_t* data = nullptr;
  u8_t* data2 = nullptr;
  void* area = nullptr;
  BasicParallelizer* framework = nullptr;

  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;
};

// The fused block stage of a product by primes, for blocks within the table
// depth (4 <= L <= the table depth): item i is prime i mod f of the block of
// 2^L rows at data + (i / f)*2^L rows; for a product the forward of data's
// prime, then the forward of data2's (of data's for a square), the pointwise
// step and the inverse. The primes of a block share no rows' bytes, and every
// item keeps its runs in its slot's work area.
class VST_ProductPrimeTask : public RangeAction2D {
 public:
  const VST_TableEntry* entry = nullptr;
  u32_t L = 0;
  double* work = nullptr;
  u8_t* data = nullptr;
  u8_t* data2 = nullptr;

  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;
};

// One half of the outer inverse and its result.
class VST_InvOuterTask : public BasicAction {
 public:
  const VST_TableEntry* entry = nullptr;
  u8_t flag = 1;
  VST_OutputStage* stage = nullptr;
  u64_t b = 0;
  u32_t g = 0;
  u64_t d = 0;
  double* work = nullptr;
  u8_t* T = nullptr;
  u64_t stride = 0;
  u64_t step = 1;
  u32_t L = 0;
  u64_t x = 0;
  s32_t W = 0;
  void* area = nullptr;
  void* rows = nullptr;
  BasicParallelizer* framework = nullptr;
  u64_t tasks = 1;
  u64_t result = 0;

  void run() override;
};

// The last g levels and the output over column groups: item q is the `width`
// columns from column q*width (rows T + q*width, then every `stride` rows), one
// group in column order within a call, as the group's output blocks need
// (vst_stages.h). Slot s keeps its twiddle state at states + s*state_bytes;
// result collects the OR of the rows' overflow words.
class VST_InvColumnsTask : public RangeAction2D {
 public:
  const VST_TableEntry* entry = nullptr;
  u8_t flag = 1;
  VST_OutputStage* stage = nullptr;
  u32_t g = 0;
  u64_t width = 1;
  double* work = nullptr;
  u8_t* T = nullptr;
  u64_t stride = 0;
  u32_t L = 0;
  char* states = nullptr;
  u64_t state_bytes = 0;
  void* rows = nullptr;
  BasicParallelizer* framework = nullptr;
  std::atomic<u64_t> result{0};

  void run_indices(u64_t lo, u64_t hi, u64_t slot) override;
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override;
};

// The parallel forms of the splits (slots from the bases given).
void VST_forward_split_par(const VST_TableEntry* e, u32_t n, double* work, u8_t* data, void* area,
                           BasicParallelizer* framework, u64_t slots);
void VST_inverse_split_par(const VST_TableEntry* e, u32_t n, double* work, u8_t* TA, const u8_t* TB, void* area,
                           BasicParallelizer* framework, u64_t slots);
inline void VST_inverse_fsqr_split_par(const VST_TableEntry* e, u32_t n, double* work, u8_t* data, void* area,
                                       BasicParallelizer* framework, u64_t slots) {
  VST_inverse_split_par(e, n, work, data, nullptr, area, framework, slots);
}
inline void VST_inverse_fmul_split_par(const VST_TableEntry* e, u32_t n, double* work, u8_t* TA, const u8_t* TB,
                                       void* area, BasicParallelizer* framework, u64_t slots) {
  VST_inverse_split_par(e, n, work, TA, TB, area, framework, slots);
}

}  // namespace kzp
