// The out-of-core VST transform: sizing for a memory budget, the memory
// estimates, and the operations over the block pipeline.
#include "multiply/vst/vst_swap_transform.h"
#include <algorithm>
#include "multiply/ntt_swap_fit.h"
#include "multiply/ntt_tuning.h"
#include "multiply/swap_pipeline.h"
#include "multiply/vst/vst_block_passes.h"
#include "multiply/vst/vst_kernels.h"
#include "multiply/vst/vst_swap_stages.h"
#include "multiply/vst/vst_transform.h"
#include "multiply/swap_operation_buffer.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "platform/console/status_line.h"

namespace kzp {

namespace {

// What the pipeline hands back to every block operation.
struct VST_SwapContext {
  void* scratch[2];  // A and B
  // Only one record is set per run: forward for the forward transform, inverse for the inverse;
  // the other stays null.
  VST_ForwardRecord* forward = nullptr;
  VST_InverseRecord* inverse = nullptr;
  VST_SwapInputStage* source = nullptr;
  VST_SwapOutputStage* target = nullptr;
};

// The pipeline's view of a table entry: its block passes with the entry bound.
// Every operation fences the streaming stores of the calling thread before it
// reports the step done (the workers' tasks fence their own).
class VST_EntryPasses final : public fpb_t {
 public:
  // A null passes pointer raises the invalid-parameters report, so the operations below call
  // passes without checking.
  explicit VST_EntryPasses(const VST_TableEntry* entry) : e(entry), passes(entry->passes.get()) {
    if (passes == nullptr) assertion_failure("Invalid Function Parameters:   ", "VST_SwapTransform", "");
  }

  void square_block(u32_t shift, u64_t count, void* buffer, void*, BasicParallelizer& fw, u64_t tasks,
                    void* context) override {
    // Squares count blocks of the buffer in place, with the context's two scratch areas as work
    // space.
    passes->square_block(e, shift, count, (u8_t*)buffer, nullptr, &fw, tasks, of(context).scratch);
    e->kernel_set().fence();
  }
  void multiply_block(u32_t shift, u64_t count, void* a, void* b, void*, BasicParallelizer& fw, u64_t tasks,
                      void* context) override {
    passes->multiply_block(e, shift, count, (u8_t*)a, (const u8_t*)b, 0, &fw, tasks, of(context).scratch);
    e->kernel_set().fence();
  }
  void forward_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void*, BasicParallelizer& fw, u64_t tasks,
                    void* context) override {
    passes->forward_pass(e, g, L, (u8_t*)buffer, b, c0, 0, &fw, tasks, of(context).scratch);
    e->kernel_set().fence();
  }
  void inverse_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void*, BasicParallelizer& fw, u64_t tasks,
                    void* context) override {
    passes->inverse_pass(e, g, L, (u8_t*)buffer, b, c0, 0, &fw, tasks, of(context).scratch);
    e->kernel_set().fence();
  }
  void forward_input(u32_t d, u64_t L, const void* input, void* units, u32_t k, u64_t c0, void*, BasicParallelizer& fw,
                     u64_t tasks, void* context) override {
    VST_SwapContext& c = of(context);
    // The input binder reads its words from batch when it binds, so batch must point at this
    // call's input before forward_input starts.
    c.source->batch = (const u32_t*)input;
    passes->forward_input(e, d, L, 0, (u8_t*)units, k, c0, 0, &fw, tasks, c.forward);
    e->kernel_set().fence();
  }
  u64_t inverse_output(u32_t d, u64_t L, void* output, void* units, u32_t k, u64_t c0, void*, BasicParallelizer& fw,
                       u64_t tasks, void* context) override {
    VST_SwapContext& c = of(context);
    // The output binder places its rows at batch from column c0, so both are set before the rows
    // are delivered; the passes' returned value is handed back unchanged.
    c.target->batch = (u32_t*)output;
    c.target->batch_first_column = c0;
    const u64_t value = passes->inverse_output(e, d, L, 0, (u8_t*)units, k, c0, 0, &fw, tasks, c.inverse);
    e->kernel_set().fence();
    return value;
  }

