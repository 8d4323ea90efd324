// The out-of-core 48-bit NTT: the operations over the block pipeline.
#include "multiply/c17/c17_swap_transform.h"
#include <algorithm>
#include "multiply/c17/c17_block_passes.h"
#include "multiply/c17/c17_recombine.h"
#include "multiply/c17/c17_swap_stages.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "platform/console/status_line.h"

namespace kzp {

namespace {

// The buffer below an operation's need: code 0x10000000, before anything moves.
[[noreturn]] void buffer_failure() {
  kz_exception e(std::string(), 0x10000000);
  e.title = "Generic Exception";
  e.action = ACTION_PRINT_THROW;
  e.fire();
  throw e;  // not reached: the action throws
}

char* aligned_4096(char* p) { return (char*)(((uintptr_t)p + 4095) & ~(uintptr_t)4095); }

// "C17", "-", the pass count and "F: " or "I: ".
void push_pass_labels(StatusScope& scope, u32_t passes, const char* tail) {
  scope.push("C17", 'R', 0);
  scope.push("-", 'R', 0);
  append_progress_number(scope, passes, 'R', 0);
  scope.push(tail, 'R', 1);
}

NTT_Parameters parameters_for(u64_t bits) {
  NTT_Parameters p;
  if (!C17_get_parameters(p, bits)) C17_no_parameters();
  return p;
}

}  // namespace

C17_SwapTransform::C17_SwapTransform(const C17_Entry* entries, const NTT_Parameters& p, u64_t budget, u64_t min_io,
                                     BasicParallelizer* fw, u64_t tasks)
    : plan(p, budget, min_io, tasks) {
  construct(entries, p, fw);
  length_bits = convolution_bits;
}

C17_SwapTransform::C17_SwapTransform(const C17_Entry* entries, u64_t bits, u64_t budget, u64_t min_io,
                                     BasicParallelizer* fw, u64_t tasks)
    : plan(parameters_for(bits), budget, min_io, tasks) {
  construct(entries, plan.params, fw);
  length_bits = bits;
}

void C17_SwapTransform::construct(const C17_Entry* entries, const NTT_Parameters& p, BasicParallelizer* fw) {
  entry = entries + c17_entry_index((u32_t)p.f, (u32_t)p.m);
  if ((u32_t)p.k + 1 > entry->kmax) assertion_failure("Invalid Function Parameters:   ", "", "");
  framework = fw;
  convolution_bits = entry->capacity((u32_t)p.k);
  plan.params.capacity = convolution_bits;
  transform_bytes = plan.disk_bytes;
  scratch_bytes = plan.ram_bytes;
}

u64_t C17_SwapTransform::word_row_bytes() const { return 4 * C17_input_words_per_row(plan.f, c17_row_points(plan.m)); }

bool C17_SwapTransform::same_class_parameters(const ftp_t& other) const {
  const C17_SwapTransform& o = static_cast<const C17_SwapTransform&>(other);
  return plan.f == o.plan.f && plan.m == o.plan.m && plan.k == o.plan.k;
}

void C17_SwapTransform::run_forward(const SwapRef& out, const SwapRef& in, upL_t n, u8_t cyclic, void* buffer,
                                    u64_t bytes, StatusLine* status) {
  if (bytes < plan.rows_bytes + plan.twiddle_bytes + plan.stage_bytes + plan.block_buffer_bytes) buffer_failure();
  // An operand longer than the transform holds would be cut without a word.
  if ((u64_t)n * 32 > convolution_bits) fatal_ConvolutionTooSmall("C17", (u64_t)n * 32, convolution_bits);
  if (!entry->built()) kz_exception(0, "Lookup table is too small.").fire();
  C17_SwapInputStage input(entry);
  char* p = (char*)buffer;
  C17_PassScratch s;
  s.rows = p;
  s.twist = p + plan.rows_bytes;
  s.stage = s.twist + plan.twiddle_bytes;
  s.rows_slot = plan.rows_bytes / plan.tasks;
  s.twist_slot = plan.twiddle_bytes / plan.tasks;
  s.stage_slot = plan.stage_bytes / plan.tasks;
  s.cyclic = cyclic;
  s.input = &input;
  char* data = aligned_4096(s.stage + plan.stage_bytes);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  push_pass_labels(scope, plan.pass_count, "F: ");
  C17_BlockPasses passes(entry, plan.k);
  passes.forward_transform(in, 4 * (u64_t)n, row_bytes(), input.bytes_per_row, plan.row_levels, plan.memory_levels,
                           plan.pass_levels, plan.stride_levels, out, data, bytes - (u64_t)(data - p), fw, plan.tasks,
                           status, &s);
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
  if (bytes < plan.rows_bytes + plan.twiddle_bytes + plan.block_buffer_bytes) buffer_failure();
  if (!entry->built()) kz_exception(0, "Lookup table is too small.").fire();
  char* p = (char*)buffer;
  C17_PassScratch s;
  s.rows = p;
  s.twist = p + plan.rows_bytes;
  s.rows_slot = plan.rows_bytes / plan.tasks;
  s.twist_slot = plan.twiddle_bytes / plan.tasks;
  char* data = aligned_4096(s.twist + plan.twiddle_bytes);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  scope.push("C17", 'R', 0);
  scope.push("-PS: ", 'R', 1);
  C17_BlockPasses passes(entry, plan.k);
  passes.me_fsqr(row_bytes(), plan.memory_levels, (u64_t)1 << (plan.row_levels - plan.memory_levels), out, in, data,
                 bytes - (u64_t)(data - p), fw, plan.tasks, status, &s);
}

void C17_SwapTransform::pointwise_mul(const SwapRef& a, const SwapRef& b, void* buffer, u64_t bytes,
                                      StatusLine* status) {
  if (bytes < plan.rows_bytes + plan.twiddle_bytes + plan.block_buffer_bytes) buffer_failure();
  if (!entry->built()) kz_exception(0, "Lookup table is too small.").fire();
  char* p = (char*)buffer;
  C17_PassScratch s;
  s.rows = p;
  s.twist = p + plan.rows_bytes;
  s.rows_slot = plan.rows_bytes / plan.tasks;
  s.twist_slot = plan.twiddle_bytes / plan.tasks;
  char* data = aligned_4096(s.twist + plan.twiddle_bytes);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  scope.push("C17", 'R', 0);
  scope.push("-PM: ", 'R', 1);
  C17_BlockPasses passes(entry, plan.k);
  passes.me_fmul(row_bytes(), plan.memory_levels, (u64_t)1 << (plan.row_levels - plan.memory_levels), a, b, data,
                 bytes - (u64_t)(data - p), fw, plan.tasks, status, &s);
}

int C17_SwapTransform::run_inverse(const SwapRef& in, const SwapRef& out, u64_t lo, u64_t hi, int finish, void* buffer,
                                   u64_t bytes, StatusLine* status) {
  const u64_t slots = std::min<u64_t>(plan.tasks, (u64_t)1 << plan.task_levels);
  if (bytes < plan.rows_bytes + plan.twiddle_bytes + plan.stage_bytes + plan.seam_bytes + plan.block_buffer_bytes)
    buffer_failure();
  if (hi * 32 > convolution_bits) fatal_ConvolutionTooSmall("C17", hi * 32, convolution_bits);
  if (!entry->built()) kz_exception(0, "Lookup table is too small.").fire();
  char* p = (char*)buffer;
  C17_PassScratch s;
  s.rows = p;
  s.twist = p + plan.rows_bytes;
  s.stage = s.twist + plan.twiddle_bytes;
  s.rows_slot = plan.rows_bytes / plan.tasks;
  s.twist_slot = plan.twiddle_bytes / plan.tasks;
  s.stage_slot = plan.stage_bytes / plan.tasks;
  s.cyclic = finish == 2 ? 0 : 1;
  char* seams = s.stage + plan.stage_bytes;
  char* data = aligned_4096(seams + plan.seam_bytes);
  const u64_t Z = bytes - (u64_t)(data - p);
  const u64_t U = row_bytes(), O = word_row_bytes();
  // Two batches of 2^t rows, each with its residues and its words, fit the data
  // buffer.
  u32_t t = 0;
  while (t + 1 <= plan.row_levels - 1 && (2 * (U + O) << (t + 1)) < Z) t++;
  if (2 * (U + O) >= Z) t = 0;
  if (t < plan.pass_levels) fatal_error("fpb_t::get_buffer_k(): Buffer is not large enough.");
  if (t < plan.memory_levels) fatal_error("ftp_t::inverse_t(): top_bk < bk");

  C17_SwapOutputStage output(entry, plan.k, plan.row_levels, plan.pass_levels, seams, lo);
  s.output = &output;
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  push_pass_labels(scope, plan.pass_count, "I: ");
  C17_BlockPasses passes(entry, plan.k);
  const u64_t top =
      passes.inverse_transform(out, 4 * lo, 4 * hi, U, O, plan.row_levels, plan.memory_levels, plan.pass_levels,
                               plan.stride_levels, in, data, Z, (u64_t)1 << t, fw, slots, status, &s);
  C17_check_redundancy(top);
  // The carries between the regions, over the output file, with the data
  // buffer as scratch.
  const C17_StreamWindow window{out, lo, hi};
  u32_t* scratch = (u32_t*)data;
  const upL_t words = (upL_t)(Z / 4);
  if (finish == 0) {
    output.finish_linear(window, scratch, words);
    return 0;
  }
  if (lo != 0) fatal_error("ftp_t::inverse_t(): Cyclic convolution requires: s == 0");
  if (finish == 1) {
    output.finish_cyclic(window, scratch, words);
    return 0;
  }
  return output.finish_negacyclic(window, scratch, words);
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

}  // namespace kzp
