/*
 * Runs the in-memory passes on one batch: block-kernel passes over columns, the block square and
 * product, the forward input and the inverse output, each spread over the framework's slots by
 * run_in_parallel_2d. N64_BlockKernelAction::run takes a range of columns on one slot and uses
 * only that slot's part of the block scratch and twiddle work areas. It either calls the level
 * drivers column by column, or sets up one twiddle state and runs the block kernel on each column,
 * stepping the twiddles between columns. The single entry-block-passes object forwards each
 * interface call to these functions and then fences, so the streaming stores are ordered before
 * the batch goes back to the pipeline.
 */
#include "multiply/ntt64/n64_block_passes.h"
#if defined(TARNEX_X64)
#include <immintrin.h>
#endif
#include "multiply/ntt64/n64_block_kernels.h"
#include "multiply/ntt64/n64_inverse.h"
#include "multiply/ntt64/n64_levels.h"
#include "multiply/ntt64/n64_swap_stages.h"
#include "multiply/ntt64/n64_tasks.h"
#include "multiply/ntt64/n64_twiddles.h"
#include "platform/console/console.h"

namespace kzp {

void N64_BlockKernelAction::run(u64_t lo, u64_t hi, u64_t slot, bool single) {
  const N64_TableEntry* e = entry;
  // Slot q owns a disjoint part of each area: block_span vectors of four words of scratch, and
  // all_primes_rows * 320 bytes of twiddle work. This lets slots run concurrently without sharing
  // state.
  u64_t* scratch = (u64_t*)block_scratch + slot * e->block_span * 4;
  void* work = (char*)twiddle_work + slot * e->all_primes_rows * 320;
  // A row group holds one row of all primes, in words. Column i starts i * column_step groups into
  // the data; with column_step 1, column i begins at row i, which fits the interleaved batch
  // layout.
  const u64_t group = e->all_primes_vectors * 4;
  auto column = [&](u64_t i) { return data + i * column_step * group; };
  // with W < 0 every column comes back to the first one's twiddles
  auto twiddle_column = [&](u64_t i) {
    // Worked example, with first_column 5 and i = 3: W = 2 gives 5 + 12 = 17, W = 0 gives 8, and
    // any negative W gives 5.
    return first_column + (cross_level > 0 ? i << cross_level : cross_level == 0 ? i : 0);
  };
  // This path is taken when one column was given several slots, or when L exceeds the block depth
  // dmax. Each column then goes to the level drivers with its own twiddle column and this slot's
  // areas, and no twiddle state is kept between columns.
  if (single || levels > (u32_t)e->dmax) {
    for (u64_t i = lo; i < hi; i++) {
      u64_t B = twiddle_column(i);
      if (inverse_)
        NTT64_inv_levels(e, levels, scratch, column(i), columns, row_levels, B, work);
      else
        NTT64_fwd_levels(e, levels, scratch, column(i), columns, row_levels, B, work);
    }
    return;
  }
  N64_TwiddleState st;
  // One twiddle state is built for the first column of the range. Every later column in the range
  // reuses it, advanced in place.
  u64_t B = twiddle_column(lo);
  if (inverse_)
    NTT64_twiddles_inv_w(&st, work, e, row_levels, levels, B, cross_level);
  else
    NTT64_twiddles_fwd_w(&st, work, e, row_levels, levels, B, cross_level);
  for (u64_t i = lo; i < hi; i++) {
    if (inverse_)
      NTT64_inv_block(e, levels, scratch, column(i), columns, &st);
    else
      NTT64_fwd_block(e, levels, scratch, column(i), columns, &st);
    // The state is stepped only while its advance flag is set; when the flag is clear, the next
    // column runs with the same twiddles.
    if (st.advance) n64_twiddles_advance(&st, e);
  }
}

namespace {
// Both directions share this setup. The inverse record differs only in inverse_, which its
// constructor sets. column_step 1 and cross_level 0 give column i row offset i and the twiddles of
// column c0 + i.
void block_kernel_pass(N64_BlockKernelAction& r, const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, u32_t a, u64_t c0,
                       BasicParallelizer& framework, u64_t slots, const N64_PassContext& context) {
  r.entry = e;
  r.levels = L;
  r.block_scratch = context.block_scratch;
  r.data = T;
  r.columns = n;
  r.column_step = 1;
  r.row_levels = a;
  r.first_column = c0;
  r.cross_level = 0;
  r.twiddle_work = context.twiddle_work;
  r.framework = &framework;
  // Columns 0 .. n - 1 are split over slots 0 .. slots - 1. A column given several slots reaches
  // run_slots, and any other range reaches run_indices.
  run_in_parallel_2d(framework, r, 0, n, 0, slots);
}
}  // namespace

void n64_forward_pass(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, u32_t a, u64_t c0,
                      BasicParallelizer& framework, u64_t slots, const N64_PassContext& context) {
  N64_BlockKernelAction r;
  block_kernel_pass(r, e, L, n, T, a, c0, framework, slots, context);
}

void n64_inverse_pass(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, u32_t a, u64_t c0,
                      BasicParallelizer& framework, u64_t slots, const N64_PassContext& context) {
  N64_InverseBlockKernelAction r;
  block_kernel_pass(r, e, L, n, T, a, c0, framework, slots, context);
}

void n64_square_block(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, BasicParallelizer& framework, u64_t slots,
                      const N64_PassContext& context) {
  u64_t* scratch = (u64_t*)context.block_scratch;
  // Both splits reuse the same scratch and twiddle work areas from the context.
  N64_ForwardSplitAction().run(e, L, scratch, T, context.twiddle_work, &framework, n, slots);
  // every block is forward before any square starts
  N64_InverseSqrSplitAction().run(e, L, scratch, T, context.twiddle_work, &framework, n, slots);
}

void n64_multiply_block(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* A, u64_t* B, BasicParallelizer& framework,
                        u64_t slots, const N64_PassContext& context) {
  u64_t* scratch = (u64_t*)context.block_scratch;
  N64_ForwardSplitAction fwd;
  // B must be fully forward before the inverse split reads it through data2. A is transformed
  // second, and the same forward action object serves both calls.
  fwd.run(e, L, scratch, B, context.twiddle_work, &framework, n, slots);
  fwd.run(e, L, scratch, A, context.twiddle_work, &framework, n, slots);
  N64_InverseMulSplitAction inv;
  inv.data2 = B;
  inv.run(e, L, scratch, A, context.twiddle_work, &framework, n, slots);
}

void n64_forward_input(const N64_TableEntry* e, u32_t g, u64_t C, const N64_RowLoader& stage, u64_t* T, u32_t a,
                       u64_t c0, BasicParallelizer& framework, u64_t slots, const N64_PassContext& context) {
  N64_ForwardTileAction r;
  r.entry = e;
  r.cyclic = context.cyclic;
  r.stage = stage;
  // Data columns are counted from 0 here, while the twiddles follow global column c0 + i through
  // first_twiddle.
  r.first_column = 0;
  r.levels = g;
  r.block_scratch = (u64_t*)context.block_scratch;
  r.data = T;
  r.columns = C;
  r.column_step = 1;
  r.row_levels = a;
  r.first_twiddle = c0;
  r.cross_level = 0;
  r.twiddle_work = context.twiddle_work;
  // The per-slot row buffer receives each input row loaded through the stage.
  r.input_row = (u64_t*)context.row_buffer;
  run_in_parallel_2d(framework, r, 0, C, 0, slots);
}

namespace {

// The pipeline hands a batch's buffers to the calling thread after the compute
// thread that ran an operation is joined; the kernels' streaming stores are
// not ordered by that.
inline void fence() {
#if defined(TARNEX_X64)
  // On builds other than x64 the fence is a no-op.
  _mm_sfence();
#endif
}

// The one block-pass object, at the head of every table entry.
class N64_EntryBlockPasses final : public N64_BlockPasses {
 public:
  // The constexpr constructor lets entry_block_passes be constant-initialised, so n64_block_passes
  // holds a valid address before any code runs.
  constexpr N64_EntryBlockPasses() = default;

