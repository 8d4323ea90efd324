// "FFT" of corvo: the x87 FFT as a Multiplier for each word size. Products up to
// 2^34 bits; the shape of an n-word product is the covering shape of its bits.
// The 64-bit-word form reads its words as twice as many 32-bit words.
#pragma once
#include "multiply/fft/x87/x87_transform.h"
#include "multiply/multiplier.h"

namespace kzp {
namespace x87 {

template <typename W>
class FFT_Multiplier final : public WordMultiplier<W> {
 public:
  FFT_Multiplier() : WordMultiplier<W>(FFT_MAX_BITS, "FFT", "Floating-Point FFT") {}

  // Deepens the set's FFT twiddle table to serve products of bits bits.
  void reserve_table(LookupTableSet& set, u64_t bits) const override;
  // Two transform buffers and the point area: 20 bytes a point (all ones when
  // that passes the address space).
  upL_t get_memory(upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(void* storage, upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(const MulContext& ctx, void* storage, upL_t n) const override;
};

using FFT_Multiplier32 = FFT_Multiplier<u32_t>;
using FFT_Multiplier64 = FFT_Multiplier<u64_t>;

// The kernel row of the build listing: "FFT" and the kernel set "f64v0: Default".
void FFT_print_kernel_label();

}  // namespace x87
}  // namespace kzp
