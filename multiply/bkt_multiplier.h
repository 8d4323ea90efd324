// "BKT": the basecase and Karatsuba products for short operands, as a Multiplier
// for each word size and as a transform whose forward only stores the operand and
// whose inverse runs the Karatsuba product.
//
// Sizes, from b = the product length in 64-bit words (ceil(n/2) for 32-bit words):
//   buffer_bytes  = 8 + 8b rounded up to 64
//   scratch_bytes = 24b + max(8 K(b, T_sqr), f_mul) + 8,
//   f_mul         = 0 when b < T_mul, else 16b + 8 K(b, T_mul)
// with K the Karatsuba scratch sum and T_sqr, T_mul the 64-bit thresholds.
#pragma once
#include "multiply/multiplier.h"

namespace kzp {

class BKT_Transform final : public BasicTransform {
 public:
  // The product length in 64-bit words.
  u64_t b = 0;

  // For a product of n words of word_bits bits (32 or 64).
  BKT_Transform(upL_t n, int word_bits);

  const char* get_name() const override { return "BKT"; }
  using BasicTransform::mul;
  using BasicTransform::mul_range;
  using BasicTransform::sqr;
  using BasicTransform::sqr_range;

  // The stored operand: its length in one word of its own size, then its words.
  void forward(void* buf, const u64_t* in, upL_t n, void* scratch) override;
  void forward(void* buf, const u32_t* in, upL_t n, void* scratch) override;
  void inverse_fsqr(void* buf, u64_t* out, upL_t start, upL_t end, void* scratch) override;
  void inverse_fsqr(void* buf, u32_t* out, upL_t start, upL_t end, void* scratch) override;
  void inverse_fmul(void* bufA, const void* bufB, u64_t* out, upL_t start, upL_t end, void* scratch) override;
  void inverse_fmul(void* bufA, const void* bufB, u32_t* out, upL_t start, upL_t end, void* scratch) override;
  bool same_parameters(const BasicTransform& other) const override;
};

template <typename W>
class BKT_Multiplier final : public WordMultiplier<W> {
 public:
  BKT_Multiplier() : WordMultiplier<W>(65536, "BKT", "Basecase/Karatsuba") {}

  void reserve_table(LookupTableSet&, u64_t) const override {}
  upL_t get_memory(upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(void* storage, upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(const MulContext& ctx, void* storage, upL_t n) const override;

  // The kernels straight over ctx's scratch; the tables, framework and task
  // count of ctx are not used. A scratch smaller than get_memory of the product's
  // length is refused ("Buffer is too small.") before anything is written.
  void sqr(const MulContext& ctx, W* out, const W* in, upL_t n) const override;
  void mul(const MulContext& ctx, W* out, const W* a, upL_t na, const W* b, upL_t nb) const override;
  void sqr_range(const MulContext& ctx, W* out, upL_t start, upL_t end, const W* in, upL_t n) const override;
  void mul_range(const MulContext& ctx, W* out, upL_t start, upL_t end, const W* a, upL_t na, const W* b,
                 upL_t nb) const override;

 private:
  W* checked_scratch(const MulContext& ctx, upL_t product_words) const;
};

// Work-area bytes of one BKT product of b 64-bit words (two buffers and scratch).
u64_t bkt_memory_bytes(u64_t b);

// Words [start, end) of the square of A (n words) or of the product of A and B,
// the product formed at the start of scratch. Low words that cannot reach the
// window are dropped: the window is then exact up to a deficit of at most 2
// units in its lowest word. A window with start <= the shorter length is exact.
template <typename W>
void bkt_sqr_range(W* out, upL_t start, upL_t end, const W* A, upL_t n, W* scratch);
template <typename W>
void bkt_mul_range(W* out, upL_t start, upL_t end, const W* A, upL_t na, const W* B, upL_t nb, W* scratch);

}  // namespace kzp
