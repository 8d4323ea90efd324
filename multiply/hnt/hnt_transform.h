// "HNT": the hybrid NTT's in-memory transform. An operand of 32-bit words is cut
// into blocks of v words, one a point modulo 2^N+1; 2^k points are transformed,
// squared or multiplied point by point, transformed back, and every coefficient
// is divided by 2^k, checked and added into the product words at its place.
//
// Windows: inverse_fsqr and inverse_fmul write the product words of
// [start, end). Words there are exact where no carry from the words below start
// reaches them: the coefficients below start are not added, so their carries
// into the window are lost (the windowed dispatchers document the same).
//
// The object owns no memory: it is built in the caller's storage, and the
// buffers and the scratch come with each call.
#pragma once
#include "multiply/hnt/hnt_parameters.h"
#include "multiply/hnt/hnt_records.h"
#include "multiply/multiplier.h"

namespace kzp {

struct LookupTables;
class BasicParallelizer;

class HNT_Transform final : public BasicTransform32 {
 public:
  HNT_Length length;
  HNT_Context ctx;
  u32_t thread_levels = 0;  // how often the drivers may fork in two
  u64_t tasks = 1;
  u32_t inverse_levels = 0;  // B: the column levels of the parallel inverse
  u32_t output_forks = 0;    // F: the forks of the parallel output pass

  // The transform of a product of bits bits: code -4 when no row holds it.
  // Without tables it serves sizing only (no FFT products); without a framework
  // the forks run one after the other.
  HNT_Transform(u64_t bits, u64_t tasks, const LookupTables* tables = nullptr, BasicParallelizer* framework = nullptr,
                const HNT_Build& build = hnt_build());
  // The transform of a given row.
  HNT_Transform(const HNT_Length& length, u64_t bits, u64_t tasks, const LookupTables* tables,
                BasicParallelizer* framework, const HNT_Build& build);

  const char* get_name() const override { return "HNT"; }
  using BasicTransform32::forward;
  using BasicTransform32::inverse_fmul;
  using BasicTransform32::inverse_fsqr;
  void forward(void* buf, const u32_t* in, upL_t n, void* scratch) override;
  void inverse_fsqr(void* buf, u32_t* out, upL_t start, upL_t end, void* scratch) override;
  void inverse_fmul(void* bufA, const void* bufB, u32_t* out, upL_t start, upL_t end, void* scratch) override;
  bool same_parameters(const BasicTransform& other) const override;

  // Sets the thread levels, the inverse column and output fork levels and the
  // memory sizes from the task count.
  void plan(u64_t tasks, const HNT_Build& build = hnt_build());

 private:
  HNT_Output output_record(u32_t* out, upL_t start, upL_t end) const;
  template <typename Pointwise>
  void inverse(u32_t* data, u32_t* out, upL_t start, upL_t end, u32_t* scratch, const Pointwise& pointwise);
};

// The largest scratch + 2 * buffer bytes over the rows that a product of up to
// bits bits may use (each table walked to its first row that holds bits); code
// -4 when no row holds bits.
u64_t HNT_transform_memory(u64_t bits, u64_t tasks, const HNT_Build& build = hnt_build());

}  // namespace kzp
