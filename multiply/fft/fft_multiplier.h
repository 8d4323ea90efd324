// "FFT": the floating-point FFT as a Multiplier for each word size (64-bit
// program). Products up to FFT_MAX_BITS bits; the shape comes from the size table.
#pragma once
#include "multiply/fft/fft_transform.h"

#if defined(TARNEX_X64)
namespace kzp {

template <typename W>
class FFT_Multiplier final : public WordMultiplier<W> {
 public:
  FFT_Multiplier() : WordMultiplier<W>(FFT_MAX_BITS, "FFT", "Floating-Point FFT") {}

  // Deepens the set's FFT table to serve products of bits bits.
  void reserve_table(LookupTableSet& set, u64_t bits) const override;
  // Two buffers and the point array of the shape for n words: 20 bytes a point.
  upL_t get_memory(upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(void* storage, upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(const MulContext& ctx, void* storage, upL_t n) const override;
};

using FFT_Multiplier32 = FFT_Multiplier<u32_t>;
using FFT_Multiplier64 = FFT_Multiplier<u64_t>;

}  // namespace kzp
#endif
