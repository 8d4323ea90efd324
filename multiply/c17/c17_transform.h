// The in-memory transform over the per-prime-row tables of the 48-bit NTT:
// f primes (4..9), m*2^k points (m = 1, 3, 5, 7), every point carrying
// 24*(f-1) bits of an operand; capacity (f-1)*48*m*2^(k-1) bits, also the
// length of the cyclic and negacyclic convolutions of the CRT operations. The
// object owns nothing: it refers to one table entry (c17_lookup_table.h) and
// a parallel framework; buffers and scratch come from the caller.
//
// Transform buffer (buffer_bytes = 6*f*m*2^k, every residue in 48 bits):
// 2^a rows (a = k - s) of R = m*2^s points, the row layout of
// c17_table_kernels.h. 32-byte aligned, as is the scratch.
//
// Scratch, tasks x each area:
//   | rows: 32*(c+1)*(2^B+1) | stage rows: 32*(c+1)*f | twiddles: 160*f*2^B | seams |
// The seam area is the output stage's (vst_seam_area_bytes) for 2^(t + e)
// blocks, t the tile levels and e = ceil(log2 tasks).
#pragma once
#include "multiply/c17/c17_lookup_table.h"
#include "multiply/c17/c17_twiddles.h"
#include "multiply/multiplier.h"
#include "multiply/ntt_parameters.h"
#include "platform/parallel/parallel.h"
#include "platform/types.h"

namespace kzp {

class InputStage;
class C17_OutputStage;

// The parameters of a product of bits bits: the first entry of C17_tuning_A
// that holds it, else of C17_tuning_B; code -4 when none does, or when the
// pair it names gets no tables at the default depth or its length lies
// beyond the prime set's roots.
NTT_Parameters C17_parameters(u64_t bits);
// The half-length transform of a CRT product of bits bits: one level shorter
// than the first entry (A, then B) that holds the product and whose half
// still has 4 row levels; false above both vectors.
bool C17_crt_parameters(NTT_Parameters& half, u64_t bits);

class C17_Transform final : public CrtTransform32 {
 public:
  u64_t capacity_bits = 0;
  NTT_Parameters params = {0, 0, 0, 0};
  const C17_TableEntry* entry = nullptr;
  BasicParallelizer* framework = nullptr;
  u32_t row_levels = 0;   // a = k - s
  u32_t tile_levels = 0;  // t = min(tile depth, a - 2)
  u32_t task_levels = 0;  // ceil(log2 tasks)
  u64_t tasks = 1;        // min(max(requested, 1), 2^(a - t))
  u64_t rows_bytes = 0, stage_bytes = 0, twiddle_bytes = 0, seam_bytes = 0;

  // Over the program's entries (sizes only), from parameters or a bit length.
  C17_Transform(const NTT_Parameters& p, upL_t tasks);
  C17_Transform(u64_t bits, upL_t tasks);
  // Over an entry storage of a built table set.
  C17_Transform(void* storage, u64_t bits, BasicParallelizer* fw, upL_t tasks);
  C17_Transform(void* storage, const NTT_Parameters& p, BasicParallelizer* fw, upL_t tasks);

  const char* get_name() const override { return "C17"; }
  bool same_parameters(const BasicTransform& other) const override;
  bool has_tables() const override { return entry->prime_blocks != nullptr; }

  using CrtTransform32::forward;
  using CrtTransform32::forward_n;
  using CrtTransform32::inverse_fmul;
  using CrtTransform32::inverse_fmul_c;
  using CrtTransform32::inverse_fmul_n;
  using CrtTransform32::inverse_fsqr;
  using CrtTransform32::inverse_fsqr_c;
  using CrtTransform32::inverse_fsqr_n;

  void forward(void* T, const u32_t* in, upL_t n, void* scratch) override { run_forward(T, in, n, 1, scratch); }
  void inverse_fsqr(void* T, u32_t* out, upL_t first, upL_t end, void* scratch) override {
    run_inverse(T, nullptr, out, first, end, 0, scratch);
  }
  void inverse_fmul(void* TA, const void* TB, u32_t* out, upL_t first, upL_t end, void* scratch) override {
    run_inverse(TA, TB, out, first, end, 0, scratch);
  }
  void inverse_fsqr_c(void* T, u32_t* out, void* scratch) override {
    run_inverse(T, nullptr, out, 0, capacity_bits / 32, 1, scratch);
  }
  void inverse_fmul_c(void* TA, const void* TB, u32_t* out, void* scratch) override {
    run_inverse(TA, TB, out, 0, capacity_bits / 32, 1, scratch);
  }
  void forward_n(void* T, const u32_t* in, upL_t n, void* scratch) override { run_forward(T, in, n, 0, scratch); }
  // The product modulo 2^capacity + 1; answers its top bit (1 when the words
  // are all zero and the value is 2^capacity, the residue -1).
  u32_t inverse_fsqr_n(void* T, u32_t* out, void* scratch) override {
    return run_inverse(T, nullptr, out, 0, capacity_bits / 32, 2, scratch);
  }
  u32_t inverse_fmul_n(void* TA, const void* TB, u32_t* out, void* scratch) override {
    return run_inverse(TA, TB, out, 0, capacity_bits / 32, 2, scratch);
  }

