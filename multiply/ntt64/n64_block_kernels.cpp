#include "multiply/ntt64/n64_block_kernels.h"
#include "multiply/ntt64/n64_block_kernels_impl.h"
#include "multiply/ntt64/n64_vector_ops.h"
#include "platform/errors.h"

namespace kzp {

namespace n64_block {
template <>
N64_PortableOps::Tw shoup<N64_PortableOps>(const N64_ShoupTwiddle& t) {
  return {{t.w[0], t.w[1], t.w[2], t.w[3]}, {t.c[0], t.c[1], t.c[2], t.c[3]}};
}
void check_levels(const N64_TableEntry* e, u32_t c) {
  if (c < 2 || (s32_t)c > e->dmax) assertion_failure("Invalid Function Parameters:   ", "", "");
}
}  // namespace n64_block

void n64_fwd_block_portable(const N64_TableEntry* e, u32_t c, u64_t* s, u64_t* d, u64_t g, const N64_TwiddleState* st) {
  n64_block::check_levels(e, c);
  n64_block::Kernels<N64_PortableOps>::fwd_block(e, c, s, d, g, st);
}
void n64_inv_block_portable(const N64_TableEntry* e, u32_t c, u64_t* s, u64_t* d, u64_t g, const N64_TwiddleState* st) {
  n64_block::check_levels(e, c);
  n64_block::Kernels<N64_PortableOps>::inv_block(e, c, s, d, g, st);
}

#if !defined(TARNEX_X64)
N64_DEFINE_BLOCK_EXPORTS(N64_PortableOps)
#endif

}  // namespace kzp
