#include "digits/bbp/bbp_kernels.h"
#include <algorithm>
#include <cstring>
#include "digits/bbp/bbp_kernels_impl.h"
#include "digits/bbp/bbp_ops.h"
#include "platform/errors.h"
#include "platform/guarded_block.h"

namespace kzp {

BBPKernel::BBPKernel(u64_t words, const BBP_Kernels& table)
    : W(words), L(std::max<u64_t>(2, (32 * words + 47) / 48)), kernels(table) {}

const BBP_Kernels& bbp_kernels_portable() {
  static constexpr BBP_Kernels table = bbp_impl::BBPAlgorithms<bbp_impl::BBPPortableOps>::table("f64v0_Default");
  return table;
}

const BBP_Kernels& bbp_kernels() {
#if defined(TARNEX_X64)
  return bbp_kernels_avx2();
#else
  return bbp_kernels_portable();
#endif
}

namespace bbp_impl {

void warn_modulus_limit() { print_error("Maximum coefficient size of 2^49 has been exceeded."); }

void* zeroed_buffer(upL_t bytes) {
  void* p = plain_aligned_malloc(bytes, 64);
  if (p == nullptr) memory_allocation_failure();
  std::memset(p, 0, bytes);
  return p;
}

void free_buffer(void* p) { plain_aligned_free(p); }

// Every 4 limbs of a lane (192 bits) give 3 words of 64 bits, each split into
// two 32-bit words, most significant first:
//
//   l0 l1 l2 l3  ->  (l0 << 16 | l1 >> 32) (l1 << 32 | l2 >> 16) (l2 << 48 | l3)
void lanes_to_words(s64_t* limbs, u64_t L, u64_t shift, FixedPointWords& out) {
  const u64_t W = out.size();
  FixedPointWords lane(W);
  for (int j = 0; j < 4; j++) {
    auto limb = [&](u64_t i) -> u64_t { return i < L ? (u64_t)limbs[4 * i + j] : 0; };
    u64_t w = 0;
    for (u64_t g = 0; w < W; g += 4) {
      const u64_t l0 = limb(g), l1 = limb(g + 1), l2 = limb(g + 2), l3 = limb(g + 3);
      const u64_t packed[3] = {l0 << 16 | l1 >> 32, l1 << 32 | l2 >> 16, l2 << 48 | l3};
      for (int p = 0; p < 3 && w < W; p++) {
        lane[(upL_t)w++] = (u32_t)(packed[p] >> 32);
        if (w < W) lane[(upL_t)w++] = (u32_t)packed[p];
      }
    }
    lane.shift_right(shift);
    out.add(lane);
  }
  std::memset(limbs, 0, (upL_t)(32 * L));
}

}  // namespace bbp_impl
}  // namespace kzp
