// The in-memory transform of the 48-bit NTT: f primes below 2^48 (f = 4..9),
// N = m*2^k points (m = 1, 3, 5, 7), every point carrying w = 24*(f-1) bits
// of an operand; capacity N*w bits. The object owns nothing: it refers to one
// table entry and (optionally) a parallel framework; buffers and scratch come
// from the caller.
//
// Transform buffer (buffer_bytes = 32*groups*N): group g's points from
// 32*g*N bytes, one vector of four primes per point.
//
// Shape. A region of m*2^K points with K above `direct` (C17_DIRECT_K unless
// a test lowers it) first runs an outer pass: g = min(K - direct, 12) levels
// down the columns of its 2^g rows, which leaves every row twisted into a
// cyclic transform of its own (c17_block_kernels.h); each row is then a
// region of K - g levels. A region of at most `direct` levels runs its top
// A = max(0, K - 12) levels over the columns of a matrix of 2^A rows; each
// row (a block of S = m*2^(K-A) points, at most 128 KiB per group and m) is
// twisted into a cyclic transform of K - A levels and finished in cache.
// Product words come out in blocks of P points (P*w/32 words each):
// recombined, carried and packed block by block in parallel, then the
// blocks' carries are added at the block starts in order.
//
// Scratch: [task areas: tasks x task_bytes][block carries: 8*R per block]
// [window words: 4*words when a window starts above word 0].
#pragma once
#include "multiply/c17/c17_block_kernels.h"
#include "multiply/c17/c17_kernels.h"
#include "multiply/c17/c17_tables.h"
#include "multiply/multiplier.h"
#include "platform/parallel/parallel.h"
#include "platform/types.h"

namespace kzp {

class C17_Transform final : public CrtTransform32 {
 public:
  NTT_Parameters params = {0, 0, 0, 0};
  const C17_Entry* entry = nullptr;
  BasicParallelizer* framework = nullptr;
  const C17_Kernels* kernels = nullptr;
  const C17_BlockKernels* outer_kernels = nullptr;
  u64_t tasks = 1;
  u32_t f = 0, m = 0, k = 0, groups = 0;
  u32_t direct = C17_DIRECT_K;  // the longest region without an outer pass
  u64_t N = 0, P = 0, io_blocks = 0;
  u64_t words = 0;        // N*w/32: the transform's length in 32-bit words
  u64_t block_words = 0;  // P*w/32
  u64_t task_bytes = 0;

  // Over the 24 entries at `entries` (C17_global_entries() for sizes only),
  // from parameters or a bit length (code -4 when none holds it). The tests
  // lower direct_levels (at least C17_MIN_K) to reach the outer passes at
  // small lengths.
  C17_Transform(const C17_Entry* entries, const NTT_Parameters& p, BasicParallelizer* fw, u64_t tasks,
                u32_t direct_levels = C17_DIRECT_K);
  C17_Transform(const C17_Entry* entries, u64_t bits, BasicParallelizer* fw, u64_t tasks);

  const char* get_name() const override { return "C17"; }
  bool same_parameters(const BasicTransform& other) const override;

  void forward(void* T, const u32_t* in, upL_t n, void* scratch) override { run_forward(T, in, n, false, scratch); }
  void inverse_fsqr(void* T, u32_t* out, upL_t start, upL_t end, void* scratch) override {
    run_inverse(T, nullptr, out, start, end, 0, scratch);
  }
  void inverse_fmul(void* TA, const void* TB, u32_t* out, upL_t start, upL_t end, void* scratch) override {
    run_inverse(TA, TB, out, start, end, 0, scratch);
  }

  void inverse_fsqr_c(void* T, u32_t* out, void* scratch) override {
    run_inverse(T, nullptr, out, 0, words, 1, scratch);
  }
  void inverse_fmul_c(void* TA, const void* TB, u32_t* out, void* scratch) override {
    run_inverse(TA, TB, out, 0, words, 1, scratch);
  }
  void forward_n(void* T, const u32_t* in, upL_t n, void* scratch) override { run_forward(T, in, n, true, scratch); }
  u32_t inverse_fsqr_n(void* T, u32_t* out, void* scratch) override {
    return run_inverse(T, nullptr, out, 0, words, 2, scratch);
  }
  u32_t inverse_fmul_n(void* TA, const void* TB, u32_t* out, void* scratch) override {
    return run_inverse(TA, TB, out, 0, words, 2, scratch);
  }

  // The parts of the operations, public for the tests: the forward transform
  // of the residues in T (nega: the weighted transform modulo x^N + 1), and the
  // pointwise product with U (square when null) and inverse transform.
  void transform_forward(void* T, bool nega, void* scratch);
  void transform_inverse(void* T, const void* U, bool nega, void* scratch);
  // The residues of the operand (n 32-bit words) into T.
  void load_operand(void* T, const u32_t* in, upL_t n, void* scratch);

  // Prints "Redundancy Check Failed:  Coefficient is too large." and raises
  // code 1 when a recombined point left its bound (top != 0).
  void check_redundancy(u64_t top) const;
  // The tasks' scratch areas (the operations' scratch from its start).
  char* task_area(void* scratch, u64_t t) const { return (char*)scratch + t * task_bytes; }

 private:
  void construct(const C17_Entry* entries, const NTT_Parameters& p, BasicParallelizer* fw, u64_t tasks,
                 u32_t direct_levels);
  void run_forward(void* T, const u32_t* in, upL_t n, bool nega, void* scratch);
  // mode 0 linear window [lo, hi), 1 cyclic, 2 negacyclic; answers the
  // negacyclic wrap flag.
  u32_t run_inverse(void* TA, const void* TB, u32_t* out, u64_t lo, u64_t hi, int mode, void* scratch);
  // Runs fn(item, task area) for items [0, count) over the tasks.
  template <class Fn>
  void parallel(u64_t count, void* scratch, const Fn& fn) const;
  // The region of m*2^K points at X (group g's part at X + 4*g*N): forward,
  // and pointwise with Y (square when null) and inverse. Only the whole
  // transform (K = k) may be negacyclic.
  void forward_region(u64_t* X, u32_t K, bool nega, void* scratch);
  void inverse_region(u64_t* X, const u64_t* Y, u32_t K, bool nega, void* scratch);
  // g levels of a region of K levels down its columns, with the twists of its
  // rows (before the levels when inverse).
  void outer_pass(bool inverse, u64_t* X, u32_t K, u32_t g, bool nega, void* scratch);
  // The twist of block B of a region of K levels whose top A levels ran over
  // columns: tau^j (inverse: tau^-j) at lo[0..64), (tau^64)^i at hi.
  void twist_tables(const C17_GroupTables* t, u32_t K, u32_t A, u64_t B, bool nega, bool inverse, C17_VectorPair* lo,
                    C17_VectorPair* hi) const;
};

static_assert(sizeof(C17_Transform) <= TRANSFORM_STORAGE_BYTES);

// Work-area bytes of the products of bits bits: two buffers and scratch; the
// CRT form: 5/2 buffers of the half-length transform and its scratch.
u64_t C17_get_memory(u64_t bits, u64_t tasks);
u64_t C17_get_memory_crt(u64_t bits, u64_t tasks);

}  // namespace kzp
