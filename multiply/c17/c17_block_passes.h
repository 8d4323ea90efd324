// The block passes of the out-of-core 48-bit NTT over packed transform rows:
// the arithmetic the block pipeline (swap_pipeline.h) runs on the parts of a
// transform it holds in memory, a unit being one transform row of all f
// primes (f*d*32 bytes, row after row). Each operation builds the parallel
// tasks of the passes (c17_level_tasks.h) over the buffer and runs them on the
// framework's thread slots [0, tasks), or runs the outer inverse:
//
//   square_block    the split (forward, pointwise square, inverse) of each of
//                   count blocks of 2^b contiguous rows
//   multiply_block  the same for a product: the blocks of B forward, then those
//                   of A, then the product into A and its inverse levels
//   forward_pass    b forward levels on each of count columns (column i: rows
//                   i, i + count, ...), the twiddles of global column c0 + i of
//                   a region of 2^e rows
//   inverse_pass    the inverse twin
//   forward_input   the first b forward levels of count columns of the whole
//                   transform, the rows loaded through the input binder
//   inverse_output  the last b inverse levels into the output binder; returns
//                   the OR of the output stage's redundancy words
//
// The pipeline hands a batch back to the calling thread after the thread that
// ran an operation is joined; every operation fences its streaming stores
// before it returns.
#pragma once
#include "multiply/c17/c17_level_tasks.h"
#include "multiply/c17/c17_swap_stages.h"
#include "multiply/swap_pipeline.h"

namespace kzp {

// The per-operation scratch the out-of-core transform builds; slot s uses
// share s of each area (the entry's per-task sizes: rows_vectors_b vectors of
// rows, prime_rows_b twiddle records, stage_vectors vectors of stage work).
struct C17_PassScratch {
  u64_t* rows = nullptr;
  C17_TwiddleRecord* twiddles = nullptr;
  u8_t cyclic = 1;  // 0: the weighted transform of the negacyclic products
  void* stage = nullptr;
  C17_SwapInputStage* input = nullptr;    // forward only
  C17_SwapOutputStage* output = nullptr;  // inverse only
};

class C17_BlockPasses final : public fpb_t {
 public:
  // The passes over a built entry's tables.
  explicit C17_BlockPasses(const C17_TableEntry* entry);

  void square_block(u32_t b, u64_t count, void* buffer, void* end, BasicParallelizer& framework, u64_t tasks,
                    void* context) override;
  void multiply_block(u32_t b, u64_t count, void* a, void* bb, void* end, BasicParallelizer& framework, u64_t tasks,
                      void* context) override;
  void forward_pass(u32_t b, u64_t count, void* buffer, u32_t e, u64_t c0, void* end, BasicParallelizer& framework,
                    u64_t tasks, void* context) override;
  void inverse_pass(u32_t b, u64_t count, void* buffer, u32_t e, u64_t c0, void* end, BasicParallelizer& framework,
                    u64_t tasks, void* context) override;
  void forward_input(u32_t b, u64_t count, const void* input, void* buffer, u32_t e, u64_t c0, void* end,
                     BasicParallelizer& framework, u64_t tasks, void* context) override;
  u64_t inverse_output(u32_t b, u64_t count, void* output, void* buffer, u32_t e, u64_t c0, void* end,
                       BasicParallelizer& framework, u64_t tasks, void* context) override;

  // The forward half of square_block alone (for the tests, which hold the
  // image against the in-memory transform).
  void forward_blocks(u32_t b, u64_t count, void* buffer, BasicParallelizer& framework, u64_t tasks,
                      const C17_PassScratch& s);

 private:
  const C17_TableEntry* entry;
};

}  // namespace kzp
