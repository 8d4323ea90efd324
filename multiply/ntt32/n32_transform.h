// The in-memory transform of the 32-bit NTT for one length: f residue sequences
// of m*2^k points (f primes between 2^30 and 2^31), each point carrying 16*(f-1)
// bits of an operand, eight residues to a 32-byte vector. The object owns
// nothing: it refers to one entry of an N32 table storage and (optionally) to a
// parallel framework; buffers and scratch come from the caller.
//
// Transform buffer: 2^L rows (L = k - row shift); a row holds, prime after prime,
// that prime's R = m*2^s residues (V = R/8 vectors).
// Call scratch, in this order, each of `tasks` equal per-slot parts but the last:
//   | padded-row slice | stage slice | twiddle-state slice | seam buffer |
//
// Word counts of the operations are 32-bit words; the 64-bit overloads double
// them. Lengths handed to the parameter search are in bits.
#pragma once
#include "multiply/multiplier.h"
#include "multiply/ntt32/n32_table.h"
#include "multiply/ntt_parameters.h"
#include "platform/parallel/parallel.h"

namespace kzp {

// The largest product the 32-bit NTT serves: the capacity of (4, 3, 24).
constexpr u64_t N32_LIMIT_BITS = 0x90000000ull;

// Fills p from the first entry of the list whose capacity is at least bits;
// false when none is (p then holds nothing meaningful). The list must not be
// empty.
bool N32_get_parameters(NTT_Parameters& p, u64_t bits, const NTT_TuningList& list);
// The primary list, then the secondary one; code -4 (printed and thrown) when
// neither reaches bits.
NTT_Parameters N32_search_parameters(u64_t bits);
// Scratch + two buffers of the entries up to the chosen one for bits (the
// largest); 0 for an empty list.
u64_t N32_get_memory(const NTT_TuningList& list, u64_t bits, u64_t tasks);
// The same for the half-length CRT products: 5/2 buffers + scratch of the half
// length of every entry up to the chosen one; entries whose half length has
// fewer than 4 levels are skipped.
u64_t N32_get_memory_crt(const NTT_TuningList& list, u64_t bits, u64_t tasks);
// The half-length parameters of a CRT product of bits bits: the first entry
// (primary list first) that reaches bits and whose half length still has 4
// levels, halved. False past the last entry.
bool N32_crt_parameters(NTT_Parameters& half, u64_t bits);

class N32_Transform final : public CrtTransform32 {
 public:
  // The base holds the nominal length in bits (the request, or the capacity for
  // the parameter constructors), buffer_bytes (4*f*m*2^k) and scratch_bytes.
  u64_t conv_bits = 0;  // the capacity
  NTT_Parameters params = {0, 0, 0, 0};
  const N32_TableEntry* entry = nullptr;
  BasicParallelizer* framework = nullptr;
  u32_t levels = 0;        // L = k - row shift, at least 4
  s32_t outer_levels = 0;  // g = min(table levels, L - 2)
  s32_t task_log = 0;      // ceil(log2 tasks)
  u64_t tasks = 1;         // at most 2^(L - g)
  u64_t row_scratch_bytes = 0;
  u64_t twiddle_scratch_bytes = 0;
  u64_t stage_scratch_bytes = 0;
  u64_t seam_bytes = 0;

  // Over the global entries, without a framework: for sizes only.
  N32_Transform(const NTT_Parameters& p, u64_t tasks);
  N32_Transform(u64_t bits, u64_t tasks);
  // Over an entry storage that N32_LookupTable built.
  N32_Transform(void* table_storage, u64_t bits, BasicParallelizer* framework, u64_t tasks);
  N32_Transform(void* table_storage, const NTT_Parameters& p, BasicParallelizer* framework, u64_t tasks);

  const char* get_name() const override { return "N32"; }
  bool same_parameters(const BasicTransform& other) const override;
  // Whether the entry's tables are built (a transform over the global entries
  // gives sizes only).
  bool has_tables() const override { return entry->built(); }

  // The slices of a scratch of scratch_bytes.
  u32_t* row_slice(void* scratch) const { return (u32_t*)scratch; }
  u32_t* stage_slice(void* scratch) const { return (u32_t*)((char*)scratch + row_scratch_bytes); }
  void* twiddle_slice(void* scratch) const { return (char*)scratch + row_scratch_bytes + stage_scratch_bytes; }
  u32_t* seam_buffer(void* scratch) const {
    return (u32_t*)((char*)scratch + row_scratch_bytes + stage_scratch_bytes + twiddle_scratch_bytes);
  }

  // The operand (n 32-bit words, 32n <= capacity) into T.
  void forward(void* T, const u32_t* in, upL_t n, void* scratch) override;
  // Pointwise square (product with TB, which is only read) and inverse; words lo
  // .. hi - 1 of the result to out (32*hi <= capacity).
  void inverse_fsqr(void* T, u32_t* out, upL_t lo, upL_t hi, void* scratch) override;
  void inverse_fmul(void* TA, const void* TB, u32_t* out, upL_t lo, upL_t hi, void* scratch) override;

  // Modulo 2^capacity - 1: capacity/32 words out.
  void inverse_fsqr_c(void* T, u32_t* out, void* scratch) override;
  void inverse_fmul_c(void* TA, const void* TB, u32_t* out, void* scratch) override;
  // Modulo 2^capacity + 1: capacity/32 words w and a flag t, w + t*2^capacity the
  // residue.
  void forward_n(void* T, const u32_t* in, upL_t n, void* scratch) override;
  u32_t inverse_fsqr_n(void* T, u32_t* out, void* scratch) override;
  u32_t inverse_fmul_n(void* TA, const void* TB, u32_t* out, void* scratch) override;

  // "Redundancy Check Failed:  " "Coefficient is too large." (code 1, printed and
  // thrown) when the OR of the block tops reaches 2^(k + ceil(log2 m)).
  void check_redundancy(u32_t top) const;

  // True when the whole transform runs in one slot's padded rows.
  bool single_block() const { return (s32_t)levels <= entry->table_levels && levels <= entry->depth_min && tasks <= 1; }

 private:
  void construct(const NTT_Parameters& p, void* table_storage, BasicParallelizer* fw, u64_t tasks);
  void run_forward(void* T, const u32_t* in, upL_t n, u8_t cyclic, void* scratch);
  // finish 0 linear (lo, hi), 1 cyclic, 2 negacyclic; answers the negacyclic flag.
  bool run_inverse(void* TA, const void* TB, u32_t* out, u64_t lo, u64_t hi, int finish, void* scratch);
};

static_assert(sizeof(N32_Transform) <= TRANSFORM_STORAGE_BYTES);

}  // namespace kzp
