// The out-of-core 64-bit NTT: the transform of N64_Transform over swap files.
// Operands, transforms and products live in swap files; every operation moves
// them through the caller's buffer with the block pipeline (swap_pipeline.h),
// a unit being one row of all primes (U = 32*f*b bytes).
//
// The A = k - s row levels split three ways:
//
//   | e' levels: the first pass, fused with the input (forward) or output
//   |            (inverse) stage, over the whole transform
//   | A - e' - a levels: passes of at most nb levels over each region
//   | a levels: in memory, on blocks of 2^a rows, with the pointwise step
//
// Buffer layout of the operations (the square and the product use the first
// two areas only):
//
//   | block scratch | twiddle work | row area | seam buffer | pad to 4096 | data buffer ... |
//   (T slots each for the first three)
#pragma once
#include "multiply/ntt64/n64_table.h"
#include "multiply/ntt_parameters.h"
#include "multiply/swap_fit.h"
#include "multiply/swap_multiplier.h"
#include "platform/parallel/parallel.h"

namespace kzp {

class N64_SwapTransform final : public ftp_t {
 public:
  NTT_Parameters params = {0, 0, 0, 0};
  const N64_TableEntry* entry = nullptr;
  BasicParallelizer* framework = nullptr;
  u32_t row_levels = 0;     // A = k - s
  u32_t pass_levels = 0;    // e': the levels of the first pass
  u32_t block_levels = 0;   // nb: the most levels of one inner pass
  u32_t memory_levels = 0;  // a: the levels done in memory
  u64_t tasks = 1;          // T
  u32_t task_levels = 0;    // tb = min(a - e', ceil(log2 T))
  u32_t pass_count = 0;     // P: the strided passes the outer levels take
  u64_t min_io = 0;         // X
  u64_t block_scratch_bytes = 0;
  u64_t twiddle_work_bytes = 0;
  u64_t row_area_bytes = 0;
  u64_t seam_bytes = 0;
  u64_t block_buffer_bytes = 0;  // U*2^(a+2): four blocks of 2^a rows

  // Over the global storage, without a framework: for sizes only. The forms
  // from a length take the parameters N64_swap_parameters gives for the
  // memory limit.
  N64_SwapTransform(const NTT_Parameters& p, u64_t memory, u64_t min_io, u64_t tasks);
  N64_SwapTransform(u64_t bits, u64_t memory, u64_t min_io, u64_t tasks);
  // Over a storage of built tables: transforms that run.
  N64_SwapTransform(void* table_storage, u64_t bits, u64_t memory, u64_t min_io, BasicParallelizer* framework,
                    u64_t tasks);
  N64_SwapTransform(void* table_storage, const NTT_Parameters& p, u64_t memory, u64_t min_io,
                    BasicParallelizer* framework, u64_t tasks);

  const char* get_name() const override { return "N64"; }

  u64_t row_bytes() const { return entry->all_primes_row_bytes; }     // U
  u64_t output_row_bytes() const { return entry->bits_per_row / 8; }  // O = 4*R*(f-1)

  using ftp_t::forward;
  using ftp_t::forward_c;
  using ftp_t::forward_n;
  using ftp_t::inverse_t;
  // n 32-bit words at in into the transform at out (cyclic; forward_n weights
  // for the negacyclic product).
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

  // Raises code 1 ("Coefficient is too large.") when the OR of the row tops
  // reaches 2^(k + ceil(log2 m)).
  void check_redundancy(u64_t top) const;

  // The sizes for the current in-memory levels a.
  void plan_passes();

 protected:
  bool same_class_parameters(const ftp_t& other) const override;

 private:
  void construct(const NTT_Parameters& p, void* table_storage, u64_t memory, u64_t min_io, BasicParallelizer* fw,
                 u64_t tasks);
  void run_forward(const SwapRef& out, const SwapRef& in, upL_t n, u8_t cyclic, void* buffer, u64_t bytes,
                   StatusLine* status);
  // finish 0 linear, 1 cyclic, 2 negacyclic; answers the wrap flag.
  int run_inverse(const SwapRef& in, const SwapRef& out, u64_t lo, u64_t hi, int finish, void* buffer, u64_t bytes,
                  StatusLine* status);
};

static_assert(sizeof(N64_SwapTransform) <= SWAP_TRANSFORM_STORAGE_BYTES);

// The parameters of the swap transform of a product of bits bits with a work
// buffer of memory bytes: the parameter search (N64_search_parameters), or
// where its transform does not fit the buffer the next entry whose transform
// does and whose prime set the tables hold (swap_fit.h); code -4 past the
// last entry.
NTT_Parameters N64_swap_parameters(u64_t bits, u64_t memory, u64_t min_io, u64_t tasks);
// The least buffer in which every swap product of up to bits bits runs by that
// choice, and the largest transform file such a product makes with a buffer
// of memory bytes or more.
SwapFitNeed N64_swap_fit_memory(u64_t bits, u64_t memory, u64_t min_io, u64_t tasks);

// Raise disk and memory in place to cover the swap products of up to bits bits
// through the vector: every entry up to the first that reaches bits, each sized
// with the smallest in-memory level count (a memory limit of 0), disk for two
// transforms; entries too short for a swap transform are skipped. The CRT form
// takes the half-length transforms and adds the half product's words.
void N64_swap_get_memory(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks,
                         const NTT_TuningList& vector);
void N64_swap_get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks,
                             const NTT_TuningList& vector);

}  // namespace kzp
