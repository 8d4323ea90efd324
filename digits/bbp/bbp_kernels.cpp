#include "digits/bbp/bbp_kernels.h"
#include <algorithm>
#include <cstring>
#include "digits/bbp/bbp_kernels_impl.h"
#include "digits/bbp/bbp_ops.h"
#include "platform/errors.h"
#include "platform/memory/guarded_block.h"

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

}  // namespace bbp_impl

namespace {

// The limb buffer of one call, freed however the call ends.
class Limbs {
 public:
  explicit Limbs(u64_t L) : data((s64_t*)bbp_impl::zeroed_buffer((upL_t)(32 * L))) {}
  ~Limbs() { bbp_impl::free_buffer(data); }
  Limbs(const Limbs&) = delete;
  Limbs& operator=(const Limbs&) = delete;
  s64_t* const data;
};

// The normalised lanes (every limb in [0, 2^48)) as words: every 4 limbs of a
// lane (192 bits) give 3 words of 64 bits, each split into two 32-bit words,
// most significant first,
//
//   l0 l1 l2 l3  ->  (l0 << 16 | l1 >> 32) (l1 << 32 | l2 >> 16) (l2 << 48 | l3)
//
// each lane shifted right by shift bits, the four added modulo 1.
FixedPointWords lanes_to_words(const s64_t* limbs, u64_t L, u64_t W, u64_t shift) {
  FixedPointWords out(W), lane(W);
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
  return out;
}

}  // namespace

FixedPointWords BBPKernel::term(u64_t m, s64_t e) const {
  // 1/1 is taken as 2 * 1/2; Frac(1) then asks for a shift of -1 bits, which
  // (as an unsigned count) clears the result, as it should.
  if (e <= 0 && m == 1) {
    m = 2;
    e += 1;
  }
  Limbs limbs(L);
  kernels.term(limbs.data, L, m, e);
  return lanes_to_words(limbs.data, L, W, e <= 0 ? (u64_t)-e : 0);
}

FixedPointWords BBPKernel::sum(u64_t mul, u64_t add, s64_t step, s64_t base, s64_t first, s64_t end) const {
  FixedPointWords result(W);
  if (end - first < 1) return result;
  // The terms from split on have exponents of 0 or less: each is 1/m shifted
  // right, taken one at a time. Those before it have exponents of at least
  // -step.
  s64_t split = end;
  if (step * (end - 1) + base < 1) split = std::max(first, base / -step);
  if (split > first) {
    Limbs limbs(L);
    kernels.sum(limbs.data, L, mul, add, step, base, first, split);
    result = lanes_to_words(limbs.data, L, W, 0);
  }
  for (s64_t i = split; i < end; i++) result.add(term(mul * (u64_t)i + add, step * i + base));
  return result;
}

}  // namespace kzp
