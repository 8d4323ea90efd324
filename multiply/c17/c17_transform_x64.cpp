/*
 * Picks the transform's parameters from the tuning lists, lays out the per-task scratch, and
 * drives the forward and the inverse through a single-block path or the block-wise passes.
 * construct takes the row, tile and task levels from the table entry and, from them, the four
 * scratch areas and the buffer size; task_rows, task_stage, task_twiddles and seam_area index
 * those areas by offset. run_forward wraps the input words in an input stage and calls
 * C17_forward. run_inverse builds an output stage over the window and seam area, calls
 * C17_inverse, finishes the stage by mode, then checks the redundancy word. The parallel forward
 * runs columns and then blocks; the parallel inverse runs blocks and then the outer columns.
 */
#include "multiply/c17/c17_transform.h"
#include <algorithm>
#include <vector>
#include "multiply/c17/c17_forward_passes.h"
#include "multiply/c17/c17_input_stage.h"
#include "multiply/c17/c17_inverse_passes.h"
#include "multiply/c17/c17_level_tasks.h"
#include "multiply/c17/c17_output_stage.h"
#include "multiply/c17/c17_tables.h"
#include "multiply/ntt_tuning.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

// twiddle_bytes and task_twiddles count 160 bytes per record, so a different record size would
// misplace the twiddle area and the seam area after it.
static_assert(sizeof(C17_TwiddleRecord) == 160, "the scratch layout counts 160 bytes a twiddle record");

namespace {

// Smallest e with 2^e >= x: 0 for x of 0 or 1, 3 for x of 5 through 8.
u32_t ceil_log2(u64_t x) {
  u32_t e = 0;
  while (((u64_t)1 << e) < x) e++;
  return e;
}

}  // namespace

NTT_Parameters C17_parameters(u64_t bits) {
  NTT_Parameters p = {0, 0, 0, 0};
  // List A is tried only when non-empty, and before B; the first list that yields parameters is
  // then checked against the global entry for its (f, m).
  if ((!C17_tuning_A.empty() && VST_get_parameters(p, bits, C17_tuning_A)) ||
      VST_get_parameters(p, bits, C17_tuning_B)) {
    // Past the global limit a vector may name a pair that gets no tables, or
    // a length beyond its prime set's roots: no transform serves those.
    const C17_TableEntry& e = C17_global_entries()[c17_entry_index((u32_t)p.f, (u32_t)p.m)];
    if (e.depth_b != 0 && (u32_t)p.k <= e.kmax) return p;
  }
  // Reached when neither list holds bits, or when the pair found fails the depth_b or kmax check.
  ntt_no_parameters();
}

bool C17_crt_parameters(NTT_Parameters& half, u64_t bits) {
  // Scans A and then B in order, so the first qualifying entry wins even if a later one is
  // cheaper.
  for (const NTT_TuningList* v : {&C17_tuning_A, &C17_tuning_B})
    for (upL_t i = 0; i < v->count; i++) {
      const NTT_TuningEntry& e = v->entries[i];
      const u64_t full = vst_capacity(e.f, e.m, e.k);
      // Skips entries too small for bits, and entries whose halved length leaves under 4 row
      // levels. Example: row shift 3 needs k - 1 >= 7, so k 7 is skipped and k 8 passes.
      if (full < bits || (u32_t)e.k - 1 < C17_row_shift(e.m) + 4) continue;
      // One level shorter and half the full capacity: the half-length transform of the CRT
      // product.
      half = {e.f, e.m, e.k - 1, full / 2};
      return true;
    }
  return false;
}

// Size-only constructors work over the global storage with no framework; length_bits keeps the
// length asked for, which is p.capacity here and bits below.
C17_Transform::C17_Transform(const NTT_Parameters& p, upL_t tasks) {
  construct(C17_global_table_storage(), p, nullptr, tasks);
  length_bits = p.capacity;
}

C17_Transform::C17_Transform(u64_t bits, upL_t tasks) {
  construct(C17_global_table_storage(), C17_parameters(bits), nullptr, tasks);
  length_bits = bits;
}

// Over a set's storage the entry must have its tables: a set reserved for
// other rows lays out only the entries' records.
C17_Transform::C17_Transform(void* storage, u64_t bits, BasicParallelizer* fw, upL_t tasks) {
  construct(storage, C17_parameters(bits), fw, tasks);
  length_bits = bits;
  // Fires only after construct has set every size, when the entry found in this storage has no
  // prime blocks.
  check_table_built(has_tables());
}

