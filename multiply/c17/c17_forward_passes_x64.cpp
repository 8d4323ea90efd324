/*
 * Runs the forward levels by recursion on packed rows. C17_forward_split sends a block within the
 * in-table depth to the in-table kernel; otherwise it runs up to depth_b outer levels with the
 * block kernels and then recurses on each contiguous sub-block. C17_forward_single loads every row
 * through the input stage and transforms one prime at a time in the scratch. C17_forward_serial
 * runs the first t levels as tiles, or through the recursive tile driver beyond the tile depth,
 * and then splits. The split and serial passes reuse one scratch and one twiddle buffer, one step
 * after another.
 */
#include "multiply/c17/c17_forward_passes.h"

#include <algorithm>

#include "multiply/c17/c17_tile_driver.h"
#include "platform/errors.h"

namespace kzp {

void C17_forward_split(const C17_TableKernels& K, const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                       C17_TwiddleRecord* twiddles) {
  if (a <= entry->depth_a) return K.forward_in_table(entry, a, scratch, block);
  if (a < 4) assertion_failure("Invalid Function Parameters:   ", "", "");
  // b outer levels down g columns of 2^b rows, g rows apart; then the 2^b
  // sub-blocks of g contiguous rows, which no longer meet.
  const u32_t b = std::min(entry->depth_b, a - 2);
  // g is both the stride between a column's rows and the size of each later sub-block; row is one
  // packed transform row in words.
  const u64_t g = (u64_t)1 << (a - b), row = 4 * entry->packed_stride;
  C17_TwiddleState state;
  C17_twiddles_fwd(state, twiddles, *entry, a, b, 0);
  // The same twiddle state is passed to the columns in order i = 0 .. g-1.
  for (u64_t i = 0; i < g; i++) K.fwd_block(entry, b, scratch, block + i * row, g, &state);
  // The sub-blocks share the scratch and the twiddle buffer, so they run only after every column
  // and one at a time.
  for (u64_t j = 0; j < ((u64_t)1 << b); j++)
    C17_forward_split(K, entry, a - b, scratch, block + j * g * row, twiddles);
}

void C17_forward_split(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                       C17_TwiddleRecord* twiddles) {
  C17_forward_split(c17_table_kernels(), entry, a, scratch, block, twiddles);
}

void C17_forward_single(const C17_TableEntry* entry, const InputStage* stage, u32_t a, u64_t* scratch, u64_t* buffer,
                        void* work) {
  if (a < 4 || a > entry->depth_a || a > entry->tile_depth)
    assertion_failure("Invalid Function Parameters:   ", "", "");
  const C17_TableKernels& K = c17_table_kernels();
  // rw is one unpacked row of all primes in the scratch; trw is one packed transform row in the
  // buffer.
  const u64_t rows = (u64_t)1 << a, rw = 4 * entry->padded_vectors_all, trw = 4 * entry->packed_stride;
  // Every row is loaded before any level runs, because each prime's transform reads all 2^a rows.
  for (u64_t i = 0; i < rows; i++) stage->load(scratch + i * rw, i, work);
  for (u32_t j = 0; j < entry->prime_count; j++) {
    const C17_PrimeBlock* pb = entry->prime_blocks + j;
    u64_t* first = scratch + 4 * j * entry->padded_vectors;
    K.fwd_in_scratch(pb, a, entry->prime_count, first, a, 0);
    // Each transformed row is packed into prime j's part of buffer row i, at an offset of
    // j*packed_vectors vectors.
    for (u64_t i = 0; i < rows; i++)
      K.fwd_row_output(pb, first + i * rw, buffer + i * trw + 4 * j * entry->packed_vectors);
  }
}

void C17_forward_serial(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u32_t a, u32_t t,
                        u64_t* scratch, u64_t* buffer, C17_TwiddleRecord* twiddles, void* work) {
  // For example, a = 12 and t = 4 give 256 columns of 16 rows, 256 rows apart, then 16 sub-blocks
  // of 256 contiguous rows.
  const u64_t count = (u64_t)1 << (a - t), trw = 4 * entry->packed_stride;
  // Column i is block i of the tile pass: one state walks them in order.
  if (t <= entry->tile_depth) {
    C17_TwiddleState state;
    (cyclic ? C17_twiddles_fwd : C17_twiddles_fwd_h)(state, twiddles, *entry, a, t, 0);
    for (u64_t i = 0; i < count; i++)
      C17_fwd_tile(entry, cyclic, stage, i, t, scratch, buffer + i * trw, count, state, work);
  } else {
    // Beyond the tile depth, each column goes through the recursive driver with the twiddle buffer
    // instead of one shared state.
    for (u64_t i = 0; i < count; i++)
      C17_fwd_recurse(entry, cyclic, stage, i, t, scratch, buffer + i * trw, count, a, i, twiddles, work);
  }
  // The remaining a - t levels run on each of the 2^t sub-blocks of count contiguous rows.
  for (u64_t j = 0; j < ((u64_t)1 << t); j++)
    C17_forward_split(entry, a - t, scratch, buffer + j * count * trw, twiddles);
}

}  // namespace kzp
