// The in-memory transform of the 64-bit NTT for one length: f residue arrays of
// m*2^k points, one per prime, each point carrying 32*(f-1) bits of an operand.
// The object owns nothing: it refers to one entry of an N64 table storage and
// (optionally) to a parallel framework; buffers and scratch come from the caller.
//
// Scratch layout, in this order: block scratch, row area, twiddle work, seam
// buffer. The first three are B equal per-slot parts (slot q uses part q).
//
// Word counts of the operations are 32-bit words; the 64-bit overloads double
// them. Lengths handed to the parameter search are in bits.
#pragma once
#include "multiply/multiplier.h"
#include "multiply/ntt_parameters.h"
#include "multiply/ntt64/n64_table.h"
#include "platform/parallel/parallel.h"
#include "platform/types.h"

namespace kzp {

// The capacity of a tuning entry (the shift count k-1 taken modulo 64).
inline u64_t n64_capacity(u32_t f, u32_t m, u32_t k) { return ((u64_t)(f - 1) * 64 * m) << ((k - 1) & 63); }

// The two tuning vectors (ordered by strictly increasing capacity): the
// primary one is searched first, the secondary one covers the rest up to
// N64_LIMIT_BITS. Both are constant from start-up on.
extern NTT_TuningList& N64_tuning_primary;
extern NTT_TuningList& N64_tuning_secondary;

// The largest product the 64-bit NTT serves: the capacity of the secondary
// vector's last entry, 7*2^59 bits.
constexpr u64_t N64_LIMIT_BITS = 0x3800000000000000ull;

// Fills p from the first entry whose capacity is at least bits; false when no
// entry reaches bits (p then holds nothing meaningful). vector must not be empty.
bool N64_get_parameters(NTT_Parameters& p, u64_t bits, const NTT_TuningList& vector);
// The primary vector, then the secondary one; code -4 (printed and thrown) when
// neither reaches bits.
NTT_Parameters N64_search_parameters(u64_t bits);
// The redundancy check of a product: code 1 ("Redundancy Check Failed:  "
// "Coefficient is too large.") when the OR of the row tops reaches
// 2^(k + ceil(log2 m)).
void n64_check_redundancy(u64_t top, const NTT_Parameters& params, const N64_TableEntry* entry);
// Scratch bytes + two buffers of every entry up to the one the search chooses
// for bits (the largest of them); 0 for an empty vector.
u64_t N64_get_memory(const NTT_TuningList& vector, u64_t bits, u64_t tasks);
// The same for the half-length CRT products: 5/2 buffers + scratch of the
// half-length transform of every entry up to the chosen one; entries whose
// half length is too short are skipped.
u64_t N64_get_memory_crt(const NTT_TuningList& vector, u64_t bits, u64_t tasks);

// The entry storage laid out for every row of both tuning vectors, without
// tables: transforms over it give sizes only and must not be run.
void* N64_global_table_storage();

class N64_Transform final : public CrtTransform32 {
 public:
  // The base holds length_bits (the length asked for; the capacity for the
  // parameter constructors), buffer_bytes (8*f*m*2^k) and scratch_bytes (the
  // four areas).
  u64_t convolution_bits = 0;            // the capacity C
  NTT_Parameters params = {0, 0, 0, 0};  // f, m, k, capacity
  const N64_TableEntry* entry = nullptr;
  BasicParallelizer* framework = nullptr;
  u32_t levels = 0;               // A = k - s, the row levels (at least 4)
  u32_t outer_levels = 0;         // g = min(Lt, A - 2)
  u32_t block_log = 0;            // ceil(log2 B)
  u64_t blocks = 1;               // B = min(max(tasks, 1), 2^(A-g)): the task slots
  u64_t block_scratch_bytes = 0;  // B*32*(b+1)*(2^D+1)
  u64_t twiddle_work_bytes = 0;   // B*320*f*2^D
  u64_t row_area_bytes = 0;       // B*32*f*(b+1)
  // The output stage's seam buffer for 2^(g+block_log) chunks: a seam slot of
  // 8*(f/2+1) bytes per chunk and the chunk summaries that windows above word 0
  // need.
  u64_t seam_bytes = 0;

  // Over the global storage, without a framework: for sizes only.
  N64_Transform(const NTT_Parameters& p, u64_t tasks);
  N64_Transform(u64_t bits, u64_t tasks);
  // Over a storage of built tables (the N64 table of a LookupTables set).
  N64_Transform(void* table_storage, u64_t bits, BasicParallelizer* framework, u64_t tasks);
  N64_Transform(void* table_storage, const NTT_Parameters& p, BasicParallelizer* framework, u64_t tasks);

  const char* get_name() const override { return "N64"; }
  bool same_parameters(const BasicTransform& other) const override;
  // False for a transform over the global entries (sizes only).
  bool has_tables() const override { return entry->built(); }

  // Areas of a scratch of scratch_bytes.
  char* block_scratch(void* scratch) const { return (char*)scratch; }
  char* row_area(void* scratch) const { return (char*)scratch + block_scratch_bytes; }
  char* twiddle_work(void* scratch) const { return row_area(scratch) + row_area_bytes; }
  char* seam_buffer(void* scratch) const { return twiddle_work(scratch) + twiddle_work_bytes; }

  // The operand (n 32-bit words, n*32 <= C) into the transform buffer T.
  void forward(void* T, const u32_t* in, upL_t n, void* scratch) override;
  // Pointwise square (product with U, which is only read) and inverse; words
  // lo .. hi-1 of the result go to out (hi*32 <= C).
  void inverse_fsqr(void* T, u32_t* out, upL_t lo, upL_t hi, void* scratch) override;
  void inverse_fmul(void* T, const void* U, u32_t* out, upL_t lo, upL_t hi, void* scratch) override;

  // Modulo 2^C - 1: C/32 words out.
  void inverse_fsqr_c(void* T, u32_t* out, void* scratch) override;
  void inverse_fmul_c(void* T, const void* U, u32_t* out, void* scratch) override;
  // Modulo 2^C + 1: C/32 words w out and a flag t with w + t*2^C the residue.
  void forward_n(void* T, const u32_t* in, upL_t n, void* scratch) override;
  u32_t inverse_fsqr_n(void* T, u32_t* out, void* scratch) override;
  u32_t inverse_fmul_n(void* T, const void* U, u32_t* out, void* scratch) override;

  // Raises code 1 ("Redundancy Check Failed:  " "Coefficient is too large.")
  // when the OR of the row tops reaches 2^(k + ceil(log2 m)).
  void check_redundancy(u64_t top) const;

  // True when the whole transform fits one block of the entry's tables.
  bool single_block() const { return levels <= entry->levels && (s32_t)levels <= (s32_t)entry->dmin && blocks <= 1; }

 private:
  void construct(const NTT_Parameters& p, void* table_storage, BasicParallelizer* fw, u64_t tasks);
  // The pointwise step and inverse into the window out, lo .. hi-1; finish
  // 0 linear, 1 cyclic, 2 negacyclic. Answers the negacyclic wrap flag.
  void run_forward(void* T, const u32_t* in, upL_t n, u8_t cyclic, void* scratch);
  bool run_inverse(void* T, const void* U, u32_t* out, u64_t lo, u64_t hi, int finish, void* scratch);
};

static_assert(sizeof(N64_Transform) <= TRANSFORM_STORAGE_BYTES);

}  // namespace kzp