C17_Transform::C17_Transform(void* storage, const NTT_Parameters& p, BasicParallelizer* fw, upL_t tasks) {
  construct(storage, p, fw, tasks);
  length_bits = p.capacity;
  check_table_built(has_tables());
}

void C17_Transform::construct(const void* storage, const NTT_Parameters& p, BasicParallelizer* fw, upL_t requested) {
  params = p;
  capacity_bits = p.capacity;
  framework = fw;
  // The entry for (f, m) in the given storage; its shift, depths and vector counts decide every
  // size below.
  entry = c17_storage_entry(storage, (u32_t)p.f, (u32_t)p.m);
  const u32_t s = entry->shift;
  // Requiring k >= s + 4 gives at least 4 row levels, so row_levels - 2 below is at least 2 and
  // cannot wrap.
  if ((u32_t)p.k < s + 4) InvalidTransformParametersException().fire();
  const u32_t f = (u32_t)p.f, B = entry->depth_b;
  row_levels = (u32_t)p.k - s;
  // Example: k 20 and shift 3 give a = 17; with tile_depth 6, t = min(6, 15) = 6.
  tile_levels = std::min(entry->tile_depth, row_levels - 2);
  // Clamped to [1, 2^(a-t)], the number of columns the parallel passes split. With a = 17 and t =
  // 6 the cap is 2048, and a request of 0 becomes 1.
  tasks = std::min<u64_t>(std::max<u64_t>(requested, 1), (u64_t)1 << (row_levels - tile_levels));
  // Example: 6 tasks give 3 levels, so the seam area is sized for 2^(t+3) blocks, the count
  // run_inverse passes to the output stage.
  task_levels = ceil_log2(tasks);
  const u64_t c1 = entry->padded_vectors;
  // Each area is tasks times a per-task size, so the task_ accessors divide back by tasks exactly.
  // Per task, the rows are 2^B + 1 rows of 32 * padded_vectors bytes.
  rows_bytes = tasks * 32 * c1 * (((u64_t)1 << B) + 1);
  stage_bytes = tasks * 32 * c1 * f;
  // 160 bytes per twiddle record, f * 2^B records per task.
  twiddle_bytes = (tasks * 160 * f) << B;
  seam_bytes = vst_seam_area_bytes(f, tile_levels + task_levels);
  // Summed in the order the accessors lay the areas out: rows, stage rows, twiddles, then one seam
  // area.
  scratch_bytes = rows_bytes + stage_bytes + twiddle_bytes + seam_bytes;
  // f primes times packed_vectors 32-byte vectors per row, for each of the 2^a rows.
  buffer_bytes = ((u64_t)f * entry->packed_vectors * 32) << row_levels;
}

// Only f, m and k are compared, so capacity, length and task count may differ; a transform of any
// other class never matches.
bool C17_Transform::same_parameters(const BasicTransform& other) const {
  const C17_Transform* o = dynamic_cast<const C17_Transform*>(&other);
  return o != nullptr && o->params.f == params.f && o->params.m == params.m && o->params.k == params.k;
}

// i runs from 0 to tasks - 1; each task's area starts a whole per-task size after the previous
// one.
u64_t* C17_Transform::task_rows(void* scratch, u64_t i) const {
  return (u64_t*)((char*)scratch + i * (rows_bytes / tasks));
}
u64_t* C17_Transform::task_stage(void* scratch, u64_t i) const {
  return (u64_t*)((char*)scratch + rows_bytes + i * (stage_bytes / tasks));
}
void* C17_Transform::task_twiddles(void* scratch, u64_t i) const {
  return (char*)scratch + rows_bytes + stage_bytes + i * (twiddle_bytes / tasks);
}
// One seam area follows the twiddles and is shared by all tasks; it is not split per task.
s64_t* C17_Transform::seam_area(void* scratch) const {
  return (s64_t*)((char*)scratch + rows_bytes + stage_bytes + twiddle_bytes);
}

// A correct point's top lies below 2^(k + floor(log2 m) + 1), so k and m are all the check needs.
void C17_Transform::check_redundancy(u64_t word) const { C17_check_redundancy(word, (u32_t)params.k, (u32_t)params.m); }

