// The AVX2 instance of the block kernels, the one vesk runs.
#include "multiply/ntt64/n64_block_kernels.h"
#include "multiply/ntt64/n64_block_kernels_impl.h"
#include "multiply/ntt64/n64_vector_ops_avx2.h"

namespace kzp {

namespace n64_block {
// Builds the vector twiddle from a Shoup twiddle record by loading each of its four fields, w,
// w_sw, c and c_sw, as one vector.
template <>
N64_Avx2Ops::Tw shoup<N64_Avx2Ops>(const N64_ShoupTwiddle& t) {
  return {N64_Lanes::load(t.w), N64_Lanes::load(t.w_sw), N64_Lanes::load(t.c), N64_Lanes::load(t.c_sw)};
}
}  // namespace n64_block

void n64_fwd_block_avx2(const N64_TableEntry* e, u32_t c, u64_t* s, u64_t* d, u64_t g, const N64_TwiddleState* st) {
  n64_block::check_levels(e, c);
  n64_block::Kernels<N64_Avx2Ops>::fwd_block(e, c, s, d, g, st);
  // The kernels' streaming stores are weakly ordered; the fence makes them visible to other
  // threads before the wrapper returns.
  _mm_sfence();
}
void n64_inv_block_avx2(const N64_TableEntry* e, u32_t c, u64_t* s, u64_t* d, u64_t g, const N64_TwiddleState* st) {
  n64_block::check_levels(e, c);
  n64_block::Kernels<N64_Avx2Ops>::inv_block(e, c, s, d, g, st);
  _mm_sfence();
}

N64_DEFINE_BLOCK_EXPORTS(N64_Avx2Ops)

}  // namespace kzp