 private:
  static VST_SwapContext& of(void* context) { return *(VST_SwapContext*)context; }
  const VST_TableEntry* e;
  const VST_BlockPasses* passes;
};

// The fit list draws its candidate parameters from both tuning lists and sizes them with
// vst_capacity.
NTT_SwapFitList<VST_SwapTransform> fit_list(u64_t min_io, u64_t tasks) {
  return NTT_SwapFitList<VST_SwapTransform>(VST_tuning_primary, VST_tuning_secondary, vst_capacity, min_io, tasks);
}

}  // namespace

NTT_Parameters vst_swap_parameters(u64_t bits, u64_t memory, u64_t min_io, u64_t tasks) {
  return fit_list(min_io, tasks).choose(bits, memory);
}

SwapFitNeed VST_swap_fit_memory(u64_t bits, u64_t memory, u64_t min_io, u64_t tasks) {
  return fit_list(min_io, tasks).need(bits, memory);
}

// With explicit parameters the length is the parameters' capacity; the global tables are used and
// no framework is set.
VST_SwapTransform::VST_SwapTransform(const NTT_Parameters& p, u64_t memory, u64_t x, u64_t t) {
  construct(p, VST_global_table_storage(), memory, x, nullptr, t);
  length_bits = p.capacity;
}

// Here the length is the requested bit count, not the chosen capacity.
VST_SwapTransform::VST_SwapTransform(u64_t bits, u64_t memory, u64_t x, u64_t t) {
  construct(vst_swap_parameters(bits, memory, x, t), VST_global_table_storage(), memory, x, nullptr, t);
  length_bits = bits;
}

VST_SwapTransform::VST_SwapTransform(void* storage, u64_t bits, u64_t memory, u64_t x, BasicParallelizer* fw, u64_t t) {
  construct(vst_swap_parameters(bits, memory, x, t), storage, memory, x, fw, t);
  length_bits = bits;
  // Only the constructors given a storage check that its entry is built.
  check_table_built(entry->built());
}

VST_SwapTransform::VST_SwapTransform(void* storage, const NTT_Parameters& p, u64_t memory, u64_t x,
                                     BasicParallelizer* fw, u64_t t) {
  construct(p, storage, memory, x, fw, t);
  length_bits = p.capacity;
  check_table_built(entry->built());
}

void VST_SwapTransform::construct(const NTT_Parameters& p, void* storage, u64_t memory, u64_t x, BasicParallelizer* fw,
                                  u64_t t) {
  // Accepts f in 4..9 and odd m in 1..7, i.e. 1, 3, 5 or 7; anything else, or a null storage, is
  // the invalid-parameters report.
  if (storage == nullptr || p.f < 4 || p.f > 9 || p.m < 1 || p.m > 7 || (p.m & 1) == 0)
    assertion_failure("Invalid Function Parameters:   ", "", "");
  convolution_bits = p.capacity;
  params = p;
  entry = vst_entry(storage, (u32_t)p.f, (u32_t)p.m);
  framework = fw;
  tasks = t;
  min_io = x;
  const s32_t s = (s32_t)entry->row_shift;
  // k must exceed the row shift by at least 4: a row shift of 8 needs k >= 12, which gives
  // row_levels >= 4 and a starting memory_levels of at least 2.
  if (p.k < s + 4) InvalidTransformParametersException().fire();
  row_levels = (u32_t)(p.k - s);
  // The most in-memory levels whose buffers fit the budget, but never fewer
  // than the table depth covers (a budget of 0 gives those).
  const u32_t D = entry->max_depth;
  // The plan starts with all but two row levels in memory, then drops one level at a time while
  // its scratch exceeds the budget, stopping at the table depth D; a budget of 0 always runs down
  // to D.
  memory_levels = row_levels - 2;
  plan_passes();
  while (memory_levels > D && memory < scratch_bytes) {
    memory_levels--;
    plan_passes();
  }
  // At the least levels each task's own buffers may still not fit a small
  // budget: fewer tasks then, rather than a buffer the caller cannot give.
  while (memory != 0 && memory < scratch_bytes && tasks > 1) {
    // Halving rounds up, 7 to 4 to 2 to 1; a zero budget skips this loop entirely.
    tasks = (tasks + 1) / 2;
    plan_passes();
  }
}

