// The transform object of one FFT shape. It owns nothing: buffers, scratch and
// the built twiddle table belong to the caller, so it is built in place and
// dropped without clean-up.
//
// A product of two operands needs two transform buffers (buffer_bytes each) and
// the point array (scratch_bytes): 20 bytes per point.
#pragma once
#include "multiply/fft/fft_parameters.h"
#include "multiply/fft/fft_twiddles.h"
#include "platform/types.h"

namespace kzp {

class FFT_Transform {
 public:
  u64_t length = 0;         // product length in bits the transform was made for
  u64_t buffer_bytes = 0;   // one transform buffer: 8 bytes per point
  u64_t scratch_bytes = 0;  // the point array: 4 bytes per point
  u64_t capacity = 0;       // bits the transform holds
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

  const char* get_name() const { return "FFT"; }
  bool same_parameters(const FFT_Transform& other) const {
    return params.points == other.params.points && params.b == other.params.b;
  }

#if defined(TARNEX_X64)
  // Operand A (AL 32-bit words) into transform buffer T, through the point array P.
  void forward(double* T, const u32_t* A, u64_t AL, u32_t* P) const;
  void forward(double* T, const u64_t* A, u64_t AL, u32_t* P) const { forward(T, (const u32_t*)A, 2 * AL, P); }

  // Square (product) and inverse; words [start, end) of the result go to out.
  void inverse_fsqr(double* T, u32_t* out, u64_t start, u64_t end, u32_t* P) const;
  void inverse_fsqr(double* T, u64_t* out, u64_t start, u64_t end, u32_t* P) const {
    inverse_fsqr(T, (u32_t*)out, 2 * start, 2 * end, P);
  }
  void inverse_fmul(double* A, const double* B, u32_t* out, u64_t start, u64_t end, u32_t* P) const;
  void inverse_fmul(double* A, const double* B, u64_t* out, u64_t start, u64_t end, u32_t* P) const {
    inverse_fmul(A, B, (u32_t*)out, 2 * start, 2 * end, P);
  }
  // The inverse of values already formed in T, without a pointwise step.
  void inverse(double* T, u32_t* out, u64_t start, u64_t end, u32_t* P) const;

  // A = A^2 (A*B) modulo 2^(32n)+1 in place; answers the top word. The shape's
  // capacity must be exactly 32n bits. Scratch: 12N bytes (20N for mul_n).
  u32_t sqr_n(u32_t* A, u64_t n, void* scratch) const;
  u32_t sqr_n(u64_t* A, u64_t n, void* scratch) const { return sqr_n((u32_t*)A, 2 * n, scratch); }
  u32_t mul_n(u32_t* A, const u32_t* B, u64_t n, void* scratch) const;
  u32_t mul_n(u64_t* A, const u64_t* B, u64_t n, void* scratch) const {
    return mul_n((u32_t*)A, (const u32_t*)B, 2 * n, scratch);
  }
#endif

 private:
  FFT_Transform() = default;
  void set_shape(const FFT_Parameters& p);
};

}  // namespace kzp
