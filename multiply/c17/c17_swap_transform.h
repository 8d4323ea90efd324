// The out-of-core 48-bit NTT over packed transform rows: the transform of a
// table entry (c17_table_entry.h) over swap files. Operands, transforms and
// products live in swap files; every operation moves them through the
// caller's buffer with the block pipeline (swap_pipeline.h), a unit being one
// transform row of all f primes (row bytes f*d*32), whose arithmetic is the
// entry's block passes (c17_block_passes.h).
//
// A transform of m*2^k points is 2^L rows, L = k - s (s the row shift). Its
// levels split three ways:
//
//   | p levels:  the first pass over the whole transform, fused with the
//   |            input (forward) or the output (inverse) stage
//   | L - p - a: strided passes of at most n levels over each of the 2^p
//   |            sub-blocks
//   | a levels:  in memory, on blocks of 2^a rows, with the pointwise step
//
// Memory of an operation, each area right after the one before:
//
//   | rows | twiddles | stages | seams | pad to 4096 | four blocks of 2^a rows |
//   (tasks slots each for the first three; stages forward and inverse only,
//    seams inverse only)
//
// A transform image is 2^L rows, row after row, at its swap reference; the
// rows hold the residues of the in-memory transform of the same entry.
#pragma once
#include "multiply/c17/c17_transform.h"
#include "multiply/c17/c17_table_entry.h"
#include "multiply/ntt_parameters.h"
#include "multiply/ntt_tuning.h"
#include "multiply/swap_multiplier.h"
#include "platform/parallel/parallel.h"

namespace kzp {

class C17_SwapTransform final : public ftp_t {
 public:
  NTT_Parameters params = {0, 0, 0, 0};
  const C17_TableEntry* entry = nullptr;
  BasicParallelizer* framework = nullptr;
  u64_t row_bytes = 0;  // one row of all primes: f*d*32
  u64_t min_io = 0;
  u32_t row_levels = 0;     // L = k - s
  u32_t pass_levels = 0;    // p
  u32_t stride_levels = 0;  // n
  u32_t memory_levels = 0;  // a
  u64_t tasks = 1;
  u32_t task_levels = 0;  // min(a - p, ceil(log2 tasks))
  u32_t pass_count = 0;   // the outer passes, shown in the labels
  u64_t rows_bytes = 0, twiddle_bytes = 0, stage_bytes = 0, seam_bytes = 0;
  u64_t block_buffer_bytes = 0;  // row bytes * 2^(a + 2)

  // Over the 24 entries at `entries` in entry order (c17_entry_index), from
  // parameters or a bit length (code -4 when no tuning entry holds it). Over
  // C17_global_entries(), without a framework, the transform serves for
  // its sizes only. L < 4 raises InvalidTransformParametersException
  // ("Transform length is too small."). The plan takes the most in-memory
  // levels, from L - 2 down but never below the entry's block depth, whose
  // memory fits the budget.
  C17_SwapTransform(const C17_TableEntry* entries, const NTT_Parameters& p, u64_t budget, u64_t min_io,
                    BasicParallelizer* framework, u64_t tasks);
  C17_SwapTransform(const C17_TableEntry* entries, u64_t bits, u64_t budget, u64_t min_io, BasicParallelizer* framework,
                    u64_t tasks);
  // Over the global entries: for sizes (the memory functions) only.
  C17_SwapTransform(const NTT_Parameters& p, u64_t budget, u64_t min_io, u64_t tasks)
      : C17_SwapTransform(C17_global_entries(), p, budget, min_io, nullptr, tasks) {}

  const char* get_name() const override { return "C17"; }
  // Operand or product bytes of one row: 4W.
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

  // The sizes for the current in-memory levels a.
  void plan_passes();

 protected:
  bool same_class_parameters(const ftp_t& other) const override;

 private:
  void construct(const C17_TableEntry* entries, const NTT_Parameters& p, u64_t budget, u64_t min_io,
                 BasicParallelizer* fw, u64_t tasks);
  void run_forward(const SwapRef& out, const SwapRef& in, upL_t n, u8_t cyclic, void* buffer, u64_t bytes,
                   StatusLine* status);
  // finish 0 linear, 1 cyclic, 2 negacyclic; answers the wrap flag.
  int run_inverse(const SwapRef& in, const SwapRef& out, u64_t lo, u64_t hi, int finish, void* buffer, u64_t bytes,
                  StatusLine* status);
};

static_assert(sizeof(C17_SwapTransform) <= SWAP_TRANSFORM_STORAGE_BYTES);

// The half-length transform of a CRT product of bits bits: the in-memory
// products' (C17_crt_parameters), which never has fewer than four rows;
// code -4 above both vectors.
NTT_Parameters C17_half_parameters(u64_t bits);

// Raise disk and memory in place to cover the out-of-core products of up to
// bits bits: every transform of the tuning vectors (B, then A) up to the first
// that holds bits, each sized with the fewest in-memory levels (a budget of
// 0), disk for two transform images; transforms too short to go out of core
// are skipped. The CRT form sizes the half-length transforms, the one
// C17_half_parameters chooses among them, and adds the half product's
// bytes to the disk.
void C17_swap_get_memory(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks);
void C17_swap_get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks);

}  // namespace kzp
