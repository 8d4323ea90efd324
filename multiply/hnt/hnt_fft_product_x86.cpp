// The pointwise products of long points in the 32-bit program. Its FFT on x87
// doubles does not exist yet, so the products are the Karatsuba products and
// the fold, which are exact; the scratch is that of the FFT length as well, so
// that the transforms keep the memory they will need with the FFT.
#include <algorithm>
#include "multiply/hnt/hnt_fft_product.h"

namespace kzp {

u32_t HNT_fft_sqr(const HNT_Pointwise& pw, u32_t* A, void* scratch) {
  return HNT_karatsuba_sqr_fold(A, pw.n, (u32_t*)scratch);
}

u32_t HNT_fft_mul(const HNT_Pointwise& pw, u32_t* A, const u32_t* B, void* scratch) {
  return HNT_karatsuba_mul_fold(A, B, pw.n, (u32_t*)scratch);
}

u64_t HNT_fft_scratch_bytes(const HNT_Pointwise& pw) {
  return std::max<u64_t>(20 * (u64_t(pw.fft_m) << pw.fft_k), HNT_karatsuba_bytes(pw.n));
}

// The stand-in reads no table.
bool HNT_fft_tables_serve(const HNT_Pointwise&) { return true; }

}  // namespace kzp