void C17_Transform::run_forward(void* T, const u32_t* in, upL_t n, u8_t cyclic, void* scratch) {
  // n 32-bit words must fit the capacity; a capacity of 4096 bits allows n up to 128.
  if ((u64_t)n * 32 > capacity_bits) fatal_ConvolutionTooSmall("C17", (u64_t)n * 32, capacity_bits);
  // The stage lives in this call's stack storage, so it stays valid only until C17_forward
  // returns.
  C17_InputStageStorage place;
  const InputStage* stage = make_C17_InputStage(&place, entry, in, n);
  C17_forward(*this, cyclic, stage, (u64_t*)T, scratch);
}

u32_t C17_Transform::run_inverse(void* TA, const void* TB, u32_t* out, upL_t first, upL_t end, int finish,
                                 void* scratch) {
  // Only the linear window checks end here, since the cyclic and negacyclic forms always pass end
  // = capacity / 32.
  if (finish == 0 && (u64_t)end * 32 > capacity_bits) fatal_ConvolutionTooSmall("C17", (u64_t)end * 32, capacity_bits);
  C17_OutputStageStorage place;
  C17_OutputStage* stage = make_C17_OutputStage(&place, entry, VST_Window{out, first, end}, (u32_t)params.k, row_levels,
                                                seam_area(scratch), tile_levels + task_levels);
  // finish 2 maps to cyclic 0, the weighted negacyclic passes, and 0 and 1 map to cyclic 1. Only
  // the linear window may take the single-block path.
  const u64_t word = C17_inverse(*this, finish == 2 ? 0 : 1, finish == 0, stage, (u64_t*)TA, (const u64_t*)TB, scratch);
  u32_t top = 0;
  if (finish == 0) {
    stage->finish_linear();
  } else if (finish == 1) {
    stage->finish_cyclic();
  } else {
    // Only the negacyclic finish yields a top bit; the other modes return 0.
    top = (u32_t)stage->finish_negacyclic();
  }
  // word is the OR of every stored row word, so one check covers all points.
  check_redundancy(word);
  return top;
}

namespace {

// One task holds the whole transform in its scratch rows: the cyclic
// transform within the in-table and tile depths, run without tasks.
bool single_block(const C17_Transform& t, u8_t cyclic) {
  // Example: cyclic, one task, and a = 5 with tile_depth 6 and depth_a 8 qualifies; a = 7 does
  // not.
  const C17_TableEntry& e = *t.entry;
  return cyclic && t.tasks <= 1 && t.row_levels <= e.tile_depth && t.row_levels <= e.depth_a;
}

// Below two tasks (or without a framework) every pass runs in this thread.
bool serial(BasicParallelizer* framework, upL_t tasks) { return tasks <= 1 || framework == nullptr; }

}  // namespace

void C17_forward(const C17_Transform& t, u8_t cyclic, const InputStage* stage, u64_t* T, void* scratch) {
  const C17_TableEntry* e = t.entry;
  const u32_t a = t.row_levels;
  u64_t* rows = t.task_rows(scratch, 0);
  void* work = t.task_stage(scratch, 0);
  // The single path takes task 0's rows and stage area but no twiddle records.
  if (single_block(t, cyclic)) return C17_forward_single(e, stage, a, rows, T, work);
  C17_forward_parallel(e, cyclic, stage, a, t.tile_levels, rows, T, (C17_TwiddleRecord*)t.task_twiddles(scratch, 0),
                       work, t.framework, t.tasks);
}

u64_t C17_inverse(const C17_Transform& t, u8_t cyclic, bool single, C17_OutputStage* stage, u64_t* TA, const u64_t* TB,
                  void* scratch) {
  const C17_TableEntry* e = t.entry;
  const u32_t a = t.row_levels, tl = t.tile_levels;
  u64_t* rows = t.task_rows(scratch, 0);
  void* work = t.task_stage(scratch, 0);
  C17_TwiddleRecord* twiddles = (C17_TwiddleRecord*)t.task_twiddles(scratch, 0);
  // run_inverse passes single only for the linear window, so the cyclic and negacyclic products
  // always take the block-wise passes.
  if (single && single_block(t, cyclic))
    return TB ? C17_inverse_fmul_single(e, stage, a, rows, TA, TB, work)
              : C17_inverse_fsqr_single(e, stage, a, rows, TA, work);
  return TB ? C17_inverse_fmul_parallel(e, cyclic, stage, a, tl, rows, TA, TB, twiddles, work, t.framework, t.tasks)
            : C17_inverse_fsqr_parallel(e, cyclic, stage, a, tl, rows, TA, twiddles, work, t.framework, t.tasks);
}

