/*
 * Builds once, at compile time, the table of tile-leaf and column kernels over the AVX2 lane
 * policy.
 */
#include "multiply/c17/c17_crt_avx2.h"
#include "multiply/c17/c17_ops_avx2.h"
#include "multiply/c17/c17_tile_leaves_impl.h"

namespace kzp {

const C17_TileLeaves& c17_tile_leaves_avx2() {
  static constexpr C17_TileLeaves table = c17_tile_impl::tile_leaves<C17_Avx2Ops>("AVX2");
  return table;
}

}  // namespace kzp
