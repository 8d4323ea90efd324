// The block passes of the out-of-core 48-bit NTT: the arithmetic the block
// pipeline (swap_pipeline.h) runs on the parts of a transform it holds in
// memory. A unit of the pipeline is one row (c17_swap_stages.h); every pass
// leaves its sub-regions twisted into cyclic transforms of their own
// (c17_block_kernels.h), so the operations need only what the pipeline hands
// them: the region's levels and the first column of the batch.
//
// In-memory blocks of 2^a rows: the a - 8 levels above the cache blocks of
// 2^8 rows (m*2^12 points) run as a column pass over the block, then every
// cache block is gathered group by group, transformed by the in-memory
// kernels (forward, pointwise, inverse) and put back.
#pragma once
#include "multiply/c17/c17_block_kernels.h"
#include "multiply/c17/c17_kernels.h"
#include "multiply/c17/c17_swap_plan.h"
#include "multiply/c17/c17_swap_stages.h"
#include "multiply/swap_pipeline.h"

namespace kzp {

// The per-operation scratch the out-of-core transform builds; slot s of the
// framework uses the part s of each area.
struct C17_PassScratch {
  char* rows = nullptr;   // per slot: two cache blocks of one group, column work
  char* twist = nullptr;  // per slot: a C17_TwistRow for every row of a column
  char* stage = nullptr;  // per slot: a row's conversion
  u64_t rows_slot = 0, twist_slot = 0, stage_slot = 0;
  u8_t cyclic = 1;  // 0: the top levels are those of the negacyclic transform
  C17_SwapInputStage* input = nullptr;
  C17_SwapOutputStage* output = nullptr;
};

class C17_BlockPasses final : public fpb_t {
 public:
  // The passes of a transform of m*2^k points over the entry's built tables.
  C17_BlockPasses(const C17_Entry* e, u32_t k);

  void square_block(u32_t shift, u64_t count, void* buffer, void* end, BasicParallelizer& framework, u64_t tasks,
                    void* context) override;
  void multiply_block(u32_t shift, u64_t count, void* a, void* b, void* end, BasicParallelizer& framework, u64_t tasks,
                      void* context) override;
  void forward_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void* end, BasicParallelizer& framework,
                    u64_t tasks, void* context) override;
  void inverse_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void* end, BasicParallelizer& framework,
                    u64_t tasks, void* context) override;
  void forward_input(u32_t d, u64_t L, const void* input, void* units, u32_t k, u64_t c0, void* end,
                     BasicParallelizer& framework, u64_t tasks, void* context) override;
  u64_t inverse_output(u32_t d, u64_t L, void* output, void* units, u32_t k, u64_t c0, void* end,
                       BasicParallelizer& framework, u64_t tasks, void* context) override;

  // The forward half of square_block alone: the levels of count blocks of
  // 2^shift rows that the pointwise step would run (for the tests, which
  // hold the image against the in-memory transform).
  void forward_blocks(u32_t shift, u64_t count, void* buffer, BasicParallelizer& framework, u64_t tasks,
                      const C17_PassScratch& s);

  // The scratch a slot needs for blocks of 2^a rows and passes of at most g
  // levels.
  static u64_t rows_slot_bytes(u32_t m, u32_t a, u32_t g);
  static u64_t twist_slot_bytes(u32_t g);

 private:
  const C17_Entry* entry;
  const C17_BlockKernels* columns;
  const C17_Kernels* kernels;
  u32_t k = 0, groups = 0;
  u64_t points = 0;  // a row's points of one group: 16m

  // g levels down the L columns of a region of 2^b rows whose rows lie
  // row_step rows apart, count regions `region_step` rows apart; the batch's
  // first column is c0.
  void column_pass(bool inverse, u32_t g, u64_t L, u64_t* data, u64_t row_step, u32_t b, u64_t c0, bool nega,
                   u64_t count, u64_t region_step, BasicParallelizer& framework, u64_t tasks,
                   const C17_PassScratch& s) const;
  // The cache blocks of count blocks of 2^shift rows: forward, then unless
  // forward_only the pointwise square (b null) or product and the inverse.
  void cache_blocks(u32_t shift, u64_t count, u64_t* a, u64_t* b, bool forward_only, BasicParallelizer& framework,
                    u64_t tasks, const C17_PassScratch& s) const;
};

}  // namespace kzp
