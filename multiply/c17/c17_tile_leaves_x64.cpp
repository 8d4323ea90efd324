/*
 * Builds the portable table of tile-leaf and column kernels and routes the exported C17_ kernel
 * functions through one active table. Each C17_fwd_tile_*, C17_inv_tile_*, C17_fwd_col_* and
 * C17_inv_col_* function passes its arguments unchanged to the matching slot of c17_tile_leaves(),
 * which always answers the AVX2 table. The portable table is reached only through
 * c17_tile_leaves_portable(). The inverse forms return the OR of the words the output stage's
 * store_row calls gave, for the caller's redundancy check. c17_fwd_column and c17_inv_column pick
 * a column kernel from a table the caller passes, by cyclic flag, level count L and column index.
 */
#include "multiply/c17/c17_ops.h"
#include "multiply/c17/c17_tile_leaves_impl.h"

namespace kzp {

// A function-local static constexpr, so the table is a constant built once from tile_leaves, whose
// first field holds the name given here.
const C17_TileLeaves& c17_tile_leaves_portable() {
  static constexpr C17_TileLeaves table = c17_tile_impl::tile_leaves<C17_PortableOps>("Portable");
  return table;
}

// The engine exists in vesk only, whose kernels are the AVX2 ones.
const C17_TileLeaves& c17_tile_leaves() { return c17_tile_leaves_avx2(); }

// Every wrapper fetches the active table on each call and calls through its slot, so the choice of
// table is made inside c17_tile_leaves() alone.
void C17_fwd_tile_r4(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                     u64_t v, const C17_TwiddleState* state, void* extra) {
  c17_tile_leaves().fwd_r4(entry, stage, position, work, packed, v, state, extra);
}
// The r8 tile forms work on 2^3 rows per prime and the r4 forms on 2^2, the c of the template's
// fwd and inv.
void C17_fwd_tile_r8(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                     u64_t v, const C17_TwiddleState* state, void* extra) {
  c17_tile_leaves().fwd_r8(entry, stage, position, work, packed, v, state, extra);
}
// The n forms are the ones c17_fwd_column and c17_inv_column hand out for cyclic 0, the weighted
// negacyclic tiles.
void C17_fwd_tile_r4n(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                      u64_t v, const C17_TwiddleState* state, void* extra) {
  c17_tile_leaves().fwd_r4n(entry, stage, position, work, packed, v, state, extra);
}
void C17_fwd_tile_r8n(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                      u64_t v, const C17_TwiddleState* state, void* extra) {
  c17_tile_leaves().fwd_r8n(entry, stage, position, work, packed, v, state, extra);
}
// The inverse tile leaves unpack the packed rows, run the twiddled passes, and return the OR of
// the stage's stored row words; zero when every stored word is zero.
u64_t C17_inv_tile_r4(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                      const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra) {
  return c17_tile_leaves().inv_r4(entry, stage, position, work, packed, v, state, extra);
}
u64_t C17_inv_tile_r8(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                      const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra) {
  return c17_tile_leaves().inv_r8(entry, stage, position, work, packed, v, state, extra);
}
u64_t C17_inv_tile_r4n(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                       const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra) {
  return c17_tile_leaves().inv_r4n(entry, stage, position, work, packed, v, state, extra);
}
u64_t C17_inv_tile_r8n(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                       const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra) {
  return c17_tile_leaves().inv_r8n(entry, stage, position, work, packed, v, state, extra);
}

// Column 0 has forms of its own, without the output twiddles.
C17_ForwardColumn c17_fwd_column(const C17_TileLeaves& K, u8_t cyclic, u32_t L, u64_t idx) {
  // cyclic != 0 selects the unweighted forms and zero the n forms. Within each, L == 2 picks the
  // 4-row kernel and any other L the 8-row one, and idx 0 the untwiddled form. Example: cyclic 0,
  // L 3, idx 5 gives fwd_col_r8nt.
  if (cyclic != 0) {
    // The twiddled forms read idx as the column and run r8_col or the twiddled radix pass, so
    // column 0 needs its own untwiddled slot, which ignores idx.
    if (L == 2) return idx == 0 ? K.fwd_col_r4 : K.fwd_col_r4t;
    return idx == 0 ? K.fwd_col_r8 : K.fwd_col_r8t;
  }
  if (L == 2) return idx == 0 ? K.fwd_col_r4n : K.fwd_col_r4nt;
  return idx == 0 ? K.fwd_col_r8n : K.fwd_col_r8nt;
}
// Same choice as c17_fwd_column over the inverse slots. In the template the untwiddled inverse
// columns pass column 0 to r4 and r8 whatever idx holds.
C17_InverseColumn c17_inv_column(const C17_TileLeaves& K, u8_t cyclic, u32_t L, u64_t idx) {
  if (cyclic != 0) {
    if (L == 2) return idx == 0 ? K.inv_col_r4 : K.inv_col_r4t;
    return idx == 0 ? K.inv_col_r8 : K.inv_col_r8t;
  }
  if (L == 2) return idx == 0 ? K.inv_col_r4n : K.inv_col_r4nt;
  return idx == 0 ? K.inv_col_r8n : K.inv_col_r8nt;
}

// pos and pos_step place the column's rows in the stage. row_step spaces them in scratch, row_step
// * 4 * padded_vectors_all words apart. G is the tile's level count, and idx is read only by the t
// forms.
void C17_fwd_col_r4(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                    u64_t row_step, u32_t G, u64_t idx, void* extra) {
  c17_tile_leaves().fwd_col_r4(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

void C17_fwd_col_r4t(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                     u64_t row_step, u32_t G, u64_t idx, void* extra) {
  c17_tile_leaves().fwd_col_r4t(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

void C17_fwd_col_r4n(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                     u64_t row_step, u32_t G, u64_t idx, void* extra) {
  c17_tile_leaves().fwd_col_r4n(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

void C17_fwd_col_r4nt(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra) {
  c17_tile_leaves().fwd_col_r4nt(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

void C17_fwd_col_r8(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                    u64_t row_step, u32_t G, u64_t idx, void* extra) {
  c17_tile_leaves().fwd_col_r8(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

void C17_fwd_col_r8t(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                     u64_t row_step, u32_t G, u64_t idx, void* extra) {
  c17_tile_leaves().fwd_col_r8t(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

void C17_fwd_col_r8n(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                     u64_t row_step, u32_t G, u64_t idx, void* extra) {
  c17_tile_leaves().fwd_col_r8n(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

void C17_fwd_col_r8nt(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra) {
  c17_tile_leaves().fwd_col_r8nt(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

// The inverse column forms return the OR of the stage words stored for the column's 2^L rows,
// which the caller feeds to the redundancy check.
u64_t C17_inv_col_r4(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                     u64_t row_step, u32_t G, u64_t idx, void* extra) {
  return c17_tile_leaves().inv_col_r4(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

u64_t C17_inv_col_r4t(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra) {
  return c17_tile_leaves().inv_col_r4t(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

u64_t C17_inv_col_r4n(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra) {
  return c17_tile_leaves().inv_col_r4n(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

u64_t C17_inv_col_r4nt(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                       u64_t row_step, u32_t G, u64_t idx, void* extra) {
  return c17_tile_leaves().inv_col_r4nt(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

u64_t C17_inv_col_r8(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                     u64_t row_step, u32_t G, u64_t idx, void* extra) {
  return c17_tile_leaves().inv_col_r8(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

u64_t C17_inv_col_r8t(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra) {
  return c17_tile_leaves().inv_col_r8t(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

u64_t C17_inv_col_r8n(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra) {
  return c17_tile_leaves().inv_col_r8n(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

u64_t C17_inv_col_r8nt(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                       u64_t row_step, u32_t G, u64_t idx, void* extra) {
  return c17_tile_leaves().inv_col_r8nt(entry, stage, pos, pos_step, scratch, row_step, G, idx, extra);
}

}  // namespace kzp
