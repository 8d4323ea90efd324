/*
 * Inverts packed transform rows and feeds them to the output stage. C17_inverse_split recurses on
 * contiguous sub-blocks until the in-table kernels fit, then finishes the remaining levels down
 * the columns. inverse_single unpacks every row of every prime into the scratch, applies the
 * pointwise square or product, inverts there and stores each row. inverse_serial splits into 2^t
 * sub-blocks and leaves the last t levels to C17_inverse_outer. That function either halves the
 * columns and task shares across two tasks, or walks the columns itself, tiled or recursive. Every
 * path ORs the words it is given.
 */
#include "multiply/c17/c17_inverse_passes.h"

#include <algorithm>

#include "multiply/c17/c17_tile_driver.h"
#include "platform/errors.h"

namespace kzp {

void C17_inverse_split(const C17_TableKernels& K, const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                       const u64_t* block_b, C17_TwiddleRecord* twiddles) {
  if (a <= entry->depth_a) {
    if (block_b == nullptr) return K.inverse_fsqr_in_table(entry, a, scratch, block);
    return K.inverse_fmul_in_table(entry, a, scratch, block, block_b);
  }
  // This check is reached only when a exceeds the in-table depth.
  if (a < 4) assertion_failure("Invalid Function Parameters:   ", "", "");
  // The sub-blocks of g contiguous rows first, then the last b levels down
  // the g columns of 2^b rows, g rows apart.
  const u32_t b = std::min(entry->depth_b, a - 2);
  // b is at most a - 2, so each sub-block keeps at least two levels. For example, a = 10 with
  // depth_b = 6 gives b = 6 and g = 16, which is 64 sub-blocks of 16 rows, each row
  // 4*packed_stride words.
  const u64_t g = (u64_t)1 << (a - b), row = 4 * entry->packed_stride;
  // A sub-block still deeper than depth_a splits again. Because this is decimation in time, all
  // sub-blocks must be finished before the column levels below.
  for (u64_t j = 0; j < ((u64_t)1 << b); j++)
    C17_inverse_split(K, entry, a - b, scratch, block + j * g * row, block_b ? block_b + j * g * row : nullptr,
                      twiddles);
  C17_TwiddleState state;
  C17_twiddles_inv(state, twiddles, *entry, a, b, 0);
  // Column i starts at row i with stride g rows. The one state is handed to each of the g column
  // calls in index order.
  for (u64_t i = 0; i < g; i++) K.inv_block(entry, b, scratch, block + i * row, g, &state);
}

void C17_inverse_fsqr_split(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                            C17_TwiddleRecord* twiddles) {
  C17_inverse_split(c17_table_kernels(), entry, a, scratch, block, nullptr, twiddles);
}
void C17_inverse_fmul_split(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block, const u64_t* block_b,
                            C17_TwiddleRecord* twiddles) {
  C17_inverse_split(c17_table_kernels(), entry, a, scratch, block, block_b, twiddles);
}

namespace {

u64_t inverse_single(const C17_TableEntry* entry, C17_OutputStage* stage, u32_t a, u64_t* scratch, u64_t* buffer_a,
                     const u64_t* buffer_b, void* work) {
  // The single path needs the whole transform both in-table and within one tile.
  if (a < 4 || a > entry->depth_a || a > entry->tile_depth)
    assertion_failure("Invalid Function Parameters:   ", "", "");
  const C17_TableKernels& K = c17_table_kernels();
  // rw is the scratch row stride holding every prime's unpacked vectors, and trw is the packed row
  // stride.
  const u64_t rows = (u64_t)1 << a, rw = 4 * entry->padded_vectors_all, trw = 4 * entry->packed_stride;
  for (u32_t j = 0; j < entry->prime_count; j++) {
    const C17_PrimeBlock* pb = entry->prime_blocks + j;
    // at locates prime j inside a packed row, and first locates its slot in scratch row 0.
    const u64_t at = 4 * j * entry->packed_vectors;
    u64_t* first = scratch + 4 * j * entry->padded_vectors;
    for (u64_t i = 0; i < rows; i++) {
      u64_t* row = first + i * rw;
      K.unpack_row(pb, buffer_a + i * trw + at, row);
      if (buffer_b == nullptr) {
        pb->row_sqr(pb, row);
      } else {
        // work serves as a one-row buffer for B's unpacked row.
        K.unpack_row(pb, buffer_b + i * trw + at, (u64_t*)work);
        pb->row_mul(pb, row, (const u64_t*)work);
      }
    }
    K.inv_in_scratch(pb, a, entry->prime_count, first, a, 0);
  }
  // The rows are stored only after all primes are inverted, since each scratch row holds every
  // prime.
  u64_t word = 0;
  for (u64_t i = 0; i < rows; i++) word |= stage->store_row(scratch + i * rw, i, work);
  return word;
}

u64_t inverse_serial(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u32_t a, u32_t t, u64_t* scratch,
                     u64_t* buffer_a, const u64_t* buffer_b, C17_TwiddleRecord* twiddles, void* work) {
  // For example, a = 12 and t = 4 give 16 sub-blocks of count = 256 rows.
  const u64_t count = (u64_t)1 << (a - t), trw = 4 * entry->packed_stride;
  for (u64_t j = 0; j < ((u64_t)1 << t); j++)
    C17_inverse_split(c17_table_kernels(), entry, a - t, scratch, buffer_a + j * count * trw,
                      buffer_b ? buffer_b + j * count * trw : nullptr, twiddles);
  // With u = 1 the outer step never splits, so the null framework is never used. Its d = count
  // columns are column k starting at row k, count rows apart.
  return C17_inverse_outer(entry, cyclic, stage, 0, t, count, scratch, buffer_a, count, a, 0, twiddles, work, nullptr,
                           1);
}

}  // namespace

u64_t C17_inverse_fsqr_single(const C17_TableEntry* entry, C17_OutputStage* stage, u32_t a, u64_t* scratch,
                              u64_t* buffer, void* work) {
  return inverse_single(entry, stage, a, scratch, buffer, nullptr, work);
}
u64_t C17_inverse_fmul_single(const C17_TableEntry* entry, C17_OutputStage* stage, u32_t a, u64_t* scratch,
                              u64_t* buffer_a, const u64_t* buffer_b, void* work) {
  return inverse_single(entry, stage, a, scratch, buffer_a, buffer_b, work);
}
u64_t C17_inverse_fsqr_serial(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u32_t a, u32_t t,
                              u64_t* scratch, u64_t* buffer, C17_TwiddleRecord* twiddles, void* work) {
  return inverse_serial(entry, cyclic, stage, a, t, scratch, buffer, nullptr, twiddles, work);
}
u64_t C17_inverse_fmul_serial(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u32_t a, u32_t t,
                              u64_t* scratch, u64_t* buffer_a, const u64_t* buffer_b, C17_TwiddleRecord* twiddles,
                              void* work) {
  return inverse_serial(entry, cyclic, stage, a, t, scratch, buffer_a, buffer_b, twiddles, work);
}

u64_t C17_inverse_outer(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t b0, u32_t t, u64_t d,
                        u64_t* scratch, u64_t* T, u64_t count, u32_t a, u64_t l0, C17_TwiddleRecord* twiddles,
                        void* work, BasicParallelizer* framework, u64_t u) {
  if (d == 0) return 0;
  const u64_t trw = 4 * entry->packed_stride;
  if (u >= 2 && d >= 2) {
    // The first half takes the larger share of columns and the smaller share of tasks. For
    // example, d = 5 and u = 3 give 3 columns with 1 task, then 2 columns with 2 tasks.
    const u64_t d1 = d - d / 2, u1 = u / 2;
    C17_InverseOuterTask first(entry, cyclic, stage, b0, t, d1, scratch, T, count, a, l0, twiddles, work, framework,
                               u1);
    // The second half starts d1 columns, and so d1 rows, later. Its scratch, twiddles and work
    // start after the first half's u1 shares, so the two halves use separate buffers.
    C17_InverseOuterTask second(entry, cyclic, stage, b0 + d1, t, d / 2, scratch + u1 * 4 * entry->rows_vectors_b,
                                T + d1 * trw, count, a, l0 + d1, twiddles + u1 * entry->prime_rows_b,
                                (char*)work + u1 * 32 * entry->stage_vectors, framework, u - u1);
    framework->run_two(first, second);
    return first.result | second.result;
  }
  u64_t word = 0;
  // Here each column is finished separately by C17_inv_recurse.
  if (t > entry->tile_depth) {
    for (u64_t k = 0; k < d; k++)
      word |= C17_inv_recurse(entry, cyclic, stage, b0 + k, t, scratch, T + k * trw, count, a, l0 + k, twiddles, work);
    return word;
  }
  // Column k is block l0 + k of the tile pass: one state walks them in order.
  C17_TwiddleState state;
  (cyclic ? C17_twiddles_inv : C17_twiddles_inv_h)(state, twiddles, *entry, a, t, l0);
  for (u64_t k = 0; k < d; k++)
    word |= C17_inv_tile(entry, cyclic, stage, b0 + k, t, scratch, T + k * trw, count, state, work);
  return word;
}

}  // namespace kzp
