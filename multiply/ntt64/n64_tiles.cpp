// The portable instance of the tiles and length-specific kernels: corvo's
// kernels, and the reference that the AVX2 instance is held against.
#include "multiply/ntt64/n64_tiles.h"
#include "multiply/ntt64/n64_tiles_impl.h"
#include "multiply/ntt64/n64_vector_ops.h"

namespace kzp {

namespace n64_block {
template <>
N64_PortableOps::Tw shoup<N64_PortableOps>(const N64_ShoupTwiddle& t);
}  // namespace n64_block

using PortableTiles = n64_tiles::Tiles<N64_PortableOps>;

void n64_fwd_unrolled_portable(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& stage, u64_t src_row,
                               u64_t src_step, u32_t d, u64_t* dest, u64_t dest_step, u32_t g, u64_t index,
                               void* stage_scratch) {
  PortableTiles::fwd_unrolled(e, cyclic, stage, src_row, src_step, d, dest, dest_step, g, index, stage_scratch);
}
u64_t n64_inv_unrolled_portable(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& stage, u64_t dst_row,
                                u64_t dst_step, u32_t d, u64_t* src, u64_t src_step, u32_t g, u64_t index,
                                void* stage_scratch) {
  return PortableTiles::inv_unrolled(e, cyclic, stage, dst_row, dst_step, d, src, src_step, g, index, stage_scratch);
}
void n64_fwd_tile_portable(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& stage, u64_t col, u32_t c,
                           u64_t* tile, u64_t* data, u64_t stride, const N64_TwiddleState* state, void* stage_scratch) {
  PortableTiles::fwd_tile(e, cyclic, stage, col, c, tile, data, stride, state, stage_scratch);
}
u64_t n64_inv_tile_portable(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& stage, u64_t col, u32_t c,
                            u64_t* tile, const u64_t* data, u64_t stride, const N64_TwiddleState* state,
                            void* stage_scratch) {
  return PortableTiles::inv_tile(e, cyclic, stage, col, c, tile, data, stride, state, stage_scratch);
}

#if !defined(TARNEX_X64)
N64_DEFINE_TILE_EXPORTS(N64_PortableOps)
#endif

}  // namespace kzp
