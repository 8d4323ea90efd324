/*
 * Runs the inverse half of a pointwise square or product. Each public entry forwards to one helper
 * in the anonymous namespace, with U set to null for a square. The serial and parallel drivers run
 * a block pass, which does the pointwise step and the lower a - g row levels inside each block,
 * and then a column pass over the B columns into the output stage. The split drivers recurse on
 * sub-blocks and finish with the top levels over the columns. The single driver keeps every
 * prime's rows in scratch, and each driver that feeds the output stage ORs together what the stage
 * returned for each row.
 */
#include "multiply/ntt64/n64_inverse.h"
#include "multiply/ntt64/n64_block_finish.h"
#include "multiply/ntt64/n64_block_kernels.h"
#include "multiply/ntt64/n64_forward.h"
#include "multiply/ntt64/n64_recurse.h"
#include "multiply/ntt64/n64_tasks.h"
#include "multiply/ntt64/n64_tiles.h"
#include "multiply/ntt64/n64_twiddles.h"
#include "platform/errors.h"

namespace kzp {

namespace {
// Reached when a is below 4, which the split drivers need so that each sub-block keeps at least
// two levels; it does not return.
[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// The block pass of a square (U null) or a product.
void block_pass(const N64_TableEntry* e, u32_t levels, u64_t blocks, u64_t* scratch, u64_t* T, const u64_t* U,
                void* twiddle_work, BasicParallelizer* framework, u64_t slots) {
  // A non-null U selects the product action, which reads U alongside T; a null U selects the
  // square action.
  if (U) {
    N64_InverseMulSplitAction r;
    r.data2 = U;
    r.run(e, levels, scratch, T, twiddle_work, framework, blocks, slots);
  } else {
    N64_InverseSqrSplitAction().run(e, levels, scratch, T, twiddle_work, framework, blocks, slots);
  }
}

u64_t inverse_parallel(const N64_TableEntry* e, u8_t cyclic, const N64_RowStorer& stage, u32_t a, u32_t g,
                       u64_t* scratch, u64_t* T, const u64_t* U, void* twiddle_work, u64_t* output_row,
                       BasicParallelizer* framework, u64_t h) {
  // B is both the row count of each block and the column count of the column pass; for example, a
  // = 10 and g = 3 give 8 blocks of B = 128 rows.
  const u64_t B = (u64_t)1 << (a - g);
  // h is passed as the slot count, so the block pass and the column pass below share the same set
  // of slots.
  block_pass(e, a - g, (u64_t)1 << g, scratch, T, U, twiddle_work, framework, h);
  // the column pass reads rows that every block wrote: it starts after them
  return N64_inverse_outer(e, cyclic, stage, 0, g, B, scratch, T, B, a, 0, twiddle_work, output_row, framework, h);
}

u64_t inverse_serial(const N64_TableEntry* e, u8_t cyclic, const N64_RowStorer& stage, u32_t a, u32_t g, u64_t* scratch,
                     u64_t* T, const u64_t* U, void* twiddle_work, u64_t* output_row) {
  const u64_t B = (u64_t)1 << (a - g);
  // Block c starts at row c * B, so the 2^g blocks cover the rows 0 .. 2^a - 1 once each.
  for (u64_t c = 0; c < ((u64_t)1 << g); c++) {
    if (U)
      N64_inverse_fmul_split(e, a - g, scratch, n64_row(e, T, c * B), n64_row(e, U, c * B), twiddle_work);
    else
      N64_inverse_fsqr_split(e, a - g, scratch, n64_row(e, T, c * B), twiddle_work);
  }
  N64_TwiddleState st;
  // The cyclic flag only changes which twiddles the column pass uses; the block pass above is the
  // same for all three product kinds.
  if (cyclic)
    NTT64_twiddles_inv(&st, twiddle_work, e, a, g, 0);
  else
    NTT64_twiddles_inv_n(&st, twiddle_work, e, a, g, 0);
  u64_t top = 0;
  // Column i is row i and then every B rows after it. The one twiddle state is built for column 0
  // and advanced between columns when it asks, so the columns are visited in ascending order.
  for (u64_t i = 0; i < B; i++) {
    top |= NTT64_inv_tile(e, cyclic != 0, stage, i, g, scratch, n64_row(e, T, i), B, &st, output_row);
    if (st.advance) n64_twiddles_advance(&st, e);
  }
  return top;
}

void inverse_split(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* T, const u64_t* U, void* twiddle_work) {
  // At or below dmin levels, the block finish does the pointwise step and every level in one call,
  // which ends the recursion.
  if (a <= e->dmin) {
    if (U)
      N64_inverse_fmul_finish(e, a, scratch, T, U);
    else
      N64_inverse_fsqr_finish(e, a, scratch, T);
    return;
  }
  if (a < 4) invalid_parameters();
  const u32_t D = (u32_t)e->dmax;
  // Because a >= 4, a - 2 cannot wrap. For example, a = 12 and dmax = 5 give g = 5 and n = 128,
  // while a = 6 give g = 4 and n = 4, leaving two levels per sub-block.
  const u32_t g = a - 2 < D ? a - 2 : D;
  const u64_t n = (u64_t)1 << (a - g);
  // the lower levels first, sub-block by sub-block, then the top g levels over
  // the columns
  for (u64_t c = 0; c < ((u64_t)1 << g); c++)
    inverse_split(e, a - g, scratch, n64_row(e, T, c * n), U ? n64_row(e, U, c * n) : nullptr, twiddle_work);
  N64_TwiddleState st;
  // This path has no cyclic flag and always takes the cyclic inverse twiddles, starting at column
  // 0.
  NTT64_twiddles_inv(&st, twiddle_work, e, a, g, 0);
  for (u64_t i = 0; i < n; i++) {
    // The top g levels act on column i, with rows i, i + n, i + 2n and so on.
    NTT64_inv_block(e, g, scratch, n64_row(e, T, i), n, &st);
    if (st.advance) n64_twiddles_advance(&st, e);
  }
}

void inverse_split_parallel(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* T, const u64_t* U,
                            void* twiddle_work, BasicParallelizer* framework, u64_t n) {
  const u32_t D = (u32_t)e->dmax;
  // With one slot, or with a block shallow enough that the serial split reaches the finish within
  // dmax levels, the work stays on the calling thread.
  if (n <= 1 || a <= D) {
    inverse_split(e, a, scratch, T, U, twiddle_work);
    return;
  }
  if (a < 4) invalid_parameters();
  const u32_t g = a - 2 < D ? a - 2 : D;
  block_pass(e, a - g, (u64_t)1 << g, scratch, T, U, twiddle_work, framework, n);
  N64_InverseBlockKernelAction top;
  // Runs the top g levels over the columns on the slots; it starts only after every block of the
  // pass above has finished.
  n64_run_block_top(top, e, g, a, scratch, T, twiddle_work, framework, n);
}

u64_t inverse_single(const N64_TableEntry* e, const N64_RowStorer& stage, u32_t a, u64_t* scratch, u64_t* T,
                     const u64_t* U, u64_t* output_row) {
  if (a < 4) invalid_parameters();
  const u64_t rows = (u64_t)1 << a;
  // full is the word count of one scratch row across all primes, and pw is one prime's share of
  // it; prime j's words of row r start at r * full + j * pw.
  const u64_t full = e->all_primes_stride * 4;
  const u64_t pw = e->row_stride * 4;
  for (u32_t j = 0; j < e->f; j++) {
    const N64_PrimeBlock* pb = e->prime_block(j);
    // off is the same prime's offset inside a row of T and U, which uses row_vectors rather than
    // row_stride.
    const u64_t off = (u64_t)j * e->row_vectors * 4;
    for (u64_t r = 0; r < rows; r++) {
      u64_t* s = scratch + r * full + j * pw;
      if (U)
        pb->multiply_kernel()(pb, s, n64_row(e, T, r) + off, n64_row(e, U, r) + off);
      else
        pb->square_kernel()(pb, s, n64_row(e, T, r) + off);
    }
    // Transforms prime j over all a levels in scratch, once its pointwise results for every row
    // are in place.
    N64_inv_scratch_split(pb, a, e->f, scratch + j * pw, a, 0);
  }
  u64_t top = 0;
  // Rows are converted only after the loop over primes, because each row's conversion reads all f
  // primes' words.
  for (u64_t r = 0; r < rows; r++) top |= stage.convert_row(scratch + r * full, r, output_row);
  return top;
}

}  // namespace

u64_t N64_inverse_fsqr_parallel(const N64_TableEntry* e, u8_t cyclic, const N64_RowStorer& stage, u32_t a, u32_t g,
                                u64_t* scratch, u64_t* T, void* twiddle_work, u64_t* output_row,
                                BasicParallelizer* framework, u64_t h) {
  // With one task or fewer, the serial driver skips the parallel framework.
  if (h <= 1) return N64_inverse_fsqr_serial(e, cyclic, stage, a, g, scratch, T, twiddle_work, output_row);
  return inverse_parallel(e, cyclic, stage, a, g, scratch, T, nullptr, twiddle_work, output_row, framework, h);
}
u64_t N64_inverse_fsqr_serial(const N64_TableEntry* e, u8_t cyclic, const N64_RowStorer& stage, u32_t a, u32_t g,
                              u64_t* scratch, u64_t* T, void* twiddle_work, u64_t* output_row) {
  return inverse_serial(e, cyclic, stage, a, g, scratch, T, nullptr, twiddle_work, output_row);
}
void N64_inverse_fsqr_split(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block, void* twiddle_work) {
  inverse_split(e, a, scratch, block, nullptr, twiddle_work);
}
void N64_inverse_fsqr_split_parallel(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block, void* twiddle_work,
                                     BasicParallelizer* framework, u64_t n) {
  inverse_split_parallel(e, a, scratch, block, nullptr, twiddle_work, framework, n);
}
u64_t N64_inverse_fsqr_single(const N64_TableEntry* e, const N64_RowStorer& stage, u32_t a, u64_t* scratch, u64_t* T,
                              u64_t* output_row) {
  return inverse_single(e, stage, a, scratch, T, nullptr, output_row);
}

u64_t N64_inverse_fmul_parallel(const N64_TableEntry* e, u8_t cyclic, const N64_RowStorer& stage, u32_t a, u32_t g,
                                u64_t* scratch, u64_t* T, const u64_t* U, void* twiddle_work, u64_t* output_row,
                                BasicParallelizer* framework, u64_t h) {
  // With one task or fewer, the serial driver skips the parallel framework.
  if (h <= 1) return N64_inverse_fmul_serial(e, cyclic, stage, a, g, scratch, T, U, twiddle_work, output_row);
  return inverse_parallel(e, cyclic, stage, a, g, scratch, T, U, twiddle_work, output_row, framework, h);
}
u64_t N64_inverse_fmul_serial(const N64_TableEntry* e, u8_t cyclic, const N64_RowStorer& stage, u32_t a, u32_t g,
                              u64_t* scratch, u64_t* T, const u64_t* U, void* twiddle_work, u64_t* output_row) {
  return inverse_serial(e, cyclic, stage, a, g, scratch, T, U, twiddle_work, output_row);
}
void N64_inverse_fmul_split(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* T, const u64_t* U,
                            void* twiddle_work) {
  inverse_split(e, a, scratch, T, U, twiddle_work);
}
void N64_inverse_fmul_split_parallel(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* T, const u64_t* U,
                                     void* twiddle_work, BasicParallelizer* framework, u64_t n) {
  inverse_split_parallel(e, a, scratch, T, U, twiddle_work, framework, n);
}
u64_t N64_inverse_fmul_single(const N64_TableEntry* e, const N64_RowStorer& stage, u32_t a, u64_t* scratch, u64_t* T,
                              const u64_t* U, u64_t* output_row) {
  return inverse_single(e, stage, a, scratch, T, U, output_row);
}

u64_t N64_inverse_outer(const N64_TableEntry* e, u8_t cyclic, const N64_RowStorer& stage, u64_t first, u32_t c, u64_t d,
                        u64_t* scratch, u64_t* column, u64_t S, u32_t a, u64_t twiddle_column, void* twiddle_work,
                        u64_t* output_row, BasicParallelizer* framework, u64_t tasks) {
  // An empty column range hands nothing to the output stage and returns 0.
  if (d == 0) return 0;
  if (tasks >= 2 && d >= 2) {
    // Halve the columns and the tasks: the first half keeps the first slots and
    // the larger share of columns. Every run of columns that one slot ends up
    // with starts and ends on a multiple of the output stage's chunk width.
    const u64_t d1 = d - d / 2, t1 = tasks / 2;
    N64_InverseOuterAction lo, hi;
    lo.entry = hi.entry = e;
    lo.cyclic = hi.cyclic = cyclic;
    lo.stage = hi.stage = stage;
    lo.levels = hi.levels = c;
    lo.distance = hi.distance = S;
    lo.row_levels = hi.row_levels = a;
    lo.framework = hi.framework = framework;
    lo.first = first;
    lo.count = d1;
    lo.block_scratch = scratch;
    lo.column = column;
    lo.twiddle_column = twiddle_column;
    lo.twiddle_work = twiddle_work;
    lo.output_row = output_row;
    lo.tasks = t1;
    hi.first = first + d1;
    hi.count = d / 2;
    // hi uses the scratch, twiddle area and output row of slot t1, so the two halves never write
    // to the same slot's areas.
    hi.block_scratch = n64_slot_scratch(e, scratch, t1);
    hi.column = n64_row(e, column, d1);
    hi.twiddle_column = twiddle_column + d1;
    hi.twiddle_work = n64_slot_twiddles(e, twiddle_work, t1);
    hi.output_row = n64_slot_row(e, output_row, t1);
    hi.tasks = tasks - t1;
    framework->run_two(lo, hi);
    // The results are read after run_two returns, and both halves have run by then.
    return lo.result | hi.result;
  }
  u64_t top = 0;
  // Deeper than the table's levels, each column goes through the recursive inverse on its own
  // twiddle column.
  if (c > e->levels) {
    for (u64_t k = 0; k < d; k++)
      top |= NTT64_inv_recurse(e, cyclic != 0, stage, first + k, c, scratch, n64_row(e, column, k), S, a,
                               twiddle_column + k, twiddle_work, output_row);
    return top;
  }
  N64_TwiddleState st;
  // One twiddle state starts at twiddle_column and advances between the d columns in order.
  if (cyclic)
    NTT64_twiddles_inv(&st, twiddle_work, e, a, c, twiddle_column);
  else
    NTT64_twiddles_inv_n(&st, twiddle_work, e, a, c, twiddle_column);
  for (u64_t k = 0; k < d; k++) {
    top |= NTT64_inv_tile(e, cyclic != 0, stage, first + k, c, scratch, n64_row(e, column, k), S, &st, output_row);
    if (st.advance) n64_twiddles_advance(&st, e);
  }
  return top;
}

}  // namespace kzp
