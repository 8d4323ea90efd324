// The tile leaves of the 48-bit NTT: the first forward levels of a tile of
// D = 2^c transform rows (c = 2 or 3), rows position + n*v (n < D), from the
// operand through the input stage to the packed transform buffer.
//
// A leaf loads the D rows, all primes, through the stage into consecutive
// working transform rows at work (f unpacked prime rows of c17 row vectors and
// a pad vector each, the pad never touched), then per prime: the weights of a
// negacyclic tile (row n times the n-th power of the root of order 2D, row 0
// left alone), one radix-D decimation in frequency down the tile (natural in,
// bit-reversed out) whose last level is fused with the running twiddles of the
// state (record (j << s) + r multiplies output row r, advanced by its step
// each vector and stored back), and the rows packed, canonical, with
// streaming stores (fenced before the leaf returns) to tile row r of the
// packed buffer (packed + r*v transform rows). No scaling.
//
// The inverse leaves are the transposes: per prime, the D packed rows
// (streaming loads, the next row prefetched) unpacked into the working rows,
// the running twiddles of record (j << s) + n on tile row n fused with the
// first level of a radix-D decimation in time (bit-reversed in, natural out)
// by the inverse roots, then for a negacyclic tile row n times the inverse of
// the n-th power of the root of order 2D; then the output stage's store_row on
// the D working rows in order, answering the OR of its words. Lanes leave
// lazy, within 4p. No scaling here: the stage takes it off.
#pragma once
#include "multiply/c17/c17_block_kernels.h"
#include "multiply/c17/c17_inv_block_kernels.h"
#include "multiply/c17/c17_output_stage.h"
#include "multiply/c17/c17_table_entry.h"
#include "multiply/c17/c17_twiddles.h"
#include "multiply/input_stage.h"
#include "platform/types.h"

namespace kzp {

using C17_ForwardTileLeaf = void (*)(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work,
                                     u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra);

using C17_InverseTileLeaf = u64_t (*)(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                                      const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra);

// The column kernels of a tile of 2^G rows: D = 2^L (L = 2, 3) kernel rows,
// tile rows idx + n*2^(G-L), at scratch + n*row_step unpacked transform rows,
// stage positions pos + n*pos_step. Forward: the stage loads the D rows, a
// negacyclic tile's row j is multiplied by psi^j (psi of order 2^(G+1)), then
// the first L levels of the tile's radix-2 decimation in frequency (pair
// distances 2^(G-1) down to 2^(G-L), at distance 2^t the root w_(t+1)^(j mod
// 2^t)), bit-reversed out. Inverse: the last L levels of the decimation in
// time (bit-reversed in, natural out), psi^-j, then the stage's store_row on
// the D rows in order, answering the OR of its words. The root tables only,
// no twiddle state; no scaling.
//
// One kernel a form, named by its rows (r4, r8), its weights (n: negacyclic)
// and its column (t: a column idx, 1 <= idx < 2^(G-L); without t column 0,
// whose negacyclic row 0 is not multiplied and whose idx is not read).
// Forward inputs within p, inverse ones within 4p.
using C17_ForwardColumn = void (*)(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step,
                                   u64_t* scratch, u64_t row_step, u32_t G, u64_t idx, void* extra);
using C17_InverseColumn = u64_t (*)(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step,
                                    u64_t* scratch, u64_t row_step, u32_t G, u64_t idx, void* extra);

struct C17_TileLeaves {
  const char* name;
  // Cyclic 4 and 8 rows, then weighted (negacyclic) 4 and 8 rows.
  C17_ForwardTileLeaf fwd_r4, fwd_r8, fwd_r4n, fwd_r8n;
  C17_InverseTileLeaf inv_r4, inv_r8, inv_r4n, inv_r8n;
  C17_ForwardColumn fwd_col_r4, fwd_col_r4t, fwd_col_r4n, fwd_col_r4nt;
  C17_ForwardColumn fwd_col_r8, fwd_col_r8t, fwd_col_r8n, fwd_col_r8nt;
  C17_InverseColumn inv_col_r4, inv_col_r4t, inv_col_r4n, inv_col_r4nt;
  C17_InverseColumn inv_col_r8, inv_col_r8t, inv_col_r8n, inv_col_r8nt;
};

// The column kernel of a table for a tile's cyclic flag (nonzero: cyclic),
// L and column index, as the unrolled dispatchers choose it.
C17_ForwardColumn c17_fwd_column(const C17_TileLeaves& leaves, u8_t cyclic, u32_t L, u64_t idx);
C17_InverseColumn c17_inv_column(const C17_TileLeaves& leaves, u8_t cyclic, u32_t L, u64_t idx);

const C17_TileLeaves& c17_tile_leaves();
const C17_TileLeaves& c17_tile_leaves_portable();
const C17_TileLeaves& c17_tile_leaves_avx2();

void C17_fwd_tile_r4(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                     u64_t v, const C17_TwiddleState* state, void* extra);
void C17_fwd_tile_r8(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                     u64_t v, const C17_TwiddleState* state, void* extra);
void C17_fwd_tile_r4n(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                      u64_t v, const C17_TwiddleState* state, void* extra);
void C17_fwd_tile_r8n(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                      u64_t v, const C17_TwiddleState* state, void* extra);

u64_t C17_inv_tile_r4(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                      const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra);
u64_t C17_inv_tile_r8(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                      const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra);
u64_t C17_inv_tile_r4n(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                       const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra);
u64_t C17_inv_tile_r8n(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                       const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra);

void C17_fwd_col_r4(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                    u64_t row_step, u32_t G, u64_t idx, void* extra);
void C17_fwd_col_r4t(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                     u64_t row_step, u32_t G, u64_t idx, void* extra);
void C17_fwd_col_r4n(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                     u64_t row_step, u32_t G, u64_t idx, void* extra);
void C17_fwd_col_r4nt(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra);
void C17_fwd_col_r8(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                    u64_t row_step, u32_t G, u64_t idx, void* extra);
void C17_fwd_col_r8t(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                     u64_t row_step, u32_t G, u64_t idx, void* extra);
void C17_fwd_col_r8n(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                     u64_t row_step, u32_t G, u64_t idx, void* extra);
void C17_fwd_col_r8nt(const C17_TableEntry* entry, const InputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra);
u64_t C17_inv_col_r4(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                     u64_t row_step, u32_t G, u64_t idx, void* extra);
u64_t C17_inv_col_r4t(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra);
u64_t C17_inv_col_r4n(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra);
u64_t C17_inv_col_r4nt(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                       u64_t row_step, u32_t G, u64_t idx, void* extra);
u64_t C17_inv_col_r8(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                     u64_t row_step, u32_t G, u64_t idx, void* extra);
u64_t C17_inv_col_r8t(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra);
u64_t C17_inv_col_r8n(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                      u64_t row_step, u32_t G, u64_t idx, void* extra);
u64_t C17_inv_col_r8nt(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t pos, u64_t pos_step, u64_t* scratch,
                       u64_t row_step, u32_t G, u64_t idx, void* extra);

}  // namespace kzp
