// The block passes of the out-of-core 48-bit NTT over packed transform rows.
#include "multiply/c17/c17_block_passes.h"
#include <emmintrin.h>
#include "platform/errors.h"

namespace kzp {

namespace {

// The cast has no check, so every operation needs context to point at a C17_PassScratch that
// outlives it.
const C17_PassScratch& scratch_of(void* context) { return *(const C17_PassScratch*)context; }

// Streaming stores are not ordered by the join that hands the batch back.
inline void fence() { _mm_sfence(); }

}  // namespace

C17_BlockPasses::C17_BlockPasses(const C17_TableEntry* e) : entry(e) {
  // A null entry, or one without prime blocks, is rejected at construction, so the passes never
  // test for it again.
  if (e == nullptr || e->prime_blocks == nullptr) assertion_failure("Invalid Function Parameters:   ", "", "");
}

void C17_BlockPasses::forward_blocks(u32_t b, u64_t count, void* buffer, BasicParallelizer& framework, u64_t tasks,
                                        const C17_PassScratch& s) {
  C17_fwd_block_task forward(entry, b, s.rows, (u64_t*)buffer, s.twiddles, &framework);
  // The forward task runs over blocks [0, count) and thread slots [0, tasks).
  run_in_parallel_2d(framework, forward, 0, count, 0, tasks);
}

void C17_BlockPasses::square_block(u32_t b, u64_t count, void* buffer, void*, BasicParallelizer& framework,
                                      u64_t tasks, void* context) {
  const C17_PassScratch& s = scratch_of(context);
  forward_blocks(b, count, buffer, framework, tasks, s);
  // This task is built only after the forward run returns, since it squares the forward image
  // pointwise and runs the inverse levels over it. The end pointer is unused here.
  C17_sqr_block_task inverse(entry, b, s.rows, (u64_t*)buffer, s.twiddles, &framework);
  run_in_parallel_2d(framework, inverse, 0, count, 0, tasks);
  fence();
}

void C17_BlockPasses::multiply_block(u32_t b, u64_t count, void* a, void* bb, void*, BasicParallelizer& framework,
                                        u64_t tasks, void* context) {
  const C17_PassScratch& s = scratch_of(context);
  // B's blocks are transformed first, then A's. The product task then reads bb as const and writes
  // the product and its inverse levels into a.
  forward_blocks(b, count, bb, framework, tasks, s);
  forward_blocks(b, count, a, framework, tasks, s);
  C17_mul_block_task inverse(entry, b, s.rows, (u64_t*)a, (const u64_t*)bb, s.twiddles, &framework);
  run_in_parallel_2d(framework, inverse, 0, count, 0, tasks);
  fence();
}

void C17_BlockPasses::forward_pass(u32_t b, u64_t count, void* buffer, u32_t e, u64_t c0, void*,
                                      BasicParallelizer& framework, u64_t tasks, void* context) {
  const C17_PassScratch& s = scratch_of(context);
  // e and c0 pick the twiddles of global column c0 + i within a region of 2^e rows.
  C17_fwd_level_task levels(entry, b, s.rows, (u64_t*)buffer, count, 1, e, c0, 0, s.twiddles);
  run_in_parallel_2d(framework, levels, 0, count, 0, tasks);
  fence();
}

void C17_BlockPasses::inverse_pass(u32_t b, u64_t count, void* buffer, u32_t e, u64_t c0, void*,
                                      BasicParallelizer& framework, u64_t tasks, void* context) {
  const C17_PassScratch& s = scratch_of(context);
  C17_inv_level_task levels(entry, b, s.rows, (u64_t*)buffer, count, 1, e, c0, 0, s.twiddles);
  run_in_parallel_2d(framework, levels, 0, count, 0, tasks);
  fence();
}

void C17_BlockPasses::forward_input(u32_t b, u64_t count, const void* input, void* buffer, u32_t e, u64_t c0, void*,
                                       BasicParallelizer& framework, u64_t tasks, void* context) {
  const C17_PassScratch& s = scratch_of(context);
  // The batch's input rows lie as its transform rows do: column i's row t at
  // batch row i + t*count.
  const C17_InputStage* stage = s.input->bind_rows((const u32_t*)input, count << b);
  C17_fwd_column_task columns(entry, s.cyclic, stage, 0, b, s.rows, (u64_t*)buffer, count, 1, e, c0, 0, s.twiddles,
                              s.stage);
  run_in_parallel_2d(framework, columns, 0, count, 0, tasks);
  fence();
}

u64_t C17_BlockPasses::inverse_output(u32_t b, u64_t count, void* output, void* buffer, u32_t e, u64_t c0, void*,
                                         BasicParallelizer& framework, u64_t tasks, void* context) {
  const C17_PassScratch& s = scratch_of(context);
  C17_OutputStage* stage = s.output->bind_rows((u32_t*)output, count << b, c0);
  // This runs the last b inverse levels and the output stage over the bound rows. Its answer is
  // the OR of the stage's redundancy words, which is zero when every top digit is 0 or -1.
  const u64_t word = C17_inverse_outer(entry, s.cyclic, stage, 0, b, count, s.rows, (u64_t*)buffer, count, e, c0,
                                       s.twiddles, s.stage, &framework, tasks);
  // The batch is closed only after the inverse has finished writing it, and before the fence.
  s.output->close_batch();
  fence();
  return word;
}

}  // namespace kzp
