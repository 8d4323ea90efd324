// The x87 FFT's transform object: one shape and the twiddle table, built in
// place and dropped without clean-up; every buffer belongs to the caller.
//
// Memory of one product: two transform buffers of 8*P bytes (buffer_bytes) and
// the integer point area of 4*P bytes (scratch_bytes): 20 bytes a point, all
// counted in 64 bits. The whole-operand forms take their scratch as
//
//   sqr_n:  | point area 4P | transform buffer 8P |
//   mul_n:  | point area 4P | buffer of A 8P | buffer of B 8P |
#pragma once
#include "multiply/fft/x87/x87_parameters.h"
#include "multiply/fft/x87/x87_twiddles.h"
#include "multiply/multiplier.h"
#include "platform/types.h"

namespace kzp {
namespace x87 {

class FFT_Transform final : public BasicTransform32 {
 public:
  u64_t capacity = 0;  // P * b
  FFT_Parameters params;
  // The built table every operation hands the drivers; null when made without
  // one (such a transform only tells its sizes, its operations refuse).
  const FFT_TwiddleSet* table = nullptr;

  // From a shape: the length is its capacity.
  explicit FFT_Transform(const FFT_Parameters& p, const FFT_TwiddleSet* table = nullptr);
  // The covering shape of a product of n bits (code -4 above 2^34).
  FFT_Transform(u64_t n_bits, const FFT_TwiddleSet* table);
  // The shape whose capacity is exactly n bits (code -3 when there is none).
  static FFT_Transform exact(u64_t n_bits, const FFT_TwiddleSet* table = nullptr);
  // A size type and bits per point.
  FFT_Transform(const FFT_TwiddleSet* table, u32_t size_type, u32_t bits);

  const char* get_name() const override { return "FFT"; }
  // Same size type and bits per point: a buffer transformed by one combines
  // with one transformed by the other.
  bool same_parameters(const BasicTransform& other) const override;

  using BasicTransform32::forward;
  using BasicTransform32::inverse_fmul;
  using BasicTransform32::inverse_fsqr;
  // n words into T through the point area; an operand shorter than half the
  // points takes the half-zero forward transform.
  void forward(void* T, const u32_t* A, upL_t n, void* points) override;
  // Words [s, e) of the square (product) into C[0, e - s).
  void inverse_fsqr(void* T, u32_t* C, upL_t s, upL_t e, void* points) override;
  void inverse_fmul(void* TA, const void* TB, u32_t* C, upL_t s, upL_t e, void* points) override;

  // A = A^2 (A*B) modulo 2^(32n) + 1 in its n words; answers the top word (0 or
  // 1). The transform's capacity must be exactly 32n bits (the exact shape).
  u32_t sqr_n(u32_t* A, upL_t n, void* scratch) const;
  u64_t sqr_n(u64_t* A, upL_t n, void* scratch) const { return sqr_n(reinterpret_cast<u32_t*>(A), 2 * n, scratch); }
  u32_t mul_n(u32_t* A, const u32_t* B, upL_t n, void* scratch) const;
  u64_t mul_n(u64_t* A, const u64_t* B, upL_t n, void* scratch) const {
    return mul_n(reinterpret_cast<u32_t*>(A), reinterpret_cast<const u32_t*>(B), 2 * n, scratch);
  }

 private:
  FFT_Transform() = default;
  void set_shape(const FFT_Parameters& p);
  const FFT_TwiddleSet& checked_table() const;
};

static_assert(sizeof(FFT_Transform) <= TRANSFORM_STORAGE_BYTES);

}  // namespace x87
}  // namespace kzp
