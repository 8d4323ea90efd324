// The sizing of the out-of-core 48-bit NTT: how the levels of a transform that
// lives in swap files split between strided passes and blocks held in memory,
// and the memory and disk its operations need.
//
// A unit of the block pipeline ("row") is 2^C17_ROW_SHIFT*m consecutive points
// of every group, group after group (row bytes = 32*groups*m*2^shift); a
// transform of m*2^k points is 2^L rows, L = k - shift. Its levels split
// three ways:
//
//   | p levels:  the first pass over the whole transform, fused with the
//   |            input (forward) or the output (inverse)
//   | L - p - a: strided passes of at most n levels over each region
//   | a levels:  in memory, on blocks of 2^a rows, with the pointwise step
//
// Memory of an operation, each area right after the one before:
//
//   | task rows | twiddles | stages | seams | pad to 4096 | four blocks of 2^a rows |
//   (tasks slots each for the first three; stages forward and inverse only,
//    seams inverse only)
#pragma once
#include "multiply/c17/c17_tables.h"
#include "multiply/ntt_parameters.h"
#include "platform/types.h"

namespace kzp {

// log2 of the points of a row over m: a row of 16*m points is the smallest
// piece the limb kernels convert.
constexpr u32_t C17_ROW_SHIFT = 4;
// The smallest in-memory block (2^8 rows = m*2^12 points): one block that the
// in-cache kernels finish with the full depth of their twiddle tables.
constexpr u32_t C17_BLOCK_DEPTH = C17_TABLE_DEPTH - C17_ROW_SHIFT;

struct C17_SwapPlan {
  NTT_Parameters params = {0, 0, 0, 0};
  u32_t f = 0, m = 0, k = 0, groups = 0;
  u64_t row_bytes = 0;
  u64_t min_io = 0;
  u32_t row_levels = 0;     // L
  u32_t pass_levels = 0;    // p
  u32_t stride_levels = 0;  // n
  u32_t memory_levels = 0;  // a
  u64_t tasks = 1;
  u32_t task_levels = 0;  // min(a - p, ceil(log2 tasks)); a < p counts as no limit
  u32_t pass_count = 0;   // the passes the outer L - a levels take
  u64_t rows_bytes = 0, twiddle_bytes = 0, stage_bytes = 0, seam_bytes = 0;
  u64_t block_buffer_bytes = 0;  // row bytes * 2^(a + 2)
  u64_t ram_bytes = 0;           // all areas + 4096
  u64_t disk_bytes = 0;          // one transform image: row bytes * 2^L

  // The plan of a transform of parameters p whose operations may use budget
  // bytes: the most in-memory levels (from L - 2 down, never below the block
  // depth) whose memory fits. L < 4 raises InvalidTransformParametersException
  // ("Transform length is too small.").
  C17_SwapPlan(const NTT_Parameters& p, u64_t budget, u64_t min_io, u64_t tasks);
  // The sizes for the current a.
  void plan_passes();
  // The levels of the first strided group below the first pass, when
  // L - p - a levels remain in each region (at least 2).
  u32_t first_group_levels() const;
};

// Raise disk and memory in place to cover the out-of-core products of up to
// bits bits: every transform the tuning may choose for them, each sized with
// the smallest in-memory block (a budget of 0), disk for two transform images;
// transforms too short to go out of core are skipped. The CRT form sizes the
// half-length transforms and adds the half product's bytes to the disk.
void C17_swap_get_memory(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks);
void C17_swap_get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks);
// The half-length parameters of a CRT product of bits bits over swap files:
// the first covering choice whose half is long enough to go out of core (the
// in-memory choice may be shorter); false when none holds bits.
bool C17_swap_crt_parameters(NTT_Parameters& half, u64_t bits);

}  // namespace kzp
