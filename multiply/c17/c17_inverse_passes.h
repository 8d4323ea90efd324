// The inverse passes of the 48-bit NTT over packed transform rows, the
// transpose of the forward passes (c17_forward_passes.h): the pointwise
// square or product and the row kernels, the in-table levels of the
// contiguous sub-blocks, then the column steps of at most B levels up to the
// whole block (a decimation in time, rows back in natural order). Unscaled:
// the rows hold N' = R*2^a times the cyclic convolution.
//
// A whole inverse into the output stage (the OR of its words answered): one
// task either holds all 2^a rows unpacked in the scratch (single, a <= A and
// a <= the tile depth, the cyclic transform only) or runs the split on every
// sub-block of 2^(a-t) contiguous rows, then the last t levels as tiles fused
// with the output stage over the 2^(a-t) columns (serial, through the outer
// inverse with one task).
#pragma once
#include "multiply/c17/c17_output_stage.h"
#include "multiply/c17/c17_table_kernels.h"
#include "multiply/c17/c17_twiddles.h"
#include "platform/parallel/parallel.h"
#include "platform/types.h"

namespace kzp {

// Per prime, row i unpacked into the scratch (2^a rows of all primes) and
// through the square (product with B's row, unpacked into work) row kernel,
// then the a levels; every row through the stage's store_row (work its
// buffer). Fewer than 4 levels, or more than the in-table or tile depth, is
// a broken precondition.
u64_t C17_inverse_fsqr_single(const C17_TableEntry* entry, C17_OutputStage* stage, u32_t a, u64_t* scratch,
                              u64_t* buffer, void* work);
u64_t C17_inverse_fmul_single(const C17_TableEntry* entry, C17_OutputStage* stage, u32_t a, u64_t* scratch,
                              u64_t* buffer_a, const u64_t* buffer_b, void* work);
u64_t C17_inverse_fsqr_serial(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u32_t a, u32_t t,
                              u64_t* scratch, u64_t* buffer, C17_TwiddleRecord* twiddles, void* work);
u64_t C17_inverse_fmul_serial(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u32_t a, u32_t t,
                              u64_t* scratch, u64_t* buffer_a, const u64_t* buffer_b, C17_TwiddleRecord* twiddles,
                              void* work);

// The last t levels into the stage over d columns of a transform of 2^a rows
// (column k: first row T + k rows, rows count apart, stage position b0 + k,
// twiddle index l0 + k). With u >= 2 tasks and d >= 2 columns the columns and
// tasks are halved (the first half d - d/2 columns and u/2 tasks) and the
// halves run through the framework's run_two, the second on the task shares
// after the first's (scratch, twiddles and work advance by u/2 shares of the
// entry's per-task sizes). d = 0 answers 0.
u64_t C17_inverse_outer(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t b0, u32_t t, u64_t d,
                        u64_t* scratch, u64_t* T, u64_t count, u32_t a, u64_t l0, C17_TwiddleRecord* twiddles,
                        void* work, BasicParallelizer* framework, u64_t u);

// One half of an outer inverse, its answer kept.
class C17_InverseOuterTask : public BasicAction {
 public:
  C17_InverseOuterTask(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t b0, u32_t t, u64_t d,
                       u64_t* scratch, u64_t* T, u64_t count, u32_t a, u64_t l0, C17_TwiddleRecord* twiddles,
                       void* work, BasicParallelizer* framework, u64_t u)
      : entry(entry),
        cyclic(cyclic),
        stage(stage),
        b0(b0),
        t(t),
        d(d),
        scratch(scratch),
        T(T),
        count(count),
        a(a),
        l0(l0),
        twiddles(twiddles),
        work(work),
        framework(framework),
        u(u) {}
  void run() override {
    result = C17_inverse_outer(entry, cyclic, stage, b0, t, d, scratch, T, count, a, l0, twiddles, work, framework, u);
  }
  u64_t result = 0;

 private:
  const C17_TableEntry* entry;
  u8_t cyclic;
  C17_OutputStage* stage;
  u64_t b0;
  u32_t t;
  u64_t d;
  u64_t* scratch;
  u64_t* T;
  u64_t count;
  u32_t a;
  u64_t l0;
  C17_TwiddleRecord* twiddles;
  void* work;
  BasicParallelizer* framework;
  u64_t u;
};

// The square of the forward-transformed 2^a rows from block, inverted in
// place; work memory as for C17_forward_split. Above the in-table depth,
// fewer than 4 levels is a broken precondition.
void C17_inverse_fsqr_split(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                            C17_TwiddleRecord* twiddles);
// The product with the same rows of block_b (only read); the scratch takes
// one unpacked row more.
void C17_inverse_fmul_split(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block, const u64_t* block_b,
                            C17_TwiddleRecord* twiddles);
// The same through the given kernels; block_b null for the square.
void C17_inverse_split(const C17_TableKernels& kernels, const C17_TableEntry* entry, u32_t a, u64_t* scratch,
                       u64_t* block, const u64_t* block_b, C17_TwiddleRecord* twiddles);

}  // namespace kzp
