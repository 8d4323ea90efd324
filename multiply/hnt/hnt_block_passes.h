// The hybrid NTT's side of the out-of-core block pipeline (fpb_t): the six
// operations a pass runs on the points it holds in memory, and the sizing plan
// of an out-of-core transform. A unit of the pipeline is one point (n + 1
// words).
//
// The final pass writes each coefficient's slot into the output staging (v
// words a coefficient) and keeps its leftover in the leftover slot of its row:
// the pass walks a row's columns in increasing order, so the slot always holds
// the leftover of the coefficient before. The leftovers across rows (those of
// the last column of each row) are added into the output afterwards.
#pragma once
#include "multiply/hnt/hnt_records.h"
#include "multiply/swap_pipeline.h"

namespace kzp {

// What the operations need besides the points: the per-task scratch (the
// scratch of 2^T tasks) and, for the final pass, the output window and one
// leftover slot of n + 1 words per row of the pass (zeroed before the pass).
//
// Words below start are not written, but their carries reach the window: for
// every row of the final pass that starts below start, the pass keeps a summary
// of its words below start (summary_stride = n - v + 1 words a row):
//
//   | the row's first n - v words | 1 when a later word below start is not all ones |
//
// from which the row boundaries find the carry that runs into the window.
struct HNT_PassContext {
  u32_t* scratch = nullptr;
  u32_t* leftover = nullptr;
  u64_t start = 0;  // product words [start, end) are wanted
  u64_t end = 0;
  u32_t* summaries = nullptr;  // none: nothing is kept
};

class HNT_BlockPasses final : public fpb_t {
 public:
  HNT_Context ctx;
  u64_t v = 0;
  u32_t T = 0;  // thread levels

  void square_block(u32_t shift, u64_t count, void* buffer, void* end, BasicParallelizer& framework, u64_t tasks,
                    void* context) override;
  void multiply_block(u32_t shift, u64_t count, void* a, void* b, void* end, BasicParallelizer& framework, u64_t tasks,
                      void* context) override;
  void forward_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void* end, BasicParallelizer& framework,
                    u64_t tasks, void* context) override;
  void inverse_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void* end, BasicParallelizer& framework,
                    u64_t tasks, void* context) override;
  // Point t of the step (row-major, L columns) receives the next v input words,
  // zero-extended.
  void forward_input(u32_t d, u64_t L, const void* input, void* units, u32_t k, u64_t c0, void* end,
                     BasicParallelizer& framework, u64_t tasks, void* context) override;
  // Answers 1 when a coefficient failed its check.
  u64_t inverse_output(u32_t d, u64_t L, void* output, void* units, u32_t k, u64_t c0, void* end,
                       BasicParallelizer& framework, u64_t tasks, void* context) override;

  // Coefficient t from point into its v staging words, through the leftover
  // slot of its row; 1 when it fails its check. Coefficients below start are
  // formed too: their carries run into the window.
  u32_t output_coefficient(u32_t* point, u64_t t, u32_t* staging, u32_t* slot, u32_t* scratch, u32_t k,
                           const HNT_PassContext& pc) const;

 private:
  HNT_Context context_for(BasicParallelizer& framework) const;
  // Keeps the staging words below start of coefficient t (row i of the pass,
  // which starts at product word row_start) in the row's summary.
  void summarize(const u32_t* staging, u64_t t, u64_t i, u64_t row_start, const HNT_PassContext& pc) const;
};

// The sizing of an out-of-core transform of a product of bits bits: the levels
// of its passes and the memory and disk it needs.
struct HNT_SwapPlan {
  HNT_Length length;
  u64_t task_scratch = 0;
  u64_t io_size = 0;
  u64_t pb = 0;  // point bytes
  u32_t P = 0;   // levels of the first (and final) pass
  u32_t Q = 0;   // most levels of a strided pass
  u32_t L = 0;   // levels of the in-memory blocks
  u32_t T = 0;   // thread levels
  u32_t H = 0;   // strided passes below the first
  u64_t scratch_bytes = 0, leftover_bytes = 0, block_bytes = 0;
  u64_t memory_bytes = 0, disk_bytes = 0;

  // Code -4 when no row holds bits.
  HNT_SwapPlan(u64_t bits, u64_t io_size, u64_t tasks);
  // The plan of a given row.
  HNT_SwapPlan(const HNT_Length& row, u64_t io_size, u64_t tasks);
  // The sizes for L in-memory block levels.
  void size_for(u32_t L, u64_t tasks);
  // Raises L as far as the budget allows (from 5, up to k - 2).
  void plan(u64_t budget, u64_t tasks);
};

// The largest memory bytes and twice the largest disk bytes over the rows a
// product of up to bits bits may use, each sized for min(k - 2, 4) block levels;
// code -4 when no row holds bits.
void HNT_get_memory_S(u64_t& memory_bytes, u64_t& disk_bytes, u64_t bits, u64_t io_size, u64_t tasks);

}  // namespace kzp
