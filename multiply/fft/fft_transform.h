// The transform object of one FFT shape (the 64-bit program's FFT). It owns
// nothing: buffers, scratch and the built twiddle table belong to the caller, so
// it is built in place and dropped without clean-up.
//
// A product of two operands needs two transform buffers (buffer_bytes each) and
// the point array (scratch_bytes): 20 bytes per point.
#pragma once
#include "multiply/fft/fft_parameters.h"
#include "multiply/fft/fft_twiddles.h"
#include "platform/types.h"

#if defined(TARNEX_X64)
#include "multiply/multiplier.h"

namespace kzp {

class FFT_Transform final : public BasicTransform32 {
 public:
  // length_bits: the product length the transform was made for (the capacity
  // when made from a shape); buffer_bytes: 8 per point; scratch_bytes: 4 per point.
  u64_t capacity = 0;  // bits the transform holds
  FFT_Parameters params;
  const FFT_TableHeader* table = nullptr;

  explicit FFT_Transform(const FFT_Parameters& p, const FFT_TableHeader* table_ = nullptr);
  // For a product of n bits from the size table; code -4 beyond it.
  FFT_Transform(u64_t n_bits, const FFT_TableHeader* table_);
  // The exact shape of n bits (codes -3 and -4); no table.
  static FFT_Transform exact(u64_t n_bits);
  // Row i of a table; no table.
  static FFT_Transform from_row(const FFT_TableRow* rows, int i);
  // Explicit shape.
  FFT_Transform(const FFT_TableHeader* table_, int m, int k, int b);

  const char* get_name() const override { return "FFT"; }
  // Same number of points and the same width.
  bool same_parameters(const BasicTransform& other) const override;

  using BasicTransform32::forward;
  using BasicTransform32::inverse_fmul;
  using BasicTransform32::inverse_fsqr;
  // Operand A (AL 32-bit words) into transform buffer T (8N bytes), through the
  // point array P (4N bytes).
  void forward(void* T, const u32_t* A, upL_t AL, void* P) override;
  // Square (product) and inverse; words [start, end) of the result go to out.
  // B is only read and may be A.
  void inverse_fsqr(void* T, u32_t* out, upL_t start, upL_t end, void* P) override;
  void inverse_fmul(void* A, const void* B, u32_t* out, upL_t start, upL_t end, void* P) override;
  // The inverse of values already formed in T, without a pointwise step.
  void inverse(void* T, u32_t* out, upL_t start, upL_t end, void* P) const;

  // A = A^2 (A*B) modulo 2^(32n)+1 in place; answers the top word. The shape's
  // capacity must be exactly 32n bits. Scratch: 12N bytes (20N for mul_n).
  u32_t sqr_n(u32_t* A, u64_t n, void* scratch) const;
  u32_t sqr_n(u64_t* A, u64_t n, void* scratch) const { return sqr_n((u32_t*)A, 2 * n, scratch); }
  u32_t mul_n(u32_t* A, const u32_t* B, u64_t n, void* scratch) const;
  u32_t mul_n(u64_t* A, const u64_t* B, u64_t n, void* scratch) const {
    return mul_n((u32_t*)A, (const u32_t*)B, 2 * n, scratch);
  }

 private:
  FFT_Transform() = default;
  void set_shape(const FFT_Parameters& p);
};

static_assert(sizeof(FFT_Transform) <= TRANSFORM_STORAGE_BYTES);

}  // namespace kzp
#endif
