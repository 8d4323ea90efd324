/*
 * Runs the first forward levels fused with the input stage, and the last inverse levels fused with
 * the output stage, by nested splits. C17_fwd_unrolled halves a column part until a column kernel
 * can take 2 or 3 levels, then closes each split with radix groups. C17_fwd_tile runs the column
 * part on its interleaved columns and then packs the row part with the state's twiddles.
 * C17_fwd_recurse covers levels beyond the tile depth with strided tiles followed by level-driver
 * groups. Each inverse function runs the same steps in reverse order and ORs the output stage's
 * words.
 */
#include "multiply/c17/c17_tile_driver.h"

#include <algorithm>

#include "platform/errors.h"

namespace kzp {

// Levels the tiles do not split are a broken precondition.
static void check_levels(bool ok) {
  if (!ok) assertion_failure("Invalid Function Parameters:   ", "", "");
}

// The radix levels of a column part split again: v levels on every group
// of 2^v consecutive rows (row_step unpacked transform rows apart) and
// prime, the sub-transforms of 2^(G-u) rows at the column.
static void radix_groups(decltype(C17_BlockKernels::fwd_radix) radix, const C17_TableEntry* entry, u32_t u, u32_t v,
                         u64_t* scratch, u64_t row_step, u32_t G, u64_t column) {
  // rw is one unpacked transform row of all primes, in words. Group g starts (g << v)*row_step
  // rows in, and prime j starts 4*j*padded_vectors words into it. For example, with u = 2, v = 2
  // and row_step = 1, the four groups start at rows 0, 4, 8 and 12.
  const u64_t rw = 4 * entry->padded_vectors_all;
  for (u64_t g = 0; g < ((u64_t)1 << u); g++)
    for (u32_t j = 0; j < entry->prime_count; j++)
      radix(entry->prime_blocks + j, v, entry->prime_count * row_step,
            scratch + (g << v) * row_step * rw + 4 * j * entry->padded_vectors, G - u, column);
}

void C17_fwd_unrolled(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u64_t pos, u64_t pos_step,
                      u32_t L, u64_t* scratch, u64_t row_step, u32_t G, u64_t column, void* extra) {
  // Only L >= 4 reaches the split, so u >= 2 and every recursive call passes the check. For
  // example, with L = 5 and G = 7: u = 2 and v = 3, giving eight 2-level calls, where call i
  // starts at row i, steps row_step*8 and uses column + 4i. Three radix levels then run on each of
  // the four groups of eight rows.
  check_levels(L >= 2 && G >= L);
  if (L <= 3)
    return c17_fwd_column(c17_tile_leaves(), cyclic, L, column)(entry, stage, pos, pos_step, scratch, row_step, G,
                                                                column, extra);
  // u levels on the 2^v interleaved columns, then v levels on every group of
  // 2^v consecutive rows: the sub-transforms of 2^(G-u) rows, at this column.
  const u32_t u = L / 2, v = L - u;
  const u64_t n = (u64_t)1 << v, rw = 4 * entry->padded_vectors_all;
  for (u64_t i = 0; i < n; i++)
    C17_fwd_unrolled(entry, cyclic, stage, pos + i * pos_step, pos_step << v, u, scratch + i * row_step * rw,
                     row_step << v, G, column + (i << (G - L)), extra);
  radix_groups(c17_block_kernels().fwd_radix, entry, u, v, scratch, row_step, G, column);
}

u64_t C17_inv_unrolled(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t pos, u64_t pos_step,
                       u32_t L, u64_t* scratch, u64_t row_step, u32_t G, u64_t column, void* extra) {
  check_levels(L >= 2 && G >= L);
  if (L <= 3)
    return c17_inv_column(c17_tile_leaves(), cyclic, L, column)(entry, stage, pos, pos_step, scratch, row_step, G,
                                                                column, extra);
  const u32_t u = L / 2, v = L - u;
  const u64_t n = (u64_t)1 << v, rw = 4 * entry->padded_vectors_all;
  // This is the forward order transposed: the radix groups run first and the column halves after.
  radix_groups(c17_inv_block_kernels().radix, entry, u, v, scratch, row_step, G, column);
  // Each column call returns the OR of its stage words. ORing all of them means a bit set for any
  // row survives into the result.
  u64_t word = 0;
  for (u64_t i = 0; i < n; i++)
    word |= C17_inv_unrolled(entry, cyclic, stage, pos + i * pos_step, pos_step << v, u, scratch + i * row_step * rw,
                             row_step << v, G, column + (i << (G - L)), extra);
  return word;
}

void C17_fwd_tile(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u64_t pos, u32_t L, u64_t* scratch,
                  u64_t* data, u64_t stride, const C17_TwiddleState& state, void* extra) {
  check_levels(L >= 2 && L <= entry->tile_depth && state.levels == L);
  const C17_TileLeaves& K = c17_tile_leaves();
  if (L <= 3) {
    // L = 2 takes a four-row leaf and L = 3 an eight-row one. A nonzero cyclic flag selects the
    // plain leaf; zero selects the negacyclic (n) one.
    const C17_ForwardTileLeaf leaf = L == 2 ? (cyclic ? K.fwd_r4 : K.fwd_r4n) : (cyclic ? K.fwd_r8 : K.fwd_r8n);
    return leaf(entry, stage, pos, scratch, data, stride, &state, extra);
  }
  // u = ceil(L/2). For example, with L = 7: u = 4 and count = 16. Column i covers the eight tile
  // rows i, i+16, ..., at stage positions from pos + i*stride in steps of 16*stride. Then 8 groups
  // of 16 consecutive rows are packed with 4 levels.
  const u32_t u = L - L / 2;
  const u64_t count = (u64_t)1 << u, rw = 4 * entry->padded_vectors_all, trw = 4 * entry->packed_stride;
  for (u64_t i = 0; i < count; i++)
    C17_fwd_unrolled(entry, cyclic, stage, pos + i * stride, stride * count, L / 2, scratch + i * rw, count, L, i,
                     extra);
  // Group g of prime j writes packed rows starting g*count*stride rows in. Its twiddles start at
  // record (j << L) + g*count, because each prime owns 2^L records, one per tile row.
  for (u64_t g = 0; g < ((u64_t)1 << (L - u)); g++)
    for (u32_t j = 0; j < entry->prime_count; j++)
      c17_block_kernels().fwd_pack_levels(entry, entry->prime_blocks + j, u,
                                          scratch + g * count * rw + 4 * j * entry->padded_vectors, entry->prime_count,
                                          data + g * count * stride * trw + 4 * j * entry->packed_vectors, stride,
                                          state.records + ((u64_t)j << L) + g * count);
}

u64_t C17_inv_tile(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t pos, u32_t L, u64_t* scratch,
                   const u64_t* data, u64_t stride, const C17_TwiddleState& state, void* extra) {
  check_levels(L >= 2 && L <= entry->tile_depth && state.levels == L);
  const C17_TileLeaves& K = c17_tile_leaves();
  if (L <= 3) {
    const C17_InverseTileLeaf leaf = L == 2 ? (cyclic ? K.inv_r4 : K.inv_r4n) : (cyclic ? K.inv_r8 : K.inv_r8n);
    return leaf(entry, stage, pos, scratch, data, stride, &state, extra);
  }
  const u32_t u = L - L / 2;
  const u64_t count = (u64_t)1 << u, rw = 4 * entry->padded_vectors_all, trw = 4 * entry->packed_stride;
  // Unpacking through the row levels comes first, mirroring the forward tile.
  for (u64_t g = 0; g < ((u64_t)1 << (L - u)); g++)
    for (u32_t j = 0; j < entry->prime_count; j++)
      c17_inv_block_kernels().unpack_levels(
          entry, entry->prime_blocks + j, u, scratch + g * count * rw + 4 * j * entry->padded_vectors,
          entry->prime_count, data + g * count * stride * trw + 4 * j * entry->packed_vectors, stride,
          state.records + ((u64_t)j << L) + g * count);
  u64_t word = 0;
  for (u64_t i = 0; i < count; i++)
    word |= C17_inv_unrolled(entry, cyclic, stage, pos + i * stride, stride * count, L / 2, scratch + i * rw, count, L,
                             i, extra);
  return word;
}

namespace {

// The tile pass's state: plain or half-index by the flag, with the jump
// exponent X (0: none).
void tile_state(bool forward, u8_t cyclic, C17_TwiddleState& state, C17_TwiddleRecord* twiddles,
                const C17_TableEntry& e, u32_t B, u32_t L, u64_t D, s32_t X) {
  // A nonzero cyclic flag selects the plain state and zero the half-index one, in the requested
  // direction.
  if (forward)
    (cyclic ? C17_twiddles_fwd_w : C17_twiddles_fwd_hw)(state, twiddles, e, B, L, D, X);
  else
    (cyclic ? C17_twiddles_inv_w : C17_twiddles_inv_hw)(state, twiddles, e, B, L, D, X);
}

}  // namespace

void C17_fwd_recurse(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u64_t pos, u32_t L,
                     u64_t* scratch, u64_t* data, u64_t stride, u32_t B, u64_t D, C17_TwiddleRecord* twiddles,
                     void* extra) {
  C17_TwiddleState state;
  // When L fits in one tile, that tile gets a state of all L levels with no jump.
  if (L <= entry->tile_depth) {
    tile_state(true, cyclic, state, twiddles, *entry, B, L, D, 0);
    return C17_fwd_tile(entry, cyclic, stage, pos, L, scratch, data, stride, state, extra);
  }
  // For example, with L = 10 and a tile depth of 8: m = 5 and n = 5, giving 32 tiles. Tile i
  // starts at pos + i*stride, its rows spaced stride*32 apart, and all tiles share one state built
  // with jump exponent B - L.
  const u32_t m = std::min(L / 2, entry->tile_depth), n = L - m;
  const u64_t count = (u64_t)1 << n, trw = 4 * entry->packed_stride;
  tile_state(true, cyclic, state, twiddles, *entry, B, m, D, (s32_t)(B - L));
  for (u64_t i = 0; i < count; i++) {
    C17_fwd_tile(entry, cyclic, stage, pos + i * stride, m, scratch, data + i * stride * trw, stride * count, state,
                 extra);
    // Only a weighted state is advanced between tiles, so each tile gets its own weights; an
    // unweighted state is reused unchanged.
    if (state.weighted) C17_twiddles_jump(state, *entry);
  }
  // The n remaining levels run only after every tile is done, as a pass over 2^(B-m) rows.
  C17_group_levels(true, entry, m, n, scratch, data, stride, B - m, D, twiddles);
}

u64_t C17_inv_recurse(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t pos, u32_t L,
                      u64_t* scratch, u64_t* data, u64_t stride, u32_t B, u64_t D, C17_TwiddleRecord* twiddles,
                      void* extra) {
  C17_TwiddleState state;
  if (L <= entry->tile_depth) {
    tile_state(false, cyclic, state, twiddles, *entry, B, L, D, 0);
    return C17_inv_tile(entry, cyclic, stage, pos, L, scratch, data, stride, state, extra);
  }
  const u32_t m = std::min(L / 2, entry->tile_depth), n = L - m;
  const u64_t count = (u64_t)1 << n, trw = 4 * entry->packed_stride;
  // The order here is groups first, then tiles. The tile state is built only after
  // C17_group_levels, which takes the same twiddles buffer.
  C17_group_levels(false, entry, m, n, scratch, data, stride, B - m, D, twiddles);
  tile_state(false, cyclic, state, twiddles, *entry, B, m, D, (s32_t)(B - L));
  u64_t word = 0;
  for (u64_t i = 0; i < count; i++) {
    word |= C17_inv_tile(entry, cyclic, stage, pos + i * stride, m, scratch, data + i * stride * trw, stride * count,
                         state, extra);
    if (state.weighted) C17_twiddles_jump(state, *entry);
  }
  return word;
}

}  // namespace kzp
