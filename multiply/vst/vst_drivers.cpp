/*
 * Drives the VST transform of a batch through a table entry's kernel set: forward, inverse and
 * fused product, on one thread, on tasks, and prime by prime inside the table-resident depth. A
 * transform of many levels is cut into a top part on strided columns (stage tiles or block
 * transforms) and bottom parts on contiguous sub-blocks, recursing until each part fits one kernel
 * call. The forward runs top then bottom and the inverse bottom then top, so a product's pointwise
 * step sits at the deepest point. Each loop of kernel calls gets its twiddle state from setup().
 * Tile calls move the state on from column to column; block loops rebase it whenever its flag is
 * set. Work rows, twiddle areas and row buffers are scratch owned by the caller.
 */
#include "multiply/vst/vst_drivers.h"
#include "multiply/vst/vst_tasks.h"
#include "platform/errors.h"

namespace kzp {

namespace {

// Called where a depth is below 4, the least that the splits here accept; it does not return.
[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// Prime run j of a packed row position, and prime rows of a work area.
u8_t* prime_run(const VST_TableEntry* e, u8_t* T, u32_t j) { return T + j * e->row_vectors * 24; }
// A packed row holds the f primes' runs one after another, each of row_vectors vectors of 24
// bytes. For example, with row_vectors 10, prime 2 starts at byte 480.
const u8_t* prime_run(const VST_TableEntry* e, const u8_t* T, u32_t j) { return T + j * e->row_vectors * 24; }
// Work row n starts n * row_stride * 4 doubles into the area. The same spacing addresses a prime's
// rows, the rows of all primes (r * f + j), and the other factor's rows in VST_product_pass_kept.
double* runs(const VST_TableEntry* e, double* W, u64_t n) { return W + n * e->row_stride * 4; }

u64_t rows_of(u32_t a) { return (u64_t)1 << a; }

// Every twiddle state here comes from the kernel set's own builder. kind is one of the VST_TW_
// constants, and inverse is 0 for the forward direction and 1 for the inverse.
void setup(VST_TwiddleState* st, void* area, const VST_TableEntry* e, u32_t a, u32_t L, u64_t c, s32_t W, int kind,
           int inverse) {
  e->kernel_set().twiddles(st, area, e, a, L, c, W, kind, inverse);
}

// The block levels of a 2^a-row block above the table-resident passes: E
// levels by block transforms over the block's c columns, the 2^E sub-blocks of
// c rows split in turn. The inverse split of TA (TB null: a square); fused, the
// product's: the forward split of the source (TB, or TA for a square) first, the
// fused table passes at the bottom.
// The levels E that the block transforms of a split of a 2^a-row block take (the
// 2^E sub-blocks of 2^(a - E) rows take the rest).
u32_t split_depth(const VST_TableEntry* e, u32_t a) {
  if (a < 4) invalid_parameters();
  // E = min(max_depth, a - 2) keeps each sub-block at least 2 levels deep. For example, with
  // max_depth 5, a = 9 gives E = 5 and sub-blocks of 16 rows, while a = 6 gives E = 4 and
  // sub-blocks of 4 rows.
  return e->max_depth < a - 2 ? e->max_depth : a - 2;
}

// The top E forward levels of a split: block transforms over the 2^(a - E) columns of T.
void split_forward_top(const VST_TableEntry* e, u32_t a, u32_t E, double* work, u8_t* T, void* area) {
  const VST_Kernels& K = e->kernel_set();
  const u64_t c = rows_of(a - E);
  VST_TwiddleState st;
  setup(&st, area, e, a, E, 0, 0, VST_TW_PLAIN, 0);
  // Column i is rows i, i + c, i + 2c, ... of T, so these E levels combine rows across the
  // sub-blocks that the recursion later handles one at a time. All c block calls share the one
  // state.
  for (u64_t i = 0; i < c; i++) K.fwd_block(e, E, work, vst_row(e, T, i), c, &st);
}

void split_levels(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB, void* area, bool fused) {
  // At or below min_depth, the whole block, including its pointwise step, is done by the
  // table-resident forms.
  if (a <= e->min_depth) {
    if (fused)
      VST_product_in_table(e, a, work, TA, TB);
    else
      VST_inverse_in_table(e, a, work, TA, TB);
    return;
  }
  const u32_t E = split_depth(e, a);
  const u64_t c = rows_of(a - E);
  // Only the source gets the top forward levels here. TA does not, and in
  // VST_product_in_table_prime it is read as the other factor of the pointwise step; in a square
  // the source is TA itself.
  if (fused) split_forward_top(e, a, E, work, TB ? const_cast<u8_t*>(TB) : TA, area);
  for (u64_t j = 0; j < rows_of(E); j++)
    split_levels(e, a - E, work, vst_row(e, TA, j * c), TB ? vst_row(e, TB, j * c) : nullptr, area, fused);
  const VST_Kernels& K = e->kernel_set();
  VST_TwiddleState st;
  setup(&st, area, e, a, E, 0, 0, VST_TW_PLAIN, 1);
  for (u64_t i = 0; i < c; i++) K.inv_block(e, E, work, vst_row(e, TA, i), c, &st);
}

}  // namespace

// ---- level and recursive drivers ----

void VST_fwd_levels(const VST_TableEntry* e, u32_t n, double* work, u8_t* data, u64_t stride, u32_t d, u64_t index,
                    void* area) {
  const VST_Kernels& K = e->kernel_set();
  const u32_t D = e->max_depth;
  VST_TwiddleState st;
  // A part of at most max_depth levels takes one block call.
  if (n <= D) {
    setup(&st, area, e, d, n, index, 0, VST_TW_PLAIN, 0);
    K.fwd_block(e, n, work, data, stride, &st);
    return;
  }
  if (n < 4) invalid_parameters();
  // Taking P = min(n - 2, D) top levels leaves Q >= 2 levels for the bottom part. For example, D =
  // 5 and n = 9 give P = 5 and Q = 4: 16 columns of 5 levels, then 32 sub-blocks of 16 rows. n =
  // 12 gives Q = 7 > D, which recurses with n = 7 (P = 5, Q = 2).
  const u32_t P = n - 2 < D ? n - 2 : D, Q = n - P;
  const s32_t W = (s32_t)d - (s32_t)n;
  // W = d - n is 0 only when these n levels are all the d levels the state is set up for.
  // Otherwise the rebasing kind is used.
  setup(&st, area, e, d, P, index, W, W == 0 ? VST_TW_PLAIN : VST_TW_REBASE, 0);
  for (u64_t i = 0; i < rows_of(Q); i++) {
    // Column i starts at row i * stride and steps by stride << Q, so each call spans the whole
    // 2^n-row part. When the kernel sets st.flag, the state is rebased before the next column.
    K.fwd_block(e, P, work, vst_row(e, data, i * stride), stride << Q, &st);
    if (st.flag) K.rebase(&st, e);
  }
  // Deeper bottoms recurse with d - P, the depth left below the top levels already done.
  if (Q > D) {
    for (u64_t i = 0; i < rows_of(P); i++)
      VST_fwd_levels(e, Q, work, vst_row(e, data, (i << Q) * stride), stride, d - P, index, area);
    return;
  }
  // The bottom sub-blocks share one rebasing state with W = -1. Sub-block i starts at row (i << Q)
  // * stride.
  setup(&st, area, e, d - P, Q, index, -1, VST_TW_REBASE, 0);
  for (u64_t i = 0; i < rows_of(P); i++) {
    K.fwd_block(e, Q, work, vst_row(e, data, (i << Q) * stride), stride, &st);
    if (st.flag) K.rebase(&st, e);
  }
}

void VST_inv_levels(const VST_TableEntry* e, u32_t n, double* work, u8_t* data, u64_t stride, u32_t d, u64_t index,
                    void* area) {
  const VST_Kernels& K = e->kernel_set();
  const u32_t D = e->max_depth;
  VST_TwiddleState st;
  if (n <= D) {
    setup(&st, area, e, d, n, index, 0, VST_TW_PLAIN, 1);
    K.inv_block(e, n, work, data, stride, &st);
    return;
  }
  if (n < 4) invalid_parameters();
  const u32_t P = n - 2 < D ? n - 2 : D, Q = n - P;
  const s32_t W = (s32_t)d - (s32_t)n;
  // The inverse runs the forward's parts in reverse. The 2^P bottom sub-blocks come first,
  // recursing the same way when Q > D; the top P levels on the 2^Q strided columns come last.
  if (Q > D) {
    for (u64_t i = 0; i < rows_of(P); i++)
      VST_inv_levels(e, Q, work, vst_row(e, data, (i << Q) * stride), stride, d - P, index, area);
  } else {
    setup(&st, area, e, d - P, Q, index, -1, VST_TW_REBASE, 1);
    for (u64_t i = 0; i < rows_of(P); i++) {
      K.inv_block(e, Q, work, vst_row(e, data, (i << Q) * stride), stride, &st);
      if (st.flag) K.rebase(&st, e);
    }
  }
  // The top levels' state is set up only now, after the bottom part has finished with st.
  setup(&st, area, e, d, P, index, W, W == 0 ? VST_TW_PLAIN : VST_TW_REBASE, 1);
  for (u64_t i = 0; i < rows_of(Q); i++) {
    K.inv_block(e, P, work, vst_row(e, data, i * stride), stride << Q, &st);
    if (st.flag) K.rebase(&st, e);
  }
}

void VST_fwd_recurse(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage, u64_t position, u32_t n,
                     double* work, u8_t* data, u64_t stride, u32_t d, u64_t index, void* area, void* row_area) {
  const VST_Kernels& K = e->kernel_set();
  const u32_t T = e->outer_levels, D = e->max_depth;
  VST_TwiddleState st;
  // flag 1 selects the plain twiddle kinds and flag 0 the VST_TW_HALF kinds, for both the
  // single-tile case and the split.
  const int plain = flag ? VST_TW_PLAIN : VST_TW_HALF;
  // Up to outer_levels levels, one tile call reads the stage and does all n levels.
  if (n <= T) {
    setup(&st, area, e, d, n, index, 0, plain, 0);
    K.fwd_tile(e, flag, stage, position, n, work, data, stride, &st, row_area);
    return;
  }
  // The top part is at most half the levels. For example, outer_levels 4 and n = 10 give P = 4
  // levels read by 64 tile calls, then Q = 6 levels on 16 sub-blocks.
  const u32_t P = n / 2 < T ? n / 2 : T, Q = n - P;
  const s32_t W = (s32_t)d - (s32_t)n;
  setup(&st, area, e, d, P, index, W, W == 0 ? plain : flag ? VST_TW_REBASE : VST_TW_HALF_REBASE, 0);
  for (u64_t i = 0; i < rows_of(Q); i++) {
    // Column i reads input row position + i * stride, the same row index it occupies in data.
    K.fwd_tile(e, flag, stage, position + i * stride, P, work, vst_row(e, data, i * stride), stride << Q, &st,
               row_area);
    if (st.flag) K.rebase(&st, e);
  }
  // The bottom levels are block transforms only, as in VST_fwd_levels, and no longer read the
  // stage.
  if (Q > D) {
    for (u64_t i = 0; i < rows_of(P); i++)
      VST_fwd_levels(e, Q, work, vst_row(e, data, (i << Q) * stride), stride, d - P, index, area);
    return;
  }
  setup(&st, area, e, d - P, Q, index, -1, VST_TW_REBASE, 0);
  for (u64_t i = 0; i < rows_of(P); i++) {
    K.fwd_block(e, Q, work, vst_row(e, data, (i << Q) * stride), stride, &st);
    if (st.flag) K.rebase(&st, e);
  }
}

u64_t VST_inv_recurse(const VST_TableEntry* e, u8_t flag, VST_OutputStage* stage, u64_t position, u32_t n, double* work,
                      u8_t* data, u64_t stride, u32_t d, u64_t index, void* area, void* row_area) {
  const VST_Kernels& K = e->kernel_set();
  const u32_t T = e->outer_levels, D = e->max_depth;
  VST_TwiddleState st;
  const int plain = flag ? VST_TW_PLAIN : VST_TW_HALF;
  if (n <= T) {
    setup(&st, area, e, d, n, index, 0, plain, 1);
    return K.inv_tile(e, flag, stage, position, n, work, data, stride, &st, row_area);
  }
  const u32_t P = n / 2 < T ? n / 2 : T, Q = n - P;
  const s32_t W = (s32_t)d - (s32_t)n;
  // This mirrors VST_fwd_recurse: the bottom Q levels come first by block transforms, then the top
  // P levels by tiles that write to the output stage.
  if (Q > D) {
    for (u64_t i = 0; i < rows_of(P); i++)
      VST_inv_levels(e, Q, work, vst_row(e, data, (i << Q) * stride), stride, d - P, index, area);
  } else {
    setup(&st, area, e, d - P, Q, index, -1, VST_TW_REBASE, 1);
    for (u64_t i = 0; i < rows_of(P); i++) {
      K.inv_block(e, Q, work, vst_row(e, data, (i << Q) * stride), stride, &st);
      if (st.flag) K.rebase(&st, e);
    }
  }
  setup(&st, area, e, d, P, index, W, W == 0 ? plain : flag ? VST_TW_REBASE : VST_TW_HALF_REBASE, 1);
  u64_t value = 0;
  // The words the tiles return are ORed, so the result is nonzero as soon as any tile returns a
  // nonzero word.
  for (u64_t i = 0; i < rows_of(Q); i++) {
    value |= K.inv_tile(e, flag, stage, position + i * stride, P, work, vst_row(e, data, i * stride), stride << Q, &st,
                        row_area);
    if (st.flag) K.rebase(&st, e);
  }
  return value;
}

// ---- forward ----

void VST_forward_tasks(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage, u32_t L, u32_t g, double* work,
                       u8_t* T, void* area, void* rows, BasicParallelizer* framework, u64_t tasks) {
  // With tasks <= 1, everything runs on the calling thread. Otherwise two dynamic runs follow:
  // first the g levels on columns, then the L - g levels of each of the 2^g blocks. The second run
  // starts only after every column is done.
  if (tasks <= 1) {
    VST_forward_steps(e, flag, stage, L, g, work, T, area, rows);
    e->kernel_set().fence();
    return;
  }
  VST_forward_column_tasks(e, flag, stage, L, g, work, T, area, rows, framework, tasks);
  VST_FwdSplitTask blocks;
  blocks.entry = e;
  blocks.L = L - g;
  blocks.work = work;
  blocks.data = T;
  blocks.area = area;
  blocks.framework = framework;
  run_dynamic_2d(*framework, blocks, 0, rows_of(g), 0, tasks);
}

void VST_forward_column_tasks(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage, u32_t L, u32_t g,
                              double* work, u8_t* T, void* area, void* rows, BasicParallelizer* framework,
                              u64_t tasks) {
  VST_FwdRecurseTask columns;
  columns.entry = e;
  columns.flag = flag;
  columns.stage = stage;
  columns.position = 0;
  columns.n = g;
  columns.work = work;
  columns.data = T;
  // Column i starts at row i and its 2^g rows lie 2^(L - g) apart. For example, L = 20 and g = 6
  // give 16384 columns of 64 rows.
  columns.stride = rows_of(L - g);
  columns.step = 1;
  columns.level = L;
  columns.index = 0;
  columns.W = 0;
  columns.area = area;
  columns.rows = rows;
  run_dynamic_2d(*framework, columns, 0, rows_of(L - g), 0, tasks);
}

void VST_forward_pair_tasks(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage_a, u8_t* TA,
                            const VST_InputStage* stage_b, u8_t* TB, u32_t L, u32_t g, double* work, void* area,
                            void* rows, BasicParallelizer* framework, u64_t tasks) {
  // Both factors finish their first g levels before the blocks of either one start.
  VST_forward_pair_column_tasks(e, flag, stage_a, TA, stage_b, TB, L, g, work, area, rows, framework, tasks);
  VST_FwdSplitTask blocks[2];
  u8_t* data[2] = {TA, TB};
  for (int i = 0; i < 2; i++) {
    VST_FwdSplitTask& b = blocks[i];
    b.entry = e;
    b.L = L - g;
    b.work = work;
    b.data = data[i];
    b.area = area;
    b.framework = framework;
  }
  // One run of 2 * 2^g items covers the blocks of both factors, joined from blocks[0]'s 2^g items
  // and blocks[1]'s.
  JoinedRange2D both_blocks(blocks[0], rows_of(g), blocks[1]);
  run_dynamic_2d(*framework, both_blocks, 0, 2 * rows_of(g), 0, tasks);
}

void VST_forward_pair_column_tasks(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage_a, u8_t* TA,
                                   const VST_InputStage* stage_b, u8_t* TB, u32_t L, u32_t g, double* work, void* area,
                                   void* rows, BasicParallelizer* framework, u64_t tasks) {
  VST_FwdRecurseTask columns[2];
  const VST_InputStage* stages[2] = {stage_a, stage_b};
  u8_t* data[2] = {TA, TB};
  for (int i = 0; i < 2; i++) {
    VST_FwdRecurseTask& c = columns[i];
    c.entry = e;
    c.flag = flag;
    c.stage = stages[i];
    c.position = 0;
    c.n = g;
    c.work = work;
    c.data = data[i];
    c.stride = rows_of(L - g);
    c.step = 1;
    c.level = L;
    c.index = 0;
    c.W = 0;
    c.area = area;
    c.rows = rows;
  }
  JoinedRange2D both_columns(columns[0], rows_of(L - g), columns[1]);
  run_dynamic_2d(*framework, both_columns, 0, 2 * rows_of(L - g), 0, tasks);
}

void VST_product_block_tasks(const VST_TableEntry* e, u32_t L, u32_t g, double* work, u8_t* TA, u8_t* TB, void* area,
                             BasicParallelizer* framework, u64_t tasks) {
  const u32_t a = L - g;
  // Per-prime tasks are chosen when a = L - g lies between 4 and min_depth and one prime piece
  // holds both factors' packed rows of a block (packed_row_bytes << (a + 1)). The range then has
  // one item per block and prime, 2^g * f in all.
  if (a >= 4 && a <= e->min_depth && (e->packed_row_bytes << (a + 1)) <= VST_PRIME_PIECE_BYTES) {
    VST_ProductPrimeTask primes;
    primes.entry = e;
    primes.L = a;
    primes.work = work;
    primes.data = TA;
    primes.data2 = TB;
    run_dynamic_2d(*framework, primes, 0, rows_of(g) * e->f, 0, tasks);
    return;
  }
  // Otherwise there is one fused split task per block of 2^(L - g) rows.
  VST_ProductSplitTask blocks;
  blocks.entry = e;
  blocks.L = L - g;
  blocks.work = work;
  blocks.data = TA;
  blocks.data2 = TB;
  blocks.area = area;
  blocks.framework = framework;
  run_dynamic_2d(*framework, blocks, 0, rows_of(g), 0, tasks);
}

void VST_forward_steps(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage, u32_t L, u32_t g, double* work,
                       u8_t* T, void* area, void* rows) {
  const VST_Kernels& K = e->kernel_set();
  VST_TwiddleState st;
  setup(&st, area, e, L, g, 0, 0, flag ? VST_TW_PLAIN : VST_TW_HALF, 0);
  const u64_t C = rows_of(L - g);
  // one state for all columns: each tile moves its records on to the next column
  for (u64_t i = 0; i < C; i++) K.fwd_tile(e, flag, stage, i, g, work, vst_row(e, T, i), C, &st, rows);
  // Block j is rows j * C .. j * C + C - 1. Its L - g levels run only after the tiles of all
  // columns are done.
  for (u64_t j = 0; j < rows_of(g); j++) VST_forward_split(e, L - g, work, vst_row(e, T, j * C), area);
}

void VST_forward_split(const VST_TableEntry* e, u32_t a, double* work, u8_t* T, void* area) {
  // This is the forward half of split_levels: the top E levels on columns, then each sub-block
  // recursively, down to the table-resident depth.
  if (a <= e->min_depth) {
    VST_forward_in_table(e, a, work, T);
    return;
  }
  const u32_t E = split_depth(e, a);
  const u64_t c = rows_of(a - E);
  split_forward_top(e, a, E, work, T, area);
  for (u64_t j = 0; j < rows_of(E); j++) VST_forward_split(e, a - E, work, vst_row(e, T, j * c), area);
}

void VST_forward_in_table(const VST_TableEntry* e, u32_t a, double* work, u8_t* T) {
  const VST_Kernels& K = e->kernel_set();
  // Depths 2 and 3 have table kernels that handle all primes at once; deeper blocks go prime by
  // prime.
  if (a == 2 || a == 3) {
    K.fwd_table[a - 2](e, work, T);
    return;
  }
  for (u32_t j = 0; j < e->f; j++) VST_forward_in_table_prime(e, a, work, T, j);
}

void VST_forward_in_table_prime(const VST_TableEntry* e, u32_t a, double* work, u8_t* T, u32_t j, bool cached) {
  if (a < 4) invalid_parameters();
  // The a levels split into lo = a / 2 levels on columns, then h = a - lo levels on groups. For
  // example, a = 7 gives lo = 3 and h = 4: 16 columns of 8 rows, then 8 groups of 16 rows.
  const u32_t lo = a / 2, h = a - lo;
  const u64_t c = rows_of(h);
  const VST_PrimeBlock* b = e->prime_block(j);
  u8_t* Tj = prime_run(e, T, j);
  // Column i covers packed rows and work rows i, i + c, i + 2c, ... This loop is the only place
  // that reads the packed input.
  for (u64_t i = 0; i < c; i++) VST_fwd_pass_in(e, b, lo, runs(e, work, i), c, vst_row(e, Tj, i), c, a, i);
  // Each group of c work rows finishes the last h levels and packs into the prime's run. cached
  // selects the fwd_pack_cached kernels instead of fwd_pack.
  for (u64_t o = 0; o < rows_of(a); o += c) VST_fwd_pass_out(e, b, h, runs(e, work, o), vst_row(e, Tj, o), cached);
}

void VST_fwd_pass_in(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W, u64_t Wq, const u8_t* Tp,
                     u64_t Tq, u32_t D, u64_t j) {
  if (a == 2 || a == 3) {
    e->kernel_set().fwd_cols[a - 2](e, b, W, Wq, Tp, Tq, D, j);
    return;
  }
  // Above depth 3, g1 = a / 2 levels run first on sub-columns spaced Wq << h1, which read the
  // packed rows; the h1 levels that follow touch only work. Sub-column i adds i << (D - a) to j.
  // For example, with a = 5 and D = 10, sub-column i gets j + (i << 5).
  const u32_t g1 = a / 2, h1 = a - g1;
  for (u64_t i = 0; i < rows_of(h1); i++)
    VST_fwd_pass_in(e, b, g1, runs(e, W, i * Wq), Wq << h1, vst_row(e, Tp, i * Tq), Tq << h1, D, j + (i << (D - a)));
  for (u64_t i = 0; i < rows_of(g1); i++) VST_fwd_columns(e, b, h1, Wq, runs(e, W, (i << h1) * Wq), D - g1, j);
}

void VST_fwd_pass_out(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W, u8_t* Tp, bool cached) {
  if (a == 2 || a == 3) {
    const VST_Kernels& K = e->kernel_set();
    (cached ? K.fwd_pack_cached : K.fwd_pack)[a - 2](e, b, W, Tp);
    return;
  }
  // Work-only levels come first: g1 levels on the 2^h1 columns of this group, with D = a and j =
  // i. Then each group of 2^h1 rows recurses down to the packing kernels.
  const u32_t g1 = a / 2, h1 = a - g1;
  for (u64_t i = 0; i < rows_of(h1); i++) VST_fwd_columns(e, b, g1, rows_of(h1), runs(e, W, i), a, i);
  for (u64_t o = 0; o < rows_of(a); o += rows_of(h1))
    VST_fwd_pass_out(e, b, h1, runs(e, W, o), vst_row(e, Tp, o), cached);
}

void VST_fwd_columns(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, u64_t q, double* W, u32_t D, u64_t j) {
  if (a == 2 || a == 3) {
    e->kernel_set().fwd_rows[a - 2](b, W, q, D, j);
    return;
  }
  // This is the same split on work rows only, with q as their spacing. Sub-columns take q << h1;
  // groups keep q and D - g1.
  const u32_t g1 = a / 2, h1 = a - g1;
  for (u64_t i = 0; i < rows_of(h1); i++) VST_fwd_columns(e, b, g1, q << h1, runs(e, W, i * q), D, j + (i << (D - a)));
  for (u64_t i = 0; i < rows_of(g1); i++) VST_fwd_columns(e, b, h1, q, runs(e, W, (i << h1) * q), D - g1, j);
}

void VST_forward_serial(const VST_TableEntry* e, const VST_InputStage* stage, u32_t L, double* work, u8_t* T,
                        void* rows) {
  if (L < 4) invalid_parameters();
  const VST_Kernels& K = e->kernel_set();
  const u32_t f = e->f;
  // All 2^L rows are loaded first. Row r's f runs are work rows r * f .. r * f + f - 1, so work
  // must hold f * 2^L rows.
  for (u64_t r = 0; r < rows_of(L); r++) stage->load(runs(e, work, r * f), r, rows);
  for (u32_t j = 0; j < f; j++) {
    const VST_PrimeBlock* b = e->prime_block(j);
    // Prime j's runs are every f-th work row starting at row j, hence q = f. The L levels across
    // rows come before each row's in-row forward kernel, and the row is then packed into prime j's
    // run of packed row r.
    VST_fwd_columns(e, b, L, f, runs(e, work, j), L, 0);
    for (u64_t r = 0; r < rows_of(L); r++) {
      double* run = runs(e, work, r * f + j);
      b->forward_kernel()(b, run);
      K.pack_row(b, run, prime_run(e, vst_row(e, T, r), j));
    }
  }
}

// ---- inverse ----

u64_t VST_inverse_tasks(const VST_TableEntry* e, u8_t flag, VST_OutputStage* stage, u32_t L, u32_t g, double* work,
                        u8_t* TA, const u8_t* TB, void* area, void* rows, BasicParallelizer* framework, u64_t tasks) {
  // This is the reverse of VST_forward_tasks. First come the inverse splits of all 2^g blocks,
  // with their product or square; then the last g levels run by columns into the stage.
  if (tasks <= 1) return VST_inverse_steps(e, flag, stage, L, g, work, TA, TB, area, rows);
  VST_SplitTask blocks;
  blocks.entry = e;
  blocks.L = L - g;
  blocks.work = work;
  blocks.data = TA;
  blocks.data2 = TB;
  blocks.area = area;
  blocks.framework = framework;
  blocks.inverse = true;
  run_dynamic_2d(*framework, blocks, 0, rows_of(g), 0, tasks);
  return VST_inverse_column_tasks(e, flag, stage, L, g, work, TA, area, rows, framework, tasks);
}

u64_t VST_inverse_column_tasks(const VST_TableEntry* e, u8_t flag, VST_OutputStage* stage, u32_t L, u32_t g,
                               double* work, u8_t* TA, void* area, void* rows, BasicParallelizer* framework,
                               u64_t tasks) {
  const u64_t C = rows_of(L - g);
  // The last g levels: the output blocks cut the columns into groups whose rows
  // must reach the stage in order (one group is one item), 2^(B - g) groups for
  // 2^B blocks. The stage's own seam area has one group a task; a task that
  // starts late or shares its core would then hold its group up. A task's tiles
  // need only a state of 2^g records a prime, a small part of its twiddle slice
  // (g <= the tile depth; deeper levels recurse through the whole slice), so the
  // twiddle area takes up to 2^VST_GROUP_BITS times finer blocks first and the
  // tasks' states after them.
  const u64_t state_bytes = g <= e->outer_levels ? (u64_t)128 * e->f << g : e->scratch_points * 128;
  // room is the whole twiddle area of all slots, scratch_points * 128 bytes each. Finer seam
  // blocks are taken only if they and every task's state fit within it.
  const u64_t room = tasks * e->scratch_points * 128;
  const u32_t B0 = stage->seams->seam_shift;
  // The states start on a record boundary after the blocks.
  const auto seam_room = [e](u32_t b) { return (vst_seam_area_bytes(e->f, b) + 127) & ~(u64_t)127; };
  u32_t B = B0 + VST_GROUP_BITS < L ? B0 + VST_GROUP_BITS : L;
  while (B > B0 && seam_room(B) + tasks * state_bytes > room) B--;
  char* states = (char*)area;
  if (B > B0) {
    // The stage's seams move into the twiddle area at shift B, and the task states follow them.
    stage->set_seams(stage->window, e->f, L, (s64_t*)area, B);
    states += seam_room(B);
  }
  VST_InvColumnsTask columns;
  columns.entry = e;
  columns.flag = flag;
  columns.stage = stage;
  columns.g = g;
  // Each item is a group of C >> (B - g) columns, with 2^(B - g) items in all. For example, L =
  // 20, g = 4 and B = 10 give 64 items of 1024 columns.
  columns.width = C >> (B - g);
  columns.work = work;
  columns.T = TA;
  columns.stride = C;
  columns.L = L;
  columns.states = states;
  columns.state_bytes = state_bytes;
  columns.rows = rows;
  columns.framework = framework;
  run_dynamic_2d(*framework, columns, 0, rows_of(B - g), 0, tasks);
  // The result accumulated by the tasks is read after the run has finished every item.
  return columns.result.load();
}

u64_t VST_inverse_steps(const VST_TableEntry* e, u8_t flag, VST_OutputStage* stage, u32_t L, u32_t g, double* work,
                        u8_t* TA, const u8_t* TB, void* area, void* rows) {
  const VST_Kernels& K = e->kernel_set();
  const u64_t C = rows_of(L - g);
  // Each block's inverse split, with its pointwise product or square, comes first. Then the
  // inverse tiles of the last g levels run with one state for all columns.
  for (u64_t j = 0; j < rows_of(g); j++)
    VST_inverse_split(e, L - g, work, vst_row(e, TA, j * C), TB ? vst_row(e, TB, j * C) : nullptr, area);
  VST_TwiddleState st;
  setup(&st, area, e, L, g, 0, 0, flag ? VST_TW_PLAIN : VST_TW_HALF, 1);
  u64_t value = 0;
  for (u64_t i = 0; i < C; i++) value |= K.inv_tile(e, flag, stage, i, g, work, vst_row(e, TA, i), C, &st, rows);
  return value;
}

void VST_inverse_split(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB, void* area) {
  split_levels(e, a, work, TA, TB, area, false);
}

void VST_inverse_in_table(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB) {
  const VST_Kernels& K = e->kernel_set();
  if (a == 2 || a == 3) {
    if (TB)
      K.mul_table[a - 2](e, work, TA, TB);
    else
      K.sqr_table[a - 2](e, work, TA);
    return;
  }
  // This reverses VST_forward_in_table_prime. Groups of c rows come first: they unpack, take the
  // pointwise product or square, and do h levels. The lo levels then run on c columns and pack
  // back into TA.
  const u32_t lo = a / 2, h = a - lo;
  const u64_t c = rows_of(h);
  for (u32_t j = 0; j < e->f; j++) {
    const VST_PrimeBlock* b = e->prime_block(j);
    u8_t* Aj = prime_run(e, TA, j);
    const u8_t* Bj = TB ? prime_run(e, TB, j) : nullptr;
    for (u64_t o = 0; o < rows_of(a); o += c)
      VST_inv_pass_in(e, b, h, runs(e, work, o), vst_row(e, Aj, o), Bj ? vst_row(e, Bj, o) : nullptr);
    for (u64_t i = 0; i < c; i++) VST_inv_pass_out(e, b, lo, runs(e, work, i), c, vst_row(e, Aj, i), c, a, i);
  }
}

void VST_inv_pass_in(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W, const u8_t* TAp,
                     const u8_t* TBp) {
  const VST_Kernels& K = e->kernel_set();
  if (a == 2 || a == 3) {
    if (TBp)
      K.mul_rows[a - 2](e, b, W, TAp, TBp);
    else
      K.sqr_rows[a - 2](e, b, W, TAp);
    return;
  }
  // The pointwise step sits at the bottom of the groups' recursion, so it runs before the g1
  // column levels that follow.
  const u32_t g1 = a / 2, h1 = a - g1;
  for (u64_t o = 0; o < rows_of(a); o += rows_of(h1))
    VST_inv_pass_in(e, b, h1, runs(e, W, o), vst_row(e, TAp, o), TBp ? vst_row(e, TBp, o) : nullptr);
  for (u64_t i = 0; i < rows_of(h1); i++) VST_inv_columns(e, b, g1, rows_of(h1), runs(e, W, i), a, i);
}

void VST_inv_pass_out(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W, u64_t Wq, u8_t* Tp,
                      u64_t Tq, u32_t D, u64_t j) {
  if (a == 2 || a == 3) {
    e->kernel_set().inv_cols[a - 2](e, b, W, Wq, Tp, Tq, D, j);
    return;
  }
  // Work-only levels on the groups come first, then sub-columns spaced Wq << h1 that finish and
  // pack: the reverse of VST_fwd_pass_in.
  const u32_t g1 = a / 2, h1 = a - g1;
  for (u64_t i = 0; i < rows_of(g1); i++) VST_inv_columns(e, b, h1, Wq, runs(e, W, (i << h1) * Wq), D - g1, j);
  for (u64_t i = 0; i < rows_of(h1); i++)
    VST_inv_pass_out(e, b, g1, runs(e, W, i * Wq), Wq << h1, vst_row(e, Tp, i * Tq), Tq << h1, D, j + (i << (D - a)));
}

void VST_inv_columns(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, u64_t q, double* W, u32_t D, u64_t j) {
  if (a == 2 || a == 3) {
    e->kernel_set().inv_rows[a - 2](b, W, q, D, j);
    return;
  }
  const u32_t g1 = a / 2, h1 = a - g1;
  // This reverses VST_fwd_columns: the groups come first with D - g1, then the sub-columns.
  for (u64_t i = 0; i < rows_of(g1); i++) VST_inv_columns(e, b, h1, q, runs(e, W, (i << h1) * q), D - g1, j);
  for (u64_t i = 0; i < rows_of(h1); i++) VST_inv_columns(e, b, g1, q << h1, runs(e, W, i * q), D, j + (i << (D - a)));
}

u64_t VST_inverse_serial(const VST_TableEntry* e, VST_OutputStage* stage, u32_t L, double* work, const u8_t* TA,
                         const u8_t* TB, void* rows) {
  if (L < 4) invalid_parameters();
  const VST_Kernels& K = e->kernel_set();
  const u32_t f = e->f;
  for (u32_t j = 0; j < f; j++) {
    const VST_PrimeBlock* b = e->prime_block(j);
    for (u64_t r = 0; r < rows_of(L); r++) {
      double* run = runs(e, work, r * f + j);
      // Row r's run of prime j is unpacked to work row r * f + j. The second factor's run passes
      // through the rows buffer, which holds one run at a time.
      K.unpack_row(b, prime_run(e, vst_row(e, TA, r), j), run);
      if (TB) {
        K.unpack_row(b, prime_run(e, vst_row(e, TB, r), j), (double*)rows);
        b->multiply_kernel()(b, run, (const double*)rows);
      } else {
        b->square_kernel()(b, run);
      }
    }
    // The L inverse levels across rows run only after every row of this prime has had its
    // pointwise step.
    VST_inv_columns(e, b, L, f, runs(e, work, j), L, 0);
  }
  u64_t value = 0;
  // Each row's CRT goes to the stage only after all f primes are done; it reads its f runs
  // starting at work row r * f.
  for (u64_t r = 0; r < rows_of(L); r++) value |= stage->block_crt(runs(e, work, r * f), r, rows);
  return value;
}

// ---- products on one task ----

u64_t VST_product_steps(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage, VST_OutputStage* out, u32_t L,
                        u32_t g, double* work, u8_t* TA, u8_t* TB, void* area, void* rows,
                        const VST_InputStage* stage_a) {
  const VST_Kernels& K = e->kernel_set();
  u8_t* source = TB ? TB : TA;
  const u64_t C = rows_of(L - g);
  // pair is set only when there is both an input stage for TA and a TB buffer; in that case both
  // factors are read from stages here.
  const bool pair = stage_a != nullptr && TB != nullptr;
  VST_TwiddleState st;
  if (pair) {
    setup(&st, area, e, L, g, 0, 0, flag ? VST_TW_PLAIN : VST_TW_HALF, 0);
    for (u64_t i = 0; i < C; i++) K.fwd_tile(e, flag, stage_a, i, g, work, vst_row(e, TA, i), C, &st, rows);
  }
  // The state is set up afresh because a pair's tiles above have moved it on past the last column.
  setup(&st, area, e, L, g, 0, 0, flag ? VST_TW_PLAIN : VST_TW_HALF, 0);
  // The source is TB when given; otherwise TA is read and squared.
  for (u64_t i = 0; i < C; i++) K.fwd_tile(e, flag, stage, i, g, work, vst_row(e, source, i), C, &st, rows);
  for (u64_t j = 0; j < rows_of(g); j++) {
    if (pair)
      VST_product_pair_split(e, L - g, work, vst_row(e, TA, j * C), vst_row(e, TB, j * C), area);
    else
      VST_product_split(e, L - g, work, vst_row(e, TA, j * C), TB ? vst_row(e, TB, j * C) : nullptr, area);
  }
  K.fence();
  // The last g inverse levels send TA's columns to the output stage, and the returned words are
  // ORed.
  setup(&st, area, e, L, g, 0, 0, flag ? VST_TW_PLAIN : VST_TW_HALF, 1);
  u64_t value = 0;
  for (u64_t i = 0; i < C; i++) value |= K.inv_tile(e, flag, out, i, g, work, vst_row(e, TA, i), C, &st, rows);
  return value;
}

void VST_product_split(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB, void* area) {
  split_levels(e, a, work, TA, TB, area, true);
}

void VST_product_pair_split(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB, void* area) {
  if (a <= e->min_depth) {
    if (a == 2 || a == 3) {
      e->kernel_set().pair_table[a - 2](e, work, TA, TB);
      return;
    }
    for (u32_t j = 0; j < e->f; j++) VST_pair_in_table_prime(e, a, work, TA, TB, j);
    return;
  }
  const u32_t E = split_depth(e, a);
  const u64_t c = rows_of(a - E);
  // Both factors take the top E forward levels before the sub-blocks; TB is transformed in place
  // through the const_cast.
  split_forward_top(e, a, E, work, TA, area);
  split_forward_top(e, a, E, work, const_cast<u8_t*>(TB), area);
  for (u64_t j = 0; j < rows_of(E); j++)
    VST_product_pair_split(e, a - E, work, vst_row(e, TA, j * c), vst_row(e, TB, j * c), area);
  const VST_Kernels& K = e->kernel_set();
  VST_TwiddleState st;
  setup(&st, area, e, a, E, 0, 0, VST_TW_PLAIN, 1);
  // Only TA receives the inverse top levels and holds the result.
  for (u64_t i = 0; i < c; i++) K.inv_block(e, E, work, vst_row(e, TA, i), c, &st);
}

void VST_product_in_table(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB) {
  const VST_Kernels& K = e->kernel_set();
  if (a == 2 || a == 3) {
    // A product passes TA, TB, TA and a square passes TA, TA, null. In the per-prime form below,
    // the forward levels read TB when it is given, and the result goes to TA.
    if (TB)
      K.fmul_table[a - 2](e, work, TA, TB, TA);
    else
      K.fmul_table[a - 2](e, work, TA, TA, nullptr);
    return;
  }
  for (u32_t j = 0; j < e->f; j++) VST_product_in_table_prime(e, a, work, TA, TB, j);
}

void VST_product_in_table_prime(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB, u32_t j) {
  if (a < 4) invalid_parameters();
  // The rows of a prime stay in the work area from the forward's first levels
  // to the inverse's last: row r of the operands is work row r, and row 2^a
  // (the area has 2^(max depth) + 1) takes the first operand's unpacked rows.
  const u32_t lo = a / 2, h = a - lo;
  const u64_t c = rows_of(h);
  double* spare = runs(e, work, rows_of(a));
  const VST_PrimeBlock* b = e->prime_block(j);
  u8_t* Aj = prime_run(e, TA, j);
  const u8_t* Sj = TB ? prime_run(e, TB, j) : Aj;
  // The first lo forward levels read the source (TB, or TA for a square) into work columns.
  for (u64_t i = 0; i < c; i++) VST_fwd_pass_in(e, b, lo, runs(e, work, i), c, vst_row(e, Sj, i), c, a, i);
  // Each group of c rows then does its h forward levels, the pointwise step with TA's still-packed
  // rows (a square when other is null), and its h inverse levels.
  for (u64_t o = 0; o < rows_of(a); o += c)
    VST_product_pass(e, b, h, runs(e, work, o), TB ? vst_row(e, (const u8_t*)Aj, o) : nullptr, spare);
  // TA is written only here, after every group has read its rows as the other factor.
  for (u64_t i = 0; i < c; i++) VST_inv_pass_out(e, b, lo, runs(e, work, i), c, vst_row(e, Aj, i), c, a, i);
}

void VST_pair_in_table_prime(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB, u32_t j) {
  // For a >= max_depth, the 2^(a + 1) rows of both factors would exceed the 2^max_depth + 1 work
  // rows, so TA goes through its packed form.
  if (a >= e->max_depth) {
    // TA's prime rows go out with ordinary stores: the fused pass reads them
    // back at once, from the core's caches.
    VST_forward_in_table_prime(e, a, work, TA, j, true);
    VST_product_in_table_prime(e, a, work, TA, TB, j);
    return;
  }
  // TB's rows are work rows 0 .. 2^a - 1 as in VST_product_in_table_prime, TA's
  // the 2^a after them.
  const u32_t lo = a / 2, h = a - lo;
  const u64_t c = rows_of(h);
  const VST_PrimeBlock* b = e->prime_block(j);
  u8_t* Aj = prime_run(e, TA, j);
  const u8_t* Bj = prime_run(e, TB, j);
  double* WA = runs(e, work, rows_of(a));
  for (u64_t i = 0; i < c; i++) VST_fwd_pass_in(e, b, lo, runs(e, WA, i), c, vst_row(e, Aj, i), c, a, i);
  // TA's last h forward levels leave its rows unpacked in work. TB's forward levels and the
  // product with those kept rows then run in place, and the result is packed into TA.
  for (u64_t o = 0; o < rows_of(a); o += c) VST_fwd_pass_keep(e, b, h, runs(e, WA, o));
  for (u64_t i = 0; i < c; i++) VST_fwd_pass_in(e, b, lo, runs(e, work, i), c, vst_row(e, Bj, i), c, a, i);
  for (u64_t o = 0; o < rows_of(a); o += c) VST_product_pass_kept(e, b, h, runs(e, work, o), runs(e, WA, o));
  for (u64_t i = 0; i < c; i++) VST_inv_pass_out(e, b, lo, runs(e, work, i), c, vst_row(e, Aj, i), c, a, i);
}

void VST_fwd_pass_keep(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W) {
  if (a == 2 || a == 3) {
    e->kernel_set().fwd_keep[a - 2](e, b, W);
    return;
  }
  // This works like VST_fwd_pass_out, except that the rows stay unpacked in work.
  const u32_t g1 = a / 2, h1 = a - g1;
  for (u64_t i = 0; i < rows_of(h1); i++) VST_fwd_columns(e, b, g1, rows_of(h1), runs(e, W, i), a, i);
  for (u64_t o = 0; o < rows_of(a); o += rows_of(h1)) VST_fwd_pass_keep(e, b, h1, runs(e, W, o));
}

void VST_product_pass_kept(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W, const double* other) {
  if (a == 2 || a == 3) {
    e->kernel_set().fmul_kept[a - 2](e, b, W, other);
    return;
  }
  const u32_t g1 = a / 2, h1 = a - g1;
  for (u64_t i = 0; i < rows_of(h1); i++) VST_fwd_columns(e, b, g1, rows_of(h1), runs(e, W, i), a, i);
  // The other factor's rows sit at the same offsets as W's, o rows further on for group o.
  for (u64_t o = 0; o < rows_of(a); o += rows_of(h1))
    VST_product_pass_kept(e, b, h1, runs(e, W, o), other + o * e->row_stride * 4);
  for (u64_t i = 0; i < rows_of(h1); i++) VST_inv_columns(e, b, g1, rows_of(h1), runs(e, W, i), a, i);
}

void VST_product_pass(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W, const u8_t* other,
                      double* spare) {
  if (a == 2 || a == 3) {
    e->kernel_set().fmul_rows[a - 2](e, b, W, spare, other);
    return;
  }
  // A group's pointwise step needs all of its forward levels, so g1 forward levels run first, then
  // the groups' recursion, then the same g1 levels inverse.
  const u32_t g1 = a / 2, h1 = a - g1;
  for (u64_t i = 0; i < rows_of(h1); i++) VST_fwd_columns(e, b, g1, rows_of(h1), runs(e, W, i), a, i);
  for (u64_t o = 0; o < rows_of(a); o += rows_of(h1))
    VST_product_pass(e, b, h1, runs(e, W, o), other ? vst_row(e, other, o) : nullptr, spare);
  for (u64_t i = 0; i < rows_of(h1); i++) VST_inv_columns(e, b, g1, rows_of(h1), runs(e, W, i), a, i);
}

u64_t VST_inverse_outer(const VST_TableEntry* e, u8_t flag, VST_OutputStage* stage, u64_t b, u32_t g, u64_t d,
                        double* work, u8_t* T, u64_t stride, u64_t step, u32_t L, u64_t x, s32_t W, void* area,
                        void* rows, BasicParallelizer* framework, u64_t tasks) {
  // With no items nothing is written, and the result is 0.
  if (d == 0) return 0;
  // With at least two slots and two items, the items split into d - d / 2 and d / 2 and the slots
  // into tasks / 2 and the rest; run_two runs both halves. For example, d = 5 and tasks = 3 give
  // lo 3 items on 1 slot and hi 2 items on 2 slots, and hi splits again.
  if (tasks >= 2 && d >= 2) {
    const u64_t d1 = d - d / 2, t1 = tasks / 2;
    VST_InvOuterTask lo, hi;
    for (VST_InvOuterTask* h : {&lo, &hi}) {
      h->entry = e, h->flag = flag, h->stage = stage, h->g = g, h->stride = stride, h->step = step, h->L = L;
      h->W = W, h->framework = framework;
    }
    lo.b = b, lo.d = d1, lo.work = work, lo.T = T, lo.x = x, lo.area = area, lo.rows = rows, lo.tasks = t1;
    hi.b = b + d1, hi.d = d / 2, hi.T = vst_row(e, T, d1 * step), hi.x = x + d1, hi.tasks = tasks - t1;
    // The upper half takes its work, twiddle area and row buffer from slot t1, the first slot it
    // owns.
    hi.work = vst_slot_work(e, work, t1);
    hi.area = vst_slot_twiddles(e, area, t1);
    hi.rows = vst_slot_row(e, rows, t1);
    framework->run_two(lo, hi);
    return lo.result | hi.result;
  }
  const VST_Kernels& K = e->kernel_set();
  u64_t value = 0;
  // Deeper than outer_levels, each item recurses with its own index x + k. Otherwise one state,
  // starting at index x, serves all d tiles in turn.
  if (g > e->outer_levels) {
    for (u64_t k = 0; k < d; k++)
      value |=
          VST_inv_recurse(e, flag, stage, b + k * step, g, work, vst_row(e, T, k * step), stride, L, x + k, area, rows);
    return value;
  }
  VST_TwiddleState st;
  setup(&st, area, e, L, g, x, 0, flag ? VST_TW_PLAIN : VST_TW_HALF, 1);
  for (u64_t k = 0; k < d; k++)
    value |= K.inv_tile(e, flag, stage, b + k * step, g, work, vst_row(e, T, k * step), stride, &st, rows);
  return value;
}

}  // namespace kzp
