#include "multiply/ntt64/n64_forward.h"
#include "multiply/ntt64/n64_block_finish.h"
#include "multiply/ntt64/n64_block_kernels.h"
#include "multiply/ntt64/n64_tasks.h"
#include "multiply/ntt64/n64_tiles.h"
#include "multiply/ntt64/n64_twiddles.h"
#include "platform/errors.h"

namespace kzp {

namespace {
[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }
}  // namespace

void N64_forward_parallel(const N64_TableEntry* e, u8_t cyclic, const N64_RowLoader& stage, u32_t a, u32_t g,
                          u64_t* scratch, u64_t* T, void* twiddle_work, u64_t* input_row, BasicParallelizer* framework,
                          u64_t h) {
  if (h <= 1) {
    N64_forward_serial(e, cyclic, stage, a, g, scratch, T, twiddle_work, input_row);
    return;
  }
  // Tile pass: the input and the first g levels, column by column. There are
  // at least h columns, so every slot gets a run of them.
  N64_ForwardTileAction tiles;
  tiles.entry = e;
  tiles.cyclic = cyclic;
  tiles.stage = stage;
  tiles.first_column = 0;
  tiles.levels = g;
  tiles.block_scratch = scratch;
  tiles.data = T;
  tiles.columns = (u64_t)1 << (a - g);
  tiles.column_step = 1;
  tiles.row_levels = a;
  tiles.first_twiddle = 0;
  tiles.cross_level = 0;
  tiles.twiddle_work = twiddle_work;
  tiles.input_row = input_row;
  run_in_parallel_2d(*framework, tiles, 0, tiles.columns, 0, h);

  // Split pass: the other a - g levels, block by block, once every column is in.
  N64_ForwardSplitAction().run(e, a - g, scratch, T, twiddle_work, framework, (u64_t)1 << g, h);
}

void N64_forward_serial(const N64_TableEntry* e, u8_t cyclic, const N64_RowLoader& stage, u32_t a, u32_t g,
                        u64_t* scratch, u64_t* T, void* twiddle_work, u64_t* input_row) {
  N64_TwiddleState st;
  if (cyclic)
    NTT64_twiddles_fwd(&st, twiddle_work, e, a, g, 0);
  else
    NTT64_twiddles_fwd_n(&st, twiddle_work, e, a, g, 0);
  const u64_t n = (u64_t)1 << (a - g);
  // one state for all columns: each tile moves it on to the next column
  for (u64_t i = 0; i < n; i++) {
    NTT64_fwd_tile(e, cyclic != 0, stage, i, g, scratch, n64_row(e, T, i), n, &st, input_row);
    if (st.advance) n64_twiddles_advance(&st, e);
  }
  for (u64_t c = 0; c < ((u64_t)1 << g); c++) N64_forward_split(e, a - g, scratch, n64_row(e, T, c * n), twiddle_work);
}

void N64_forward_split(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block, void* twiddle_work) {
  if (a <= e->dmin) {
    N64_forward_finish(e, a, scratch, block);
    return;
  }
  if (a < 4) invalid_parameters();
  const u32_t D = (u32_t)e->dmax;
  const u32_t g = a - 2 < D ? a - 2 : D;
  const u64_t n = (u64_t)1 << (a - g);
  N64_TwiddleState st;
  NTT64_twiddles_fwd(&st, twiddle_work, e, a, g, 0);
  for (u64_t i = 0; i < n; i++) {
    NTT64_fwd_block(e, g, scratch, n64_row(e, block, i), n, &st);
    if (st.advance) n64_twiddles_advance(&st, e);
  }
  for (u64_t c = 0; c < ((u64_t)1 << g); c++)
    N64_forward_split(e, a - g, scratch, n64_row(e, block, c * n), twiddle_work);
}

void N64_forward_split_parallel(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block, void* twiddle_work,
                                BasicParallelizer* framework, u64_t n) {
  const u32_t D = (u32_t)e->dmax;
  if (n <= 1 || a <= D) {
    N64_forward_split(e, a, scratch, block, twiddle_work);
    return;
  }
  if (a < 4) invalid_parameters();
  const u32_t g = a - 2 < D ? a - 2 : D;
  // the top g levels over the block's columns, then the sub-blocks, both over
  // the n slots
  N64_BlockKernelAction top;
  n64_run_block_top(top, e, g, a, scratch, block, twiddle_work, framework, n);

  N64_ForwardSplitAction().run(e, a - g, scratch, block, twiddle_work, framework, (u64_t)1 << g, n);
}

void N64_forward_single(const N64_TableEntry* e, const N64_RowLoader& stage, u32_t a, u64_t* scratch, u64_t* T,
                        u64_t* input_row) {
  if (a < 4) invalid_parameters();
  const u64_t rows = (u64_t)1 << a;
  const u64_t full = e->all_primes_stride * 4;  // words of a padded full row
  const u64_t pw = e->row_stride * 4;           // words of a padded prime row
  for (u64_t i = 0; i < rows; i++) stage.load(scratch + i * full, i, input_row);
  for (u32_t j = 0; j < e->f; j++) {
    const N64_PrimeBlock* pb = e->prime_block(j);
    N64_fwd_scratch_split(pb, a, e->f, scratch + j * pw, a, 0);
    N64_RowForward k = pb->forward_kernel();
    for (u64_t i = 0; i < rows; i++) k(pb, scratch + i * full + j * pw, n64_row(e, T, i) + j * e->row_vectors * 4);
  }
}

}  // namespace kzp
