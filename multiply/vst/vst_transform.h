// The in-memory VST transform of one length: f primes below 2^48 (f = 4..9),
// N = m*2^k points (m = 1, 3, 5, 7) as 2^L rows of R = m*2^s points (L = k - s),
// every point carrying 24*(f-1) bits of an operand. Capacity
// (f-1)*48*m*2^(k-1) bits. The object owns nothing: it refers to one entry of a
// VST table storage and (optionally) a parallel framework; buffers and scratch
// come from the caller.
//
// Transform buffer (buffer_bytes = 6*f*N): the packed rows in row order, row r
// at r*f*6R bytes, prime j's run of R residues at j*6R inside it.
//
// Scratch (scratch_bytes), each of the first three areas one slice per task:
//   [work areas: 32*w*(1 + 2^d)][row buffers: 32*f*w][twiddle states: 128*f*2^d]
//   [seam area: the output stage's records and block summaries]
// w = R/4 + 1, d the entry's block depth.
//
// Word counts of the operations are 32-bit words; the 64-bit overloads double
// them.
#pragma once
#include "multiply/multiplier.h"
#include "multiply/ntt_parameters.h"
#include "multiply/vst/vst_lookup_table.h"
#include "multiply/vst/vst_table.h"
#include "platform/parallel/parallel.h"
#include "platform/types.h"

namespace kzp {

class VST_Transform final : public CrtTransform32 {
 public:
  // The base holds length_bits, buffer_bytes and scratch_bytes (the extra
  // scratch: the sum of the four areas).
  u64_t capacity_bits = 0;
  NTT_Parameters params = {0, 0, 0, 0};
  const VST_TableEntry* entry = nullptr;
  BasicParallelizer* framework = nullptr;
  u32_t levels = 0;     // L = k - s
  s32_t outer = 0;      // g = min(table levels, L - 2)
  s32_t task_bits = 0;  // ceil(log2 tasks)
  u64_t tasks = 1;      // min(2^(L-g), max(requested, 1))
  u64_t requested_tasks = 1;
  u64_t work_bytes = 0;
  u64_t twiddle_bytes = 0;
  u64_t row_bytes = 0;
  u64_t seam_bytes = 0;

  // Over the global tables (sizes only), from parameters or a bit length.
  VST_Transform(const NTT_Parameters& p, u64_t tasks);
  VST_Transform(u64_t bits, u64_t tasks);
  // Over a table storage (the VST table of a built lookup-table set).
  VST_Transform(void* table_storage, u64_t bits, BasicParallelizer* framework, u64_t tasks);
  VST_Transform(void* table_storage, const NTT_Parameters& p, BasicParallelizer* framework, u64_t tasks);

  const char* get_name() const override { return "VST"; }

  // The composed operations. The second operand's last forward pass, the
  // pointwise step and the first inverse pass run as one pass, which leaves
  // buffer B undefined: on one task in VST_product_steps, on several block by
  // block, the block stages of forward and inverse in one loop (run_product); a
  // serial transform runs the forward and inverse operations one after the
  // other. The same words every way.
  using CrtTransform32::mul;
  using CrtTransform32::mul_range;
  using CrtTransform32::sqr;
  using CrtTransform32::sqr_range;
  void sqr(u32_t* out, const u32_t* in, upL_t n, void* T) override { product(out, 0, 2 * n, in, n, nullptr, 0, T); }
  void sqr(u64_t* out, const u64_t* in, upL_t n, void* T) override {
    product((u32_t*)out, 0, 4 * n, (const u32_t*)in, 2 * n, nullptr, 0, T);
  }
  void mul(u32_t* out, const u32_t* a, upL_t na, const u32_t* b, upL_t nb, void* T) override {
    product(out, 0, na + nb, a, na, b, nb, T);
  }
  void mul(u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb, void* T) override {
    product((u32_t*)out, 0, 2 * (na + nb), (const u32_t*)a, 2 * na, (const u32_t*)b, 2 * nb, T);
  }
  void sqr_range(u32_t* out, upL_t start, upL_t end, const u32_t* in, upL_t n, void* T) override {
    product(out, start, end, in, n, nullptr, 0, T);
  }
  void sqr_range(u64_t* out, upL_t start, upL_t end, const u64_t* in, upL_t n, void* T) override {
    product((u32_t*)out, 2 * start, 2 * end, (const u32_t*)in, 2 * n, nullptr, 0, T);
  }
  void mul_range(u32_t* out, upL_t start, upL_t end, const u32_t* a, upL_t na, const u32_t* b, upL_t nb,
                 void* T) override {
    product(out, start, end, a, na, b, nb, T);
  }
  void mul_range(u64_t* out, upL_t start, upL_t end, const u64_t* a, upL_t na, const u64_t* b, upL_t nb,
                 void* T) override {
    product((u32_t*)out, 2 * start, 2 * end, (const u32_t*)a, 2 * na, (const u32_t*)b, 2 * nb, T);
  }
  bool same_parameters(const BasicTransform& other) const override;
  // False for a transform over the global entries (sizes only).
  bool has_tables() const override { return entry->built(); }

