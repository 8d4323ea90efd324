// The pointwise products of long points in the 32-bit program, by its FFT on
// x87 doubles: the transform whose capacity is exactly the point's 32n bits
// forms the square or product modulo 2^(32n)+1 directly.
#include "multiply/fft/x87/x87_transform.h"
#include "multiply/hnt/hnt_fft_product.h"
#include "multiply/lookup_storage.h"

namespace kzp {

namespace {

u32_t size_type_of(const HNT_Pointwise& pw) {
  return pw.fft_m == 1 ? 4 * pw.fft_k : pw.fft_m == 3 ? 4 * pw.fft_k + 6 : 4 * pw.fft_k + 9;
}

const x87::FFT_TwiddleSet* fft_table(const HNT_Pointwise& pw) {
  if (pw.tables == nullptr) return nullptr;
  return static_cast<const x87::FFT_TwiddleSet*>(pw.tables->tables[TABLE_FFT]);
}

}  // namespace

u32_t HNT_fft_sqr(const HNT_Pointwise& pw, u32_t* A, void* scratch) {
  const x87::FFT_Transform t(fft_table(pw), size_type_of(pw), pw.fft_b);
  return t.sqr_n(A, upL_t(pw.n), scratch);
}

u32_t HNT_fft_mul(const HNT_Pointwise& pw, u32_t* A, const u32_t* B, void* scratch) {
  const x87::FFT_Transform t(fft_table(pw), size_type_of(pw), pw.fft_b);
  return t.mul_n(A, B, upL_t(pw.n), scratch);
}

// The point area and two transform buffers: 20 bytes a point.
u64_t HNT_fft_scratch_bytes(const HNT_Pointwise& pw) { return 20 * (u64_t(pw.fft_m) << pw.fft_k); }

bool HNT_fft_tables_serve(const HNT_Pointwise& pw) { return x87::FFT_table_serves(fft_table(pw), size_type_of(pw)); }

}  // namespace kzp