  // Raises the redundancy check's report (code 1) for a word with a bit above
  // those of m*2^k, the largest top a correct point has: at or above
  // 2^(k + floor(log2 m) + 1).
  void check_redundancy(u64_t word) const;

  // The scratch areas of task i.
  u64_t* task_rows(void* scratch, u64_t i) const;
  u64_t* task_stage(void* scratch, u64_t i) const;
  void* task_twiddles(void* scratch, u64_t i) const;
  s64_t* seam_area(void* scratch) const;

 private:
  void construct(const void* storage, const NTT_Parameters& p, BasicParallelizer* fw, upL_t requested);
  void run_forward(void* T, const u32_t* in, upL_t n, u8_t cyclic, void* scratch);
  // finish 0: the window [first, end) of the product; 1 cyclic, 2 negacyclic.
  u32_t run_inverse(void* TA, const void* TB, u32_t* out, upL_t first, upL_t end, int finish, void* scratch);
};

static_assert(sizeof(C17_Transform) <= TRANSFORM_STORAGE_BYTES);

// The forward of the operand that stage reads into the packed rows at T
// (cyclic 0: the weighted transform of the negacyclic products): the single
// block when the cyclic transform fits one task's scratch and runs without
// tasks, else C17_forward_parallel.
void C17_forward(const C17_Transform& t, u8_t cyclic, const InputStage* stage, u64_t* T, void* scratch);
// The pointwise square (product with TB when not null) of the rows at TA and
// the inverse, its rows through the output stage; answers the OR of the
// stage's redundancy words. single: the single block may serve (the linear
// products; the CRT slots always take the block-wise passes,
// C17_inverse_fsqr_parallel and C17_inverse_fmul_parallel).
u64_t C17_inverse(const C17_Transform& t, u8_t cyclic, bool single, C17_OutputStage* stage, u64_t* TA, const u64_t* TB,
                  void* scratch);

// The block-wise paths, for a entry's a row levels and t tile levels; rows,
// twiddles and work are the scratch rows, twiddle records and stage rows of
// thread slot 0, the other slots following at their strides (the layout
// above). For one task or without a framework they are the serial passes in
// this thread; otherwise:
// forward: the t outer levels fused with the input stage down the 2^(a-t)
// columns as tasks, then the split of each of the 2^t blocks of contiguous
// rows as tasks; the blocks start only once every column is done;
// inverse: the pointwise square (product with TB, which is only read) and the
// inner levels of each block as tasks, then the t outer levels down the
// columns into the stage (C17_inverse_outer, which splits its columns between
// the tasks itself); answers the OR of the stage's redundancy words.
void C17_forward_parallel(const C17_TableEntry* entry, u8_t cyclic, const InputStage* stage, u32_t a, u32_t t,
                          u64_t* rows, u64_t* T, C17_TwiddleRecord* twiddles, void* work, BasicParallelizer* framework,
                          upL_t tasks);
u64_t C17_inverse_fsqr_parallel(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u32_t a, u32_t t,
                                u64_t* rows, u64_t* T, C17_TwiddleRecord* twiddles, void* work,
                                BasicParallelizer* framework, upL_t tasks);
u64_t C17_inverse_fmul_parallel(const C17_TableEntry* entry, u8_t cyclic, C17_OutputStage* stage, u32_t a, u32_t t,
                                u64_t* rows, u64_t* TA, const u64_t* TB, C17_TwiddleRecord* twiddles, void* work,
                                BasicParallelizer* framework, upL_t tasks);

// Work-area bytes over one tuning vector: two buffers and the scratch of the
// entries up to the first that holds bits; for the CRT products 5/2 buffers
// and the scratch of their half-length transforms.
u64_t C17_get_memory(const NTT_TuningList& vector, u64_t bits, u64_t tasks);
u64_t C17_get_memory_crt(const NTT_TuningList& vector, u64_t bits, u64_t tasks);

}  // namespace kzp