  char* work_area(void* scratch) const { return (char*)scratch; }
  char* row_buffers(void* scratch) const { return (char*)scratch + work_bytes; }
  char* twiddle_area(void* scratch) const { return row_buffers(scratch) + row_bytes; }
  s64_t* seam_area(void* scratch) const { return (s64_t*)(twiddle_area(scratch) + twiddle_bytes); }

  void forward(void* T, const u32_t* in, upL_t n, void* scratch) override;
  // On several tasks both operands' column stages run in one loop, then both
  // operands' block stages: two joins where two forward calls pay four.
  void forward_pair(void* TA, const u32_t* a, upL_t na, void* TB, const u32_t* b, upL_t nb, void* scratch) override;
  void inverse_fsqr(void* T, u32_t* out, upL_t start, upL_t end, void* scratch) override;
  void inverse_fmul(void* TA, const void* TB, u32_t* out, upL_t start, upL_t end, void* scratch) override;

  void inverse_fsqr_c(void* T, u32_t* out, void* scratch) override;
  void inverse_fmul_c(void* TA, const void* TB, u32_t* out, void* scratch) override;
  void forward_n(void* T, const u32_t* in, upL_t n, void* scratch) override;
  u32_t inverse_fsqr_n(void* T, u32_t* out, void* scratch) override;
  u32_t inverse_fmul_n(void* TA, const void* TB, u32_t* out, void* scratch) override;

  // Prints "Redundancy Check Failed:  Coefficient is too large." (and the
  // rounding-mode line when the unit does not round to nearest) and raises code
  // 1 when value reaches 2^(k + bit length of m), above anything a correct
  // product gives (vst_transform.cpp).
  void check_redundancy(u64_t value) const;
  // The whole transform in one task's work area.
  bool serial() const { return levels <= entry->outer_levels && levels <= entry->min_depth && tasks <= 1; }

 private:
  void construct(const NTT_Parameters& p, void* table_storage, BasicParallelizer* fw, u64_t tasks);
  void run_forward(void* T, const u32_t* in, upL_t n, u8_t flag, void* scratch);
  // Words start .. end of a*b (b null: of a squared) over the work area T.
  void product(u32_t* out, upL_t start, upL_t end, const u32_t* a, upL_t na, const u32_t* b, upL_t nb, void* T);
  // finish 0 linear, 1 cyclic, 2 negacyclic; answers the negacyclic carry flag.
  // With blocks_done the block stage has run (VST_product_block_tasks).
  u32_t run_inverse(void* TA, const void* TB, u32_t* out, u64_t lo, u64_t hi, int finish, void* scratch,
                    bool blocks_done = false);
  // The window [lo, hi) of a*b (b null: a squared, n = na words) over the work
  // area T as the composed operations lay it out; tasks >= 2.
  void run_product(u32_t* out, u64_t lo, u64_t hi, const u32_t* a, upL_t na, const u32_t* b, upL_t nb, void* T);
};

static_assert(sizeof(VST_Transform) <= TRANSFORM_STORAGE_BYTES);

// The redundancy check of both the in-memory and the out-of-core transform:
// value is the OR of the rows' overflow words of a transform of length m*2^k.
void VST_check_redundancy(u64_t value, s32_t k, const VST_TableEntry* entry);

// Scratch plus two buffers of every entry of the vector up to the first that
// covers bits (the largest of them); 0 for an empty vector.
u64_t VST_get_memory(const NTT_TuningList& vector, u64_t bits, u64_t tasks);
// The same for CRT products: the half-length transform of each entry, 5/2
// buffers plus scratch; entries without a valid half length are skipped.
u64_t VST_get_memory_crt(const NTT_TuningList& vector, u64_t bits, u64_t tasks);
// The half-length parameters of a CRT product of bits bits: the first entry (the
// primary vector first) that covers bits and whose half length (k - 1) still has
// 4 row levels, halved. False past the last entry.
bool VST_crt_parameters(NTT_Parameters& half, u64_t bits);

// Prints "{", the values truncated to integers separated by ", ", then "}".
void print_f64_vector(const double* values, upL_t count);

}  // namespace kzp