void VST_SwapTransform::plan_passes() {
  // A task count of 0 is treated as 1 before any size is multiplied by it.
  if (tasks == 0) tasks = 1;
  const u32_t L = memory_levels, K = row_levels;
  const u64_t U = unit_bytes();
  // Strided passes of at most n levels, lowered (not below 3) until the
  // contiguous piece of 2^(L - n) rows reaches the minimum transfer. Never
  // fewer than 3: the pipeline cuts the levels between the first pass and the
  // blocks into groups of at least 2, so groups of at most 2 over three levels
  // would leave a group of one, rounded up to 2 past the blocks' edges.
  u32_t n = std::max<u32_t>(L / 2, 3);
  while (n > 3 && min_io > (U << (L - n))) n--;
  // The O levels outside memory are cut into P passes of E levels each, E = O/P rounded down: O =
  // 7 with n = 3 gives P = 3 and E = 2; O <= n gives one pass of all O levels.
  const u32_t O = K - L;
  u32_t P = 1, E = O;
  if (O > n) {
    P = (O + n - 1) / n;
    E = O / P;
  }
  // At least 2 levels per pass, even when O is 0 or 1.
  E = std::max<u32_t>(E, 2);
  block_levels = n;
  pass_count = P;
  pass_levels = E;
  // The split is at most L - E levels and at most ceil(log2 tasks): 6 tasks with L = 10 and E = 2
  // give min(8, 3) = 3.
  split = std::min<u32_t>(L >= E ? L - E : 0, vst_ceil_log2(tasks));

  const u64_t w = entry->row_stride, d = entry->max_depth, f = entry->f;
  // The block buffer holds four times 2^L units of U bytes.
  block_buffer_bytes = U << (L + 2);
  // Per task: a work area of 32*w*(1 + 2^d) bytes, twiddles of 128*f*2^d bytes and an f-prime row
  // area of 32*f*w bytes, each multiplied by tasks.
  work_bytes = tasks * 32 * w * (1 + ((u64_t)1 << d));
  twiddle_bytes = tasks * 128 * f * ((u64_t)1 << d);
  row_bytes = tasks * 32 * f * w;
  seam_bytes = VST_SwapOutputStage::seam_bytes((u32_t)f, E, split);
  transform_bytes = U << K;
  scratch_bytes = block_buffer_bytes + work_bytes + twiddle_bytes + row_bytes + seam_bytes + 4096;
}

bool VST_SwapTransform::same_class_parameters(const ftp_t& other) const {
  const VST_SwapTransform& o = static_cast<const VST_SwapTransform&>(other);
  // Parameters with the same f, m and k are of one class; other is assumed to be a
  // VST_SwapTransform.
  return params.f == o.params.f && params.m == o.params.m && params.k == o.params.k;
}

void VST_SwapTransform::check_redundancy(u64_t value) const { VST_check_redundancy(value, params.k, entry); }

