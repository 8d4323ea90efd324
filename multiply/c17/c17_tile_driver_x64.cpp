#include "multiply/c17/c17_tile_driver.h"

#include "platform/errors.h"

namespace kzp {

// Levels the tiles do not split are a broken precondition.
static void check_levels(bool ok) {
  if (!ok) assertion_failure("Invalid Function Parameters:   ", "", "");
}

void C17_fwd_unrolled(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u64_t pos, u64_t pos_step,
                      u32_t L, u64_t* scratch, u64_t row_step, u32_t G, u64_t column, void* extra) {
  check_levels((L == 2 || L == 3) && G >= L);
  c17_tile_leaves().fwd_col[c17_column_form(cyclic == 0, L, column)](entry, stage, pos, pos_step, scratch, row_step,
                                                                      G, column, extra);
}

u64_t C17_inv_unrolled(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t pos, u64_t pos_step,
                       u32_t L, u64_t* scratch, u64_t row_step, u32_t G, u64_t column, void* extra) {
  check_levels((L == 2 || L == 3) && G >= L);
  return c17_tile_leaves().inv_col[c17_column_form(cyclic == 0, L, column)](entry, stage, pos, pos_step, scratch,
                                                                             row_step, G, column, extra);
}

void C17_fwd_tile(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u64_t pos, u32_t L,
                  u64_t* scratch, u64_t* data, u64_t stride, const C17_TwiddleState& state, void* extra) {
  check_levels(L >= 2 && L <= 7 && L <= entry->tile_depth && state.levels == L);
  const C17_TileLeaves& K = c17_tile_leaves();
  if (L <= 3) {
    const C17_ForwardTileLeaf leaf = L == 2 ? (cyclic ? K.fwd_r4 : K.fwd_r4n) : (cyclic ? K.fwd_r8 : K.fwd_r8n);
    return leaf(entry, stage, pos, scratch, data, stride, &state, extra);
  }
  const u32_t u = L - L / 2;
  const u64_t count = (u64_t)1 << u, rw = 4 * entry->padded_vectors_all, trw = 4 * entry->packed_stride;
  for (u64_t i = 0; i < count; i++)
    C17_fwd_unrolled(entry, cyclic, stage, pos + i * stride, stride * count, L / 2, scratch + i * rw, count, L, i,
                     extra);
  for (u64_t g = 0; g < ((u64_t)1 << (L - u)); g++)
    K.fwd_rows(entry, u, scratch + g * count * rw, data + g * count * stride * trw, stride, &state, g * count);
}

u64_t C17_inv_tile(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u64_t pos, u32_t L,
                   u64_t* scratch, const u64_t* data, u64_t stride, const C17_TwiddleState& state, void* extra) {
  check_levels(L >= 2 && L <= 7 && L <= entry->tile_depth && state.levels == L);
  const C17_TileLeaves& K = c17_tile_leaves();
  if (L <= 3) {
    const C17_InverseTileLeaf leaf = L == 2 ? (cyclic ? K.inv_r4 : K.inv_r4n) : (cyclic ? K.inv_r8 : K.inv_r8n);
    return leaf(entry, stage, pos, scratch, data, stride, &state, extra);
  }
  const u32_t u = L - L / 2;
  const u64_t count = (u64_t)1 << u, rw = 4 * entry->padded_vectors_all, trw = 4 * entry->packed_stride;
  for (u64_t g = 0; g < ((u64_t)1 << (L - u)); g++)
    K.inv_rows(entry, u, scratch + g * count * rw, data + g * count * stride * trw, stride, &state, g * count);
  u64_t word = 0;
  for (u64_t i = 0; i < count; i++)
    word |= C17_inv_unrolled(entry, cyclic, stage, pos + i * stride, stride * count, L / 2, scratch + i * rw, count,
                             L, i, extra);
  return word;
}

}  // namespace kzp
