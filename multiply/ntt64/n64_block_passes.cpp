#include "multiply/ntt64/n64_block_passes.h"
#include "multiply/ntt64/n64_block_kernels.h"
#include "multiply/ntt64/n64_levels.h"
#include "multiply/ntt64/n64_tasks.h"
#include "multiply/ntt64/n64_twiddles.h"
#include "platform/console.h"

namespace kzp {

void N64_BlockKernelAction::run(u64_t lo, u64_t hi, u64_t slot, bool single) {
  const N64_TableEntry* e = entry;
  u64_t* scratch = (u64_t*)block_scratch + slot * e->block_span * 4;
  void* work = (char*)twiddle_work + slot * e->all_primes_rows * 320;
  const u64_t group = e->all_primes_vectors * 4;
  auto column = [&](u64_t i) { return data + i * column_step * group; };
  // with W < 0 every column comes back to the first one's twiddles
  auto twiddle_column = [&](u64_t i) {
    return first_column + (cross_level > 0 ? i << cross_level : cross_level == 0 ? i : 0);
  };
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
    if (st.advance) n64_twiddles_advance(&st, e);
  }
}

namespace {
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
  N64_ForwardSplitAction().run(e, L, scratch, T, context.twiddle_work, &framework, n, slots);
  // every block is forward before any square starts
  N64_InverseSqrSplitAction().run(e, L, scratch, T, context.twiddle_work, &framework, n, slots);
}

void n64_multiply_block(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* A, u64_t* B, BasicParallelizer& framework,
                        u64_t slots, const N64_PassContext& context) {
  u64_t* scratch = (u64_t*)context.block_scratch;
  N64_ForwardSplitAction fwd;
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
  r.input_row = (u64_t*)context.row_buffer;
  run_in_parallel_2d(framework, r, 0, C, 0, slots);
}

#if defined(TARNEX_X64)
void NTT64_print_kernel_label() { Console::println_labelled("NTT64\t", "i64v2: x64 AVX2 ~ Vesk", 'P'); }
#endif

}  // namespace kzp