void VST_SwapTransform::run_forward(const SwapRef& out, const SwapRef& in, upL_t n, u8_t flag, void* buffer,
                                    u64_t bytes, StatusLine* status) {
  // The forward run needs work, twiddle, row and block-buffer bytes but no seams; the size is
  // checked before anything is written.
  if (bytes < work_bytes + twiddle_bytes + row_bytes + block_buffer_bytes) swap_buffer_failure();
  // An operand longer than the transform holds would be cut without a word.
  if ((u64_t)n * 32 > convolution_bits) fatal_ConvolutionTooSmall("VST", (u64_t)n * 32, convolution_bits);
  VST_SwapInputStage source;
  // The source stage's row_words gives the input bytes per row used below.
  make_VST_SwapInputStage(&source, entry);
  char* p = (char*)buffer;
  // The buffer is cut in order into work_bytes, twiddle_bytes and row_bytes; the pipeline data
  // area starts after them on a 4096 alignment and takes the rest.
  VST_ForwardRecord record{p, p + work_bytes, flag, p + work_bytes + twiddle_bytes, &source};
  VST_SwapContext context;
  context.scratch[0] = record.A;
  context.scratch[1] = record.B;
  context.forward = &record;
  context.source = &source;
  char* data = swap_align_4096(p + work_bytes + twiddle_bytes + row_bytes);
  const u64_t data_bytes = bytes - (u64_t)(data - p);
  NoParallelizer serial;
  // Without a framework the passes run serially.
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  push_swap_pass_labels(scope, "VST", pass_count, "F: ");
  VST_EntryPasses passes(entry);
  // The input spans 4*n bytes, the operand's 32-bit words.
  passes.forward_transform(in, 4 * (u64_t)n, unit_bytes(), source.input_bytes_per_row, row_levels, memory_levels,
                           pass_levels, block_levels, out, data, data_bytes, fw, tasks, status, &context);
}

void VST_SwapTransform::forward(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                                StatusLine* status) {
  run_forward(out, in, n, 1, buffer, bytes, status);
}
void VST_SwapTransform::forward_c(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  run_forward(out, in, n, 1, buffer, bytes, status);
}
void VST_SwapTransform::forward_n(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  // forward and forward_c pass flag 1; only forward_n passes 0.
  run_forward(out, in, n, 0, buffer, bytes, status);
}

void VST_SwapTransform::pointwise_sqr(const SwapRef& out, const SwapRef& in, void* buffer, u64_t bytes,
                                      StatusLine* status) {
  // The pointwise passes need no row or seam area, so data starts right after the work and twiddle
  // areas.
  if (bytes < work_bytes + twiddle_bytes + block_buffer_bytes) swap_buffer_failure();
  char* p = (char*)buffer;
  VST_SwapContext context;
  context.scratch[0] = p;
  context.scratch[1] = p + work_bytes;
  char* data = swap_align_4096(p + work_bytes + twiddle_bytes);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  scope.push("VST", 'R', 0);
  scope.push("-PS: ", 'R', 1);
  VST_EntryPasses passes(entry);
  // Squares the 2^(row_levels - memory_levels) in-memory blocks, each of memory_levels levels.
  passes.me_fsqr(unit_bytes(), memory_levels, (u64_t)1 << (row_levels - memory_levels), out, in, data,
                 bytes - (u64_t)(data - p), fw, tasks, status, &context);
}

void VST_SwapTransform::pointwise_mul(const SwapRef& a, const SwapRef& b, void* buffer, u64_t bytes,
                                      StatusLine* status) {
  if (bytes < work_bytes + twiddle_bytes + block_buffer_bytes) swap_buffer_failure();
  char* p = (char*)buffer;
  VST_SwapContext context;
  context.scratch[0] = p;
  context.scratch[1] = p + work_bytes;
  char* data = swap_align_4096(p + work_bytes + twiddle_bytes);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  scope.push("VST", 'R', 0);
  scope.push("-PM: ", 'R', 1);
  VST_EntryPasses passes(entry);
  passes.me_fmul(unit_bytes(), memory_levels, (u64_t)1 << (row_levels - memory_levels), a, b, data,
                 bytes - (u64_t)(data - p), fw, tasks, status, &context);
}

