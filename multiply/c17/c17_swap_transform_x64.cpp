// The out-of-core 48-bit NTT over packed transform rows: the plan, the memory
// estimates, and the operations over the block pipeline.
#include "multiply/c17/c17_swap_transform.h"
#include <algorithm>
#include "multiply/c17/c17_block_passes.h"
#include "multiply/c17/c17_swap_stages.h"
#include "multiply/c17/c17_tables.h"
#include "multiply/multiplier.h"
#include "multiply/swap_operation_buffer.h"
#include "platform/console/status_line.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"

namespace kzp {

namespace {

u32_t ceil_log2_of(u64_t n) {
  u32_t b = 0;
  while (((u64_t)1 << b) < n) b++;
  return b;
}

// The scratch record of an operation over the caller's buffer at p.
C17_PassScratch scratch_at(const C17_SwapTransform& t, char* p, u8_t cyclic) {
  C17_PassScratch s;
  s.rows = (u64_t*)p;
  s.twiddles = (C17_TwiddleRecord*)(p + t.rows_bytes);
  s.cyclic = cyclic;
  s.stage = p + t.rows_bytes + t.twiddle_bytes;
  return s;
}

}  // namespace

NTT_Parameters C17_half_parameters(u64_t bits) {
  NTT_Parameters half;
  if (!C17_crt_parameters(half, bits)) ntt_no_parameters();
  return half;
}

C17_SwapTransform::C17_SwapTransform(const C17_TableEntry* entries, const NTT_Parameters& p, u64_t budget, u64_t x,
                                     BasicParallelizer* fw, u64_t t) {
  construct(entries, p, budget, x, fw, t);
  length_bits = convolution_bits;
}

C17_SwapTransform::C17_SwapTransform(const C17_TableEntry* entries, u64_t bits, u64_t budget, u64_t x,
                                     BasicParallelizer* fw, u64_t t) {
  construct(entries, C17_parameters(bits), budget, x, fw, t);
  length_bits = bits;
}

void C17_SwapTransform::construct(const C17_TableEntry* entries, const NTT_Parameters& p, u64_t budget, u64_t x,
                                  BasicParallelizer* fw, u64_t t) {
  if (entries == nullptr || p.f < 4 || p.f > 9 || p.m < 1 || p.m > 7 || (p.m & 1) == 0)
    assertion_failure("Invalid Function Parameters:   ", "", "");
  entry = entries + c17_entry_index((u32_t)p.f, (u32_t)p.m);
  params = p;
  params.capacity = vst_capacity((u32_t)p.f, (u32_t)p.m, (u32_t)p.k);
  convolution_bits = params.capacity;
  framework = fw;
  tasks = t;
  min_io = x;
  row_bytes = entry->packed_stride_bytes;
  // Unsigned: a k below the row shift is as short as L < 4.
  row_levels = (u32_t)p.k - entry->shift;
  if (row_levels < 4) InvalidTransformParametersException().fire();
  // The most in-memory levels whose buffers fit the budget, but never fewer
  // than the block depth (a budget of 0 gives those).
  memory_levels = row_levels - 2;
  plan_passes();
  while (memory_levels > entry->depth_b && budget < scratch_bytes) {
    memory_levels--;
    plan_passes();
  }
}

void C17_SwapTransform::plan_passes() {
  if (tasks == 0) tasks = 1;
  const u32_t a = memory_levels, L = row_levels;
  // Strided passes of at most n levels, lowered (not below 3) until the
  // contiguous run of 2^(a - n) rows reaches the minimum transfer. Never
  // fewer than 3: the pipeline cuts the levels between the first pass and the
  // blocks into groups of at least 2, and with groups of at most 2 three
  // levels would leave a group of one, which it would round up to 2 and so
  // transform one level beyond the blocks' edges (a wrong product).
  u32_t n = std::max<u32_t>(a / 2, 3);
  while (row_bytes << (a - n) < min_io && n > 3) n--;
  stride_levels = n;
  u32_t e = L - a;
  pass_count = 1;
  if (e > n) {
    pass_count = (e + n - 1) / n;
    e = e / pass_count;
  }
  pass_levels = std::max<u32_t>(e, 2);
  const u32_t lg = ceil_log2_of(tasks);
  task_levels = a >= pass_levels ? std::min(a - pass_levels, lg) : lg;

  const u64_t f = entry->prime_count;
  block_buffer_bytes = row_bytes << (a + 2);
  rows_bytes = tasks * 32 * entry->rows_vectors_b;
  twiddle_bytes = tasks * sizeof(C17_TwiddleRecord) * entry->prime_rows_b;
  stage_bytes = tasks * 32 * entry->stage_vectors;
  // The records and chunk summaries of every block, and the region summaries
  // of a window that starts above word 0.
  seam_bytes = SwapOutputRegions::seam_bytes((u32_t)f, pass_levels, task_levels);
  transform_bytes = row_bytes << L;
  scratch_bytes = block_buffer_bytes + rows_bytes + twiddle_bytes + stage_bytes + seam_bytes + 4096;
}

u64_t C17_SwapTransform::word_row_bytes() const {
  return 4 * C17_input_words_per_row(entry->prime_count, entry->points);
}

bool C17_SwapTransform::same_class_parameters(const ftp_t& other) const {
  const C17_SwapTransform& o = static_cast<const C17_SwapTransform&>(other);
  return params.f == o.params.f && params.m == o.params.m && params.k == o.params.k;
}

void C17_SwapTransform::run_forward(const SwapRef& out, const SwapRef& in, upL_t n, u8_t cyclic, void* buffer,
                                    u64_t bytes, StatusLine* status) {
  if (bytes < rows_bytes + twiddle_bytes + stage_bytes + block_buffer_bytes) swap_buffer_failure();
  // An operand longer than the transform holds would be cut without a word.
  if ((u64_t)n * 32 > convolution_bits) fatal_ConvolutionTooSmall("C17", (u64_t)n * 32, convolution_bits);
  C17_SwapInputStage input;
  make_C17_SwapInputStage(&input, entry);
  char* p = (char*)buffer;
  C17_PassScratch s = scratch_at(*this, p, cyclic);
  s.input = &input;
  char* data = swap_align_4096(p + rows_bytes + twiddle_bytes + stage_bytes);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  push_swap_pass_labels(scope, "C17", pass_count, "F: ");
  C17_BlockPasses passes(entry);
  passes.forward_transform(in, 4 * (u64_t)n, row_bytes, input.bytes_per_row, row_levels, memory_levels, pass_levels,
                           stride_levels, out, data, bytes - (u64_t)(data - p), fw, tasks, status, &s);
}

void C17_SwapTransform::forward(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                                StatusLine* status) {
  run_forward(out, in, n, 1, buffer, bytes, status);
}
void C17_SwapTransform::forward_c(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  run_forward(out, in, n, 1, buffer, bytes, status);
}
void C17_SwapTransform::forward_n(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  run_forward(out, in, n, 0, buffer, bytes, status);
}

void C17_SwapTransform::pointwise_sqr(const SwapRef& out, const SwapRef& in, void* buffer, u64_t bytes,
                                      StatusLine* status) {
  if (bytes < rows_bytes + twiddle_bytes + block_buffer_bytes) swap_buffer_failure();
  char* p = (char*)buffer;
  C17_PassScratch s = scratch_at(*this, p, 1);
  char* data = swap_align_4096(p + rows_bytes + twiddle_bytes);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  scope.push("C17", 'R', 0);
  scope.push("-PS: ", 'R', 1);
  C17_BlockPasses passes(entry);
  passes.me_fsqr(row_bytes, memory_levels, (u64_t)1 << (row_levels - memory_levels), out, in, data,
                 bytes - (u64_t)(data - p), fw, tasks, status, &s);
}

void C17_SwapTransform::pointwise_mul(const SwapRef& a, const SwapRef& b, void* buffer, u64_t bytes,
                                      StatusLine* status) {
  if (bytes < rows_bytes + twiddle_bytes + block_buffer_bytes) swap_buffer_failure();
  char* p = (char*)buffer;
  C17_PassScratch s = scratch_at(*this, p, 1);
  char* data = swap_align_4096(p + rows_bytes + twiddle_bytes);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  scope.push("C17", 'R', 0);
  scope.push("-PM: ", 'R', 1);
  C17_BlockPasses passes(entry);
  passes.me_fmul(row_bytes, memory_levels, (u64_t)1 << (row_levels - memory_levels), a, b, data,
                 bytes - (u64_t)(data - p), fw, tasks, status, &s);
}

int C17_SwapTransform::run_inverse(const SwapRef& in, const SwapRef& out, u64_t lo, u64_t hi, int finish, void* buffer,
                                   u64_t bytes, StatusLine* status) {
  const u64_t slots = std::min<u64_t>(tasks, (u64_t)1 << task_levels);
  if (bytes < rows_bytes + twiddle_bytes + stage_bytes + seam_bytes + block_buffer_bytes) swap_buffer_failure();
  if (hi * 32 > convolution_bits) fatal_ConvolutionTooSmall("C17", hi * 32, convolution_bits);
  char* p = (char*)buffer;
  C17_PassScratch s = scratch_at(*this, p, finish == 2 ? 0 : 1);
  s64_t* seams = (s64_t*)(p + rows_bytes + twiddle_bytes + stage_bytes);
  char* data = swap_align_4096((char*)seams + seam_bytes);
  const u64_t Z = bytes - (u64_t)(data - p);
  const u64_t U = row_bytes, O = word_row_bytes();
  const u32_t t = swap_inverse_batch_levels(U, O, Z, row_levels, pass_levels, memory_levels);

  C17_SwapOutputStage target;
  make_C17_SwapOutputStage(&target, entry, (u32_t)params.k, t, seams, pass_levels, task_levels, row_levels, lo);
  s.output = &target;
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  push_swap_pass_labels(scope, "C17", pass_count, "I: ");
  C17_BlockPasses passes(entry);
  const u64_t top = passes.inverse_transform(out, 4 * lo, 4 * hi, U, O, row_levels, memory_levels, pass_levels,
                                             stride_levels, in, data, Z, (u64_t)1 << t, fw, slots, status, &s);
  C17_check_redundancy(top, (u32_t)params.k, (u32_t)params.m);
  // The carries between the regions, over the output file, with the pipeline
  // buffer as scratch.
  const SeamStreamWindow window{out, lo, hi};
  u32_t* scratch = (u32_t*)data;
  const upL_t words = (upL_t)(Z / 4);
  return target.finish_inverse_S(finish, window, scratch, words);
}

void C17_SwapTransform::inverse_t(const SwapRef& in, const SwapRef& out, upL_t lo, upL_t hi, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  run_inverse(in, out, lo, hi, 0, buffer, bytes, status);
}
void C17_SwapTransform::inverse_c(const SwapRef& in, const SwapRef& out, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  run_inverse(in, out, 0, convolution_bits / 32, 1, buffer, bytes, status);
}
int C17_SwapTransform::inverse_n(const SwapRef& in, const SwapRef& out, void* buffer, u64_t bytes, StatusLine* status) {
  return run_inverse(in, out, 0, convolution_bits / 32, 2, buffer, bytes, status);
}

void C17_swap_get_memory(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks) {
  for (const NTT_TuningList* v : {&C17_tuning_B, &C17_tuning_A})
    ntt_swap_list_memory<C17_SwapTransform>(disk, memory, v->entries, v->count, bits, min_io, tasks, vst_capacity);
}

void C17_swap_get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks) {
  for (const NTT_TuningList* v : {&C17_tuning_B, &C17_tuning_A})
    ntt_swap_list_memory_crt<C17_SwapTransform>(disk, memory, v->entries, v->count, bits, min_io, tasks, vst_capacity);
  // The half the products take may come from an entry past the first that
  // holds bits (whose half would be shorter than four rows): sized as well.
  NTT_Parameters half;
  if (C17_crt_parameters(half, bits)) {
    const C17_SwapTransform t(half, 0, min_io, tasks);
    disk = std::max(disk, half.capacity / 8 + 2 * t.transform_bytes);
    memory = std::max(memory, t.scratch_bytes);
  }
}

}  // namespace kzp