  void square_block(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, const void*, BasicParallelizer& framework,
                    u64_t slots, const N64_PassContext& context) const override {
    n64_square_block(e, L, n, T, framework, slots, context);
    fence();
  }
  void multiply_block(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* A, u64_t* B, const void*,
                      BasicParallelizer& framework, u64_t slots, const N64_PassContext& context) const override {
    n64_multiply_block(e, L, n, A, B, framework, slots, context);
    fence();
  }
  void forward_pass(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, u32_t a, u64_t c0, const void*,
                    BasicParallelizer& framework, u64_t slots, const N64_PassContext& context) const override {
    n64_forward_pass(e, L, n, T, a, c0, framework, slots, context);
    fence();
  }
  void inverse_pass(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, u32_t a, u64_t c0, const void*,
                    BasicParallelizer& framework, u64_t slots, const N64_PassContext& context) const override {
    n64_inverse_pass(e, L, n, T, a, c0, framework, slots, context);
    fence();
  }
  void forward_input(const N64_TableEntry* e, u32_t g, u64_t C, const u32_t* source, u64_t* T, u32_t a, u64_t c0,
                     const void*, BasicParallelizer& framework, u64_t slots,
                     const N64_PassContext& context) const override {
    // The stage points at the batch before any task runs.
    const N64_RowLoader stage = context.source->set_source(source, C << g);
    n64_forward_input(e, g, C, stage, T, a, c0, framework, slots, context);
    fence();
  }
  u64_t inverse_output(const N64_TableEntry* e, u32_t g, u64_t C, void* target, u64_t* T, u32_t a, u64_t c0,
                       const void*, BasicParallelizer& framework, u64_t slots,
                       const N64_PassContext& context) const override {
    N64_OutputStage* stage = context.target->set_target((u32_t*)target, C << g, c0);
    // Runs the last g inverse levels and stores each row through the output stage. It returns once
    // all slots are done, yielding the OR of the row tops.
    const u64_t top =
        N64_inverse_outer(e, context.cyclic, n64_row_storer(stage), 0, g, C, (u64_t*)context.block_scratch, T, C, a, c0,
                          context.twiddle_work, (u64_t*)context.row_buffer, &framework, slots);
    // Seams are merged only after every row has been stored, with the finish value from the
    // context.
    context.target->merge_seams(context.finish);
    fence();
    return top;
  }
};

constexpr N64_EntryBlockPasses entry_block_passes;

}  // namespace

// Every caller reaches the passes through this pointer to the one constant object.
const N64_BlockPasses* n64_block_passes = &entry_block_passes;

void NTT64_print_kernel_label() {
#if defined(TARNEX_X64)
  // The label is chosen at compile time by TARNEX_X64, not by a run-time CPU check.
  Console::println_labelled("NTT64\t", "i64v2: x64 AVX2 ~ Vesk", 'P');
#else
  Console::println_labelled("NTT64\t", "i64v0: Default ~ Corvo", 'w');
#endif
}

}  // namespace kzp