int VST_SwapTransform::run_inverse(const SwapRef& in, const SwapRef& out, u64_t lo, u64_t hi, int finish, void* buffer,
                                   u64_t bytes, StatusLine* status) {
  // The output slots are the tasks capped at 2^split: 6 tasks with split 2 give 4.
  const u64_t slots = std::min<u64_t>(tasks, (u64_t)1 << split);
  // The inverse also needs the seam area; the layout is work, twiddles, rows, seams, then the
  // aligned data area.
  if (bytes < work_bytes + twiddle_bytes + row_bytes + seam_bytes + block_buffer_bytes) swap_buffer_failure();
  if (hi * 32 > convolution_bits) fatal_ConvolutionTooSmall("VST", hi * 32, convolution_bits);
  char* p = (char*)buffer;
  s64_t* seams = (s64_t*)(p + work_bytes + twiddle_bytes + row_bytes);
  char* data = swap_align_4096((char*)seams + seam_bytes);
  const u64_t Z = bytes - (u64_t)(data - p);
  const u64_t U = unit_bytes(), O = output_row_bytes();
  // The batch levels t come from the unit size, output row bytes and the data area Z that remains.
  const u32_t t = swap_inverse_batch_levels(U, O, Z, row_levels, pass_levels, memory_levels);

  VST_SwapOutputStage target;
  // The output binder gets params.k as scale index, 2^t rows per batch, pass_levels as E and lo as
  // the window's first word.
  make_VST_SwapOutputStage(&target, entry, (u32_t)params.k, t, seams, pass_levels, split, row_levels, lo);
  // The record flag is 0 only for finish 2 (inverse_n), otherwise 1.
  VST_InverseRecord record{p,       p + work_bytes, (u8_t)(finish == 2 ? 0 : 1), p + work_bytes + twiddle_bytes, seams,
                           &target, split};
  VST_SwapContext context;
  context.scratch[0] = record.A;
  context.scratch[1] = record.B;
  context.inverse = &record;
  context.target = &target;
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  push_swap_pass_labels(scope, "VST", pass_count, "I: ");
  VST_EntryPasses passes(entry);
  // The output window is passed in bytes, 4*lo to 4*hi; the returned top word goes to
  // check_redundancy.
  const u64_t top = passes.inverse_transform(out, 4 * lo, 4 * hi, U, O, row_levels, memory_levels, pass_levels,
                                             block_levels, in, data, Z, (u64_t)1 << t, fw, slots, status, &context);
  check_redundancy(top);
  // The carries between the regions, over the output file, with the pipeline
  // buffer as scratch.
  const SeamStreamWindow window{out, lo, hi};
  // After the pipeline the data area is reused as Z/4 words of scratch for the seam finish.
  u32_t* scratch = (u32_t*)data;
  const upL_t words = (upL_t)(Z / 4);
  return target.finish_inverse_S(finish, window, scratch, words);
}

void VST_SwapTransform::inverse_t(const SwapRef& in, const SwapRef& out, upL_t lo, upL_t hi, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  // inverse_t covers [lo, hi) with finish 0; inverse_c and inverse_n cover the whole capacity with
  // finish 1 and 2, and only inverse_n returns the finish result.
  run_inverse(in, out, lo, hi, 0, buffer, bytes, status);
}
void VST_SwapTransform::inverse_c(const SwapRef& in, const SwapRef& out, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  run_inverse(in, out, 0, convolution_bits / 32, 1, buffer, bytes, status);
}
int VST_SwapTransform::inverse_n(const SwapRef& in, const SwapRef& out, void* buffer, u64_t bytes, StatusLine* status) {
  return run_inverse(in, out, 0, convolution_bits / 32, 2, buffer, bytes, status);
}

void VST_swap_get_memory(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks,
                         const NTT_TuningList& vector) {
  // Memory and disk are taken over every entry of the given tuning list, sized with vst_capacity.
  ntt_swap_list_memory<VST_SwapTransform>(disk, memory, vector.entries, vector.count, bits, min_io, tasks,
                                          vst_capacity);
}

void VST_swap_get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks,
                             const NTT_TuningList& vector) {
  ntt_swap_list_memory_crt<VST_SwapTransform>(disk, memory, vector.entries, vector.count, bits, min_io, tasks,
                                              vst_capacity);
}

}  // namespace kzp
