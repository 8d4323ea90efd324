// The block passes of a VST table entry: what the out-of-core pipeline calls
// whenever it has a batch of rows in memory. Each operation turns the batch
// into parallel runs of the VST tasks over the framework, on thread slots
// [0, tasks), and returns when they are all done:
//
//   square_block    forward then pointwise square and inverse levels of each
//                   block of 2^L consecutive packed rows (count blocks)
//   multiply_block  the same for a product (second buffer's blocks transformed
//                   first, the result in the first buffer)
//   forward_pass    a forward levels of count strided columns (item i at row i,
//                   rows count apart) at block level / block index base
//   inverse_pass    the inverse twin
//   forward_input   the first a forward levels of count columns, reading the
//                   input words through the record's input binder
//   inverse_output  the last a inverse levels of count columns into the record's
//                   output binder; returns the OR of the output stage's words
//
// Scratch pair: the per-slot areas A (work) and B (twiddle states); the records
// add C (row buffers) for the stages.
#pragma once
#include "multiply/vst/vst_stages.h"
#include "multiply/vst/vst_table.h"
#include "platform/parallel/parallel.h"

namespace kzp {

// The stage of a batch: an input stage over the batch's rows, positioned.
class VST_InputBinder {
 public:
  virtual ~VST_InputBinder() = default;
  // The stage for `rows` rows from input position `position` (in rows).
  virtual const VST_InputStage* bind(u64_t position, u64_t rows) = 0;
};
class VST_OutputBinder {
 public:
  virtual ~VST_OutputBinder() = default;
  virtual VST_OutputStage* bind(u64_t position, u64_t rows) = 0;
  // Completes a batch: the seams between its blocks of 2^split rows.
  virtual void close(u32_t split_levels) = 0;
};

struct VST_ForwardRecord {
  void* A;
  void* B;
  u8_t flag;  // 1 plain, 0 weighted
  void* C;
  VST_InputBinder* stage;
};
struct VST_InverseRecord {
  void* A;
  void* B;
  u8_t flag;
  void* C;
  void* D;
  VST_OutputBinder* stage;
  u32_t split_levels;
};

struct VST_BlockPasses {
  void (*square_block)(const VST_TableEntry* e, u32_t L, u64_t count, u8_t* data, u8_t* unused,
                       BasicParallelizer* framework, u64_t tasks, void* const scratch[2]);
  void (*multiply_block)(const VST_TableEntry* e, u32_t L, u64_t count, u8_t* first, const u8_t* second, u64_t unused,
                         BasicParallelizer* framework, u64_t tasks, void* const scratch[2]);
  void (*forward_pass)(const VST_TableEntry* e, u32_t a, u64_t count, u8_t* data, u32_t level, u64_t index,
                       u64_t unused, BasicParallelizer* framework, u64_t tasks, void* const scratch[2]);
  void (*inverse_pass)(const VST_TableEntry* e, u32_t a, u64_t count, u8_t* data, u32_t level, u64_t index,
                       u64_t unused, BasicParallelizer* framework, u64_t tasks, void* const scratch[2]);
  void (*forward_input)(const VST_TableEntry* e, u32_t a, u64_t count, u64_t position, u8_t* data, u32_t level,
                        u64_t index, u64_t unused, BasicParallelizer* framework, u64_t tasks,
                        const VST_ForwardRecord* record);
  u64_t (*inverse_output)(const VST_TableEntry* e, u32_t a, u64_t count, u64_t position, u8_t* data, u32_t level,
                          u64_t index, u64_t unused, BasicParallelizer* framework, u64_t tasks,
                          const VST_InverseRecord* record);
};

// The one object every VST table entry points to.
const VST_BlockPasses& vst_block_passes();

}  // namespace kzp