void C17_forward_parallel(const C17_TableEntry* e, u8_t cyclic, const InputStage* stage, u32_t a, u32_t t, u64_t* rows,
                          u64_t* T, C17_TwiddleRecord* twiddles, void* work, BasicParallelizer* framework,
                          upL_t tasks) {
  // Serial when at most one task is asked for or no framework is set.
  if (serial(framework, tasks)) return C17_forward_serial(e, cyclic, stage, a, t, rows, T, twiddles, work);
  // One column per slice of rows below the tile: a = 17 and t = 6 give 2048 columns.
  const u64_t count = (u64_t)1 << (a - t);
  C17_fwd_column_task columns(e, cyclic, stage, 0, t, rows, T, count, 1, a, 0, 0, twiddles, work);
  // The column tasks run the t outer levels fused with the input stage; the block pass starts only
  // once every column is done.
  run_in_parallel_2d(*framework, columns, 0, count, 0, tasks);
  C17_fwd_block_task blocks(e, a - t, rows, T, twiddles, framework);
  // 2^t blocks of contiguous rows, each task finishing the inner a - t levels of its blocks.
  run_in_parallel_2d(*framework, blocks, 0, (u64_t)1 << t, 0, tasks);
}

// The outer inverse halves the 2^(a-t) columns between the tasks, at most e
// times (2^e >= tasks), so every task walks whole runs of 2^(a-t-e) columns in
// increasing order; column j stores rows j, j + 2^(a-t), ..., so each of the
// stage's 2^(t+e) seam blocks gets its rows from one task, in increasing order.
u64_t C17_inverse_fsqr_parallel(const C17_TableEntry* e, u8_t cyclic, C17_OutputStage* stage, u32_t a, u32_t t,
                                u64_t* rows, u64_t* T, C17_TwiddleRecord* twiddles, void* work,
                                BasicParallelizer* framework, upL_t tasks) {
  if (serial(framework, tasks)) return C17_inverse_fsqr_serial(e, cyclic, stage, a, t, rows, T, twiddles, work);
  const u64_t count = (u64_t)1 << (a - t);
  // Blocks first: the pointwise square and the inner levels of each of the 2^t blocks must finish
  // before the outer levels read across them.
  C17_sqr_block_task blocks(e, a - t, rows, T, twiddles, framework);
  run_in_parallel_2d(*framework, blocks, 0, (u64_t)1 << t, 0, tasks);
  // C17_inverse_outer splits the columns between the tasks itself and returns the OR of the
  // stage's words.
  return C17_inverse_outer(e, cyclic, stage, 0, t, count, rows, T, count, a, 0, twiddles, work, framework, tasks);
}

u64_t C17_inverse_fmul_parallel(const C17_TableEntry* e, u8_t cyclic, C17_OutputStage* stage, u32_t a, u32_t t,
                                u64_t* rows, u64_t* TA, const u64_t* TB, C17_TwiddleRecord* twiddles, void* work,
                                BasicParallelizer* framework, upL_t tasks) {
  if (serial(framework, tasks)) return C17_inverse_fmul_serial(e, cyclic, stage, a, t, rows, TA, TB, twiddles, work);
  const u64_t count = (u64_t)1 << (a - t);
  // TB is only read; the product lands in TA's rows, which the outer pass then reads.
  C17_mul_block_task blocks(e, a - t, rows, TA, TB, twiddles, framework);
  run_in_parallel_2d(*framework, blocks, 0, (u64_t)1 << t, 0, tasks);
  return C17_inverse_outer(e, cyclic, stage, 0, t, count, rows, TA, count, a, 0, twiddles, work, framework, tasks);
}

u64_t C17_get_memory(const NTT_TuningList& vector, u64_t bits, u64_t tasks) {
  // Sizes C17_Transform over the list's entries, with vst_capacity giving each entry's capacity.
  return ntt_list_memory<C17_Transform>(vector.entries, vector.count, bits, tasks, vst_capacity);
}

u64_t C17_get_memory_crt(const NTT_TuningList& vector, u64_t bits, u64_t tasks) {
  // The CRT form counts 5/2 buffers and the scratch of the half-length transforms.
  return ntt_list_memory_crt<C17_Transform>(vector.entries, vector.count, bits, tasks, vst_capacity);
}

}  // namespace kzp
