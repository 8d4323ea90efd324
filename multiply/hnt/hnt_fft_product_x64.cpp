// The pointwise products of long points by the 64-bit program's FFT.
#include "multiply/fft/fft_transform.h"
#include "multiply/hnt/hnt_fft_product.h"
#include "multiply/lookup_storage.h"

namespace kzp {

namespace {

// Yields null when the pointwise state has no lookup storage; otherwise the FFT entry of its
// tables, which the products and the coverage test take as is.
const FFT_TableHeader* fft_table(const HNT_Pointwise& pw) {
  if (pw.tables == nullptr) return nullptr;
  return (const FFT_TableHeader*)pw.tables->tables[TABLE_FFT];
}

}  // namespace

u32_t HNT_fft_sqr(const HNT_Pointwise& pw, u32_t* A, void* scratch) {
  // The transform is rebuilt from the state's FFT parameters on every call.
  const FFT_Transform t(fft_table(pw), int(pw.fft_m), int(pw.fft_k), int(pw.fft_b));
  return t.sqr_n(A, pw.n, scratch);
}

u32_t HNT_fft_mul(const HNT_Pointwise& pw, u32_t* A, const u32_t* B, void* scratch) {
  const FFT_Transform t(fft_table(pw), int(pw.fft_m), int(pw.fft_k), int(pw.fft_b));
  return t.mul_n(A, B, pw.n, scratch);
}

// 20 bytes for each of the fft_m * 2^fft_k points: fft_m = 3, fft_k = 10 gives 20 * 3072 = 61440
// bytes.
u64_t HNT_fft_scratch_bytes(const HNT_Pointwise& pw) { return 20 * (u64_t(pw.fft_m) << pw.fft_k); }

bool HNT_fft_tables_serve(const HNT_Pointwise& pw) {
  return fft_header_covers(fft_table(pw), int(pw.fft_m), int(pw.fft_k));
}

}  // namespace kzp
