// The out-of-core VST transform: the transform of VST_Transform over swap
// files. Operands, transforms and products live in swap files; every operation
// moves them through the caller's buffer with the block pipeline
// (swap_pipeline.h), a unit being one packed row of all primes (6fR bytes).
//
// The K = k - s row levels split three ways:
//
//   | E levels: the first pass, fused with the input (forward) or output
//   |           (inverse) stage, over the whole transform
//   | K - E - L levels: strided passes of at most n levels over each of the
//   |           2^E sub-ranges
//   | L levels: in memory, on blocks of 2^L rows, with the pointwise step
//
// Buffer layout of the operations (the square and the product use A and B
// only, the forward A, B and C, the inverse all four):
//
//   | A: work | B: twiddle states | C: row buffers | D: seams | pad to 4096 | pipeline buffer ... |
//   (one slice per task in A, B and C)
#pragma once
#include "multiply/ntt_parameters.h"
#include "multiply/swap_fit.h"
#include "multiply/swap_multiplier.h"
#include "multiply/vst/vst_lookup_table.h"
#include "multiply/vst/vst_table.h"
#include "platform/parallel/parallel.h"

namespace kzp {

class VST_SwapTransform final : public ftp_t {
 public:
  NTT_Parameters params = {0, 0, 0, 0};
  const VST_TableEntry* entry = nullptr;
  BasicParallelizer* framework = nullptr;
  u32_t row_levels = 0;     // K = k - s
  u32_t pass_levels = 0;    // E: the levels of the first pass
  u32_t block_levels = 0;   // n: the most levels of one strided pass
  u32_t memory_levels = 0;  // L: the levels done in memory
  u64_t tasks = 1;
  u32_t split = 0;       // min(L - E, ceil(log2 tasks))
  u32_t pass_count = 0;  // ceil((K - L) / n), shown in the labels
  u64_t min_io = 0;
  u64_t work_bytes = 0;          // A
  u64_t twiddle_bytes = 0;       // B
  u64_t row_bytes = 0;           // C
  u64_t seam_bytes = 0;          // D
  u64_t block_buffer_bytes = 0;  // 6fR * 2^(L+2): four blocks of 2^L rows

  // Over the global tables, without a framework: for sizes only. The forms
  // from a length take the parameters vst_swap_parameters gives for the
  // memory budget.
  VST_SwapTransform(const NTT_Parameters& p, u64_t memory, u64_t min_io, u64_t tasks);
  VST_SwapTransform(u64_t bits, u64_t memory, u64_t min_io, u64_t tasks);
  // Over a table storage (the VST table of a built set): transforms that run.
  VST_SwapTransform(void* table_storage, u64_t bits, u64_t memory, u64_t min_io, BasicParallelizer* framework,
                    u64_t tasks);
  VST_SwapTransform(void* table_storage, const NTT_Parameters& p, u64_t memory, u64_t min_io,
                    BasicParallelizer* framework, u64_t tasks);

  const char* get_name() const override { return "VST"; }

  u64_t unit_bytes() const { return entry->packed_row_bytes; }             // one packed row
  u64_t output_row_bytes() const { return entry->row_capacity_bits / 8; }  // 4W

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

  // "Redundancy Check Failed:  Coefficient is too large." and code 1 when
  // value reaches 2^(k + bit length of m), as in memory.
  void check_redundancy(u64_t value) const;

  // The sizes for the current in-memory levels L.
  void plan_passes();

 protected:
  bool same_class_parameters(const ftp_t& other) const override;

 private:
  void construct(const NTT_Parameters& p, void* table_storage, u64_t memory, u64_t min_io, BasicParallelizer* fw,
                 u64_t tasks);
  void run_forward(const SwapRef& out, const SwapRef& in, upL_t n, u8_t flag, void* buffer, u64_t bytes,
                   StatusLine* status);
  // finish 0 linear, 1 cyclic, 2 negacyclic; answers the wrap flag.
  int run_inverse(const SwapRef& in, const SwapRef& out, u64_t lo, u64_t hi, int finish, void* buffer, u64_t bytes,
                  StatusLine* status);
};

static_assert(sizeof(VST_SwapTransform) <= SWAP_TRANSFORM_STORAGE_BYTES);

// The parameters of the swap transform of a product of bits bits with a work
// buffer of memory bytes: the parameter choice (vst_choose_parameters), or
// where its transform does not fit the buffer the next entry whose transform
// does and whose prime set the tables hold (swap_fit.h); code -4 past the
// last entry.
NTT_Parameters vst_swap_parameters(u64_t bits, u64_t memory, u64_t min_io, u64_t tasks);
// The least buffer in which every swap product of up to bits bits runs by that
// choice, and the largest transform file such a product makes with a buffer
// of memory bytes or more.
SwapFitNeed VST_swap_fit_memory(u64_t bits, u64_t memory, u64_t min_io, u64_t tasks);

// Raise disk and memory in place to cover the swap products of up to bits bits
// through the vector: every entry up to the first that covers bits, each sized
// with the fewest in-memory levels (a memory budget of 0), disk for two
// transforms; entries too short for a swap transform are skipped. The CRT form
// takes the half-length transforms and adds the half product's bytes.
void VST_swap_get_memory(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks,
                         const NTT_TuningList& vector);
void VST_swap_get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks,
                             const NTT_TuningList& vector);

}  // namespace kzp
