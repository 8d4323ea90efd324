// The AVX2 instance of the tiles and length-specific kernels, the one vesk runs.
#include "multiply/ntt64/n64_tiles.h"
#include "multiply/ntt64/n64_tiles_impl.h"
#include "multiply/ntt64/n64_vector_ops_avx2.h"

namespace kzp {

namespace n64_block {
// The explicit specialization has to be declared before Tiles<N64_Avx2Ops> is used below, so that
// the kernels it instantiates call this AVX2 form of shoup instead of instantiating the primary
// template.
template <>
N64_Avx2Ops::Tw shoup<N64_Avx2Ops>(const N64_ShoupTwiddle& t);
}  // namespace n64_block

using Avx2Tiles = n64_tiles::Tiles<N64_Avx2Ops>;

// These plain, non-template entry points pass their arguments unchanged to the matching member of
// the AVX2 Tiles instance, so other files reach the vector kernels without including the
// templates.
void n64_fwd_unrolled_avx2(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& stage, u64_t src_row,
                           u64_t src_step, u32_t d, u64_t* dest, u64_t dest_step, u32_t g, u64_t index,
                           void* stage_scratch) {
  Avx2Tiles::fwd_unrolled(e, cyclic, stage, src_row, src_step, d, dest, dest_step, g, index, stage_scratch);
}
u64_t n64_inv_unrolled_avx2(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& stage, u64_t dst_row,
                            u64_t dst_step, u32_t d, u64_t* src, u64_t src_step, u32_t g, u64_t index,
                            void* stage_scratch) {
  return Avx2Tiles::inv_unrolled(e, cyclic, stage, dst_row, dst_step, d, src, src_step, g, index, stage_scratch);
}
void n64_fwd_tile_avx2(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& stage, u64_t col, u32_t c,
                       u64_t* tile, u64_t* data, u64_t stride, const N64_TwiddleState* state, void* stage_scratch) {
  Avx2Tiles::fwd_tile(e, cyclic, stage, col, c, tile, data, stride, state, stage_scratch);
}
// Returns the OR of the row tops that the output stage reported, as the inverse tile collects
// them.
u64_t n64_inv_tile_avx2(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& stage, u64_t col, u32_t c,
                        u64_t* tile, const u64_t* data, u64_t stride, const N64_TwiddleState* state,
                        void* stage_scratch) {
  return Avx2Tiles::inv_tile(e, cyclic, stage, col, c, tile, data, stride, state, stage_scratch);
}

// Expands the export macro over the AVX2 operations type inside namespace kzp.
N64_DEFINE_TILE_EXPORTS(N64_Avx2Ops)

}  // namespace kzp
