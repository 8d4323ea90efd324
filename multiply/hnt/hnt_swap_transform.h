// "HNT" over swap files: the hybrid NTT's transform of a product whose operands,
// transforms and product live in swap files. The block pipeline (fpb_t) moves
// groups of points through the caller's buffer; HNT's block passes work on
// them. The k levels of a transform of 2^k points split three ways:
//
//   | P levels: the first pass over the whole transform, fused with the input
//   |           (forward) or with the output of the coefficients (inverse)
//   | k - P - L levels: passes of at most Q levels over each row of 2^(k-P)
//   | L levels: in memory, on blocks of 2^L points, with the pointwise step
//
// The caller's buffer:
//
//   | pipeline area ... | scratch (2^T task slices) | leftover slots (inverse) |
//
// and in the inverse the pipeline area starts with the row summaries (one row
// of n - v + 1 words for each row of the final pass) that carry the words
// below a window's start into it.
#pragma once
#include "multiply/hnt/hnt_block_passes.h"
#include "multiply/swap_multiplier.h"

namespace kzp {

struct LookupTables;
class BasicParallelizer;

class HNT_SwapTransform final : public ftp_t {
 public:
  HNT_SwapPlan plan;
  HNT_BlockPasses passes;
  BasicParallelizer* framework = nullptr;
  u64_t tasks = 1;

  // The transform of a product of bits bits on the row HNT_swap_row gives for
  // memory bytes, with the most in-memory levels whose buffers fit them: code
  // -4 when no row holds bits. Without tables it serves sizing only (no FFT
  // point products).
  HNT_SwapTransform(u64_t bits, u64_t memory, u64_t io_size, u64_t tasks, const LookupTables* tables = nullptr,
                    BasicParallelizer* framework = nullptr);
  // The transform of a given row (at least 16 points).
  HNT_SwapTransform(const HNT_Length& row, u64_t bits, u64_t memory, u64_t io_size, u64_t tasks,
                    const LookupTables* tables = nullptr, BasicParallelizer* framework = nullptr);

  const char* get_name() const override { return "HNT"; }

  using ftp_t::forward;
  using ftp_t::inverse_t;
  void forward(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes, StatusLine* status) override;
  void pointwise_sqr(const SwapRef& out, const SwapRef& in, void* buffer, u64_t bytes, StatusLine* status) override;
  void pointwise_mul(const SwapRef& a, const SwapRef& b, void* buffer, u64_t bytes, StatusLine* status) override;
  // Raises code 1 when a coefficient fails its check (a corrupted transform).
  void inverse_t(const SwapRef& in, const SwapRef& out, upL_t lo, upL_t hi, void* buffer, u64_t bytes,
                 StatusLine* status) override;

  // Bytes of the row summaries the inverse keeps at the start of its pipeline
  // area.
  u64_t summary_bytes() const;

 protected:
  bool same_class_parameters(const ftp_t& other) const override;

 private:
  // Adds the leftover of each row's last coefficient at the start of the row
  // after it; rows below lo through their summaries.
  void add_row_boundaries(const SwapRef& out, u64_t lo, u64_t hi, const u32_t* leftover, const u32_t* summaries,
                          u32_t* buffer, u64_t buffer_words) const;
};

static_assert(sizeof(HNT_SwapTransform) <= SWAP_TRANSFORM_STORAGE_BYTES);

}  // namespace kzp
