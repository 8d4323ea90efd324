// The out-of-core 48-bit NTT: the transform of C17_Transform over swap files.
// Operands, transforms and products live in swap files; every operation moves
// them through the caller's buffer with the block pipeline (swap_pipeline.h),
// a unit being one row of 16*m points of every group (c17_swap_stages.h). The
// level split and the areas are the plan's (c17_swap_plan.h):
//
//   | rows | twists | stages | seams | pad to 4096 | pipeline buffers ... |
//   (tasks slots each for the first three; stages forward and inverse only,
//    seams inverse only)
//
// The transform's residues are those of the in-memory transform, point for
// point, so a product's words are the same however it is cut.
#pragma once
#include "multiply/c17/c17_swap_plan.h"
#include "multiply/c17/c17_tables.h"
#include "multiply/swap_multiplier.h"
#include "platform/parallel/parallel.h"

namespace kzp {

class C17_SwapTransform final : public ftp_t {
 public:
  C17_SwapPlan plan;
  const C17_Entry* entry = nullptr;
  BasicParallelizer* framework = nullptr;

  // Over the 24 entries at `entries` (C17_global_entries() for sizes only),
  // from parameters or a bit length (code -4 when none holds it); L < 4 raises
  // InvalidTransformParametersException ("Transform length is too small.").
  C17_SwapTransform(const C17_Entry* entries, const NTT_Parameters& p, u64_t budget, u64_t min_io,
                    BasicParallelizer* fw, u64_t tasks);
  C17_SwapTransform(const C17_Entry* entries, u64_t bits, u64_t budget, u64_t min_io, BasicParallelizer* fw,
                    u64_t tasks);

  const char* get_name() const override { return "C17"; }
  u64_t row_bytes() const { return plan.row_bytes; }
  // Operand or product bytes of one row.
  u64_t word_row_bytes() const;

  using ftp_t::forward;
  using ftp_t::forward_c;
  using ftp_t::forward_n;
  using ftp_t::inverse_t;
  void forward(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes, StatusLine* status) override;
  void pointwise_sqr(const SwapRef& out, const SwapRef& in, void* buffer, u64_t bytes, StatusLine* status) override;
  void pointwise_mul(const SwapRef& a, const SwapRef& b, void* buffer, u64_t bytes, StatusLine* status) override;
  void inverse_t(const SwapRef& in, const SwapRef& out, upL_t lo, upL_t hi, void* buffer, u64_t bytes,
                 StatusLine* status) override;
  void forward_c(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                 StatusLine* status) override;
  void inverse_c(const SwapRef& in, const SwapRef& out, void* buffer, u64_t bytes, StatusLine* status) override;
  void forward_n(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                 StatusLine* status) override;
  int inverse_n(const SwapRef& in, const SwapRef& out, void* buffer, u64_t bytes, StatusLine* status) override;

 protected:
  bool same_class_parameters(const ftp_t& other) const override;

 private:
  void construct(const C17_Entry* entries, const NTT_Parameters& p, BasicParallelizer* fw);
  void run_forward(const SwapRef& out, const SwapRef& in, upL_t n, u8_t cyclic, void* buffer, u64_t bytes,
                   StatusLine* status);
  // finish 0 linear, 1 cyclic, 2 negacyclic; answers the wrap flag.
  int run_inverse(const SwapRef& in, const SwapRef& out, u64_t lo, u64_t hi, int finish, void* buffer, u64_t bytes,
                  StatusLine* status);
};

static_assert(sizeof(C17_SwapTransform) <= SWAP_TRANSFORM_STORAGE_BYTES);

}  // namespace kzp
