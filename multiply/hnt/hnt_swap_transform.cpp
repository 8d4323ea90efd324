// The hybrid NTT over swap files: construction with its sizing plan, the four
// operations over the block pipeline, and the row boundaries of the output.
#include "multiply/hnt/hnt_swap_transform.h"
#include <algorithm>
#include <cstring>
#include "multiply/hnt/hnt_parameters.h"
#include "multiply/hnt/hnt_swap_fit.h"
#include "multiply/multiplier.h"
#include "multiply/swap_words.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "platform/console/status_line.h"

namespace kzp {

namespace {

// Rounds up to a multiple of 64, e.g. 100 gives 128 and 128 stays 128; summary_bytes uses it so
// the pipeline area that follows the summaries starts at a 64-byte step from the buffer.
u64_t round64(u64_t x) { return (x + 63) & ~u64_t(63); }

// The caller's buffer below the operation's need: code 0x10000000, before
// anything moves.
[[noreturn]] void memory_failure() {
  kz_exception e(std::string(), 0x10000000);
  e.title = "Generic Exception";
  e.action = ACTION_PRINT_THROW;
  e.fire();
  throw e;  // not reached: the action throws
}

// "HNT-", the pass count and "F: " or "I: ".
void push_pass_labels(StatusScope& scope, u32_t passes, const char* tail) {
  scope.push("HNT-", 'R', 0);
  append_progress_number(scope, passes, 'R', 0);
  scope.push(tail, 'R', 1);
}

}  // namespace

// The row comes from HNT_swap_row for these memory bytes, so the error for a size no row holds is
// raised there, before any member is set.
HNT_SwapTransform::HNT_SwapTransform(u64_t bits, u64_t memory, u64_t io_size, u64_t tasks_, const LookupTables* tables,
                                     BasicParallelizer* framework_)
    : HNT_SwapTransform(HNT_swap_row(bits, memory, io_size, tasks_), bits, memory, io_size, tasks_, tables,
                        framework_) {}

HNT_SwapTransform::HNT_SwapTransform(const HNT_Length& row, u64_t bits, u64_t memory, u64_t io_size, u64_t tasks_,
                                     const LookupTables* tables, BasicParallelizer* framework_)
    : plan(row, io_size, tasks_), framework(framework_), tasks(tasks_ == 0 ? 1 : tasks_) {
  // Rows under 16 points are rejected before plan.plan sizes anything; a task count of 0 has
  // already become 1 in tasks.
  if (row.k < 4) assertion_failure("Invalid Function Parameters:   ", "HNT_SwapTransform", "");
  plan.plan(memory, tasks);
  const HNT_Length& len = plan.length;
  // Every field below is read from plan.length and the plan after plan.plan has run, not from the
  // row argument.
  passes.ctx.n = len.n;
  passes.ctx.stride = len.stride;
  passes.ctx.pointwise.setup(len.n, tables);
  passes.ctx.task_scratch = plan.task_scratch;
  passes.ctx.framework = framework;
  passes.v = len.v;
  passes.T = plan.T;
  length_bits = bits;
  scratch_bytes = plan.memory_bytes;
  // Bytes per point times 2^k points, e.g. plan.pb 64 and k 20 give 64 MiB.
  transform_bytes = plan.pb << len.k;
  convolution_bits = len.capacity;
}

bool HNT_SwapTransform::same_class_parameters(const ftp_t& other) const {
  const HNT_SwapTransform& o = static_cast<const HNT_SwapTransform&>(other);
  // Only k and c are compared; the static_cast expects other to be an HNT_SwapTransform.
  return plan.length.k == o.plan.length.k && plan.length.c == o.plan.length.c;
}

// One summary row of n - v + 1 words, 4 bytes each, for each of the 2^P rows, e.g. n 10, v 4, P 3:
// 7 * 4 = 28, times 8 is 224, rounded to 256.
u64_t HNT_SwapTransform::summary_bytes() const { return round64(((plan.length.n - plan.length.v + 1) * 4) << plan.P); }

void HNT_SwapTransform::forward(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                                StatusLine* status) {
  // Each of the n input words carries 32 bits, e.g. a capacity of 2^20 bits admits n up to 32768.
  if (u64_t(n) * 32 > convolution_bits) fatal_ConvolutionTooSmall("HNT", u64_t(n) * 32, convolution_bits);
  // A partial 64-byte tail is dropped, so the check and the layout both use the trimmed size.
  bytes &= ~u64_t(63);
  // Beside the scratch at the top, at least one block must fit in the pipeline area; the throw
  // comes before any swap data moves.
  if (bytes < plan.scratch_bytes + plan.block_bytes) memory_failure();
  const u64_t area = bytes - plan.scratch_bytes;
  HNT_PassContext pc;
  pc.scratch = (u32_t*)((char*)buffer + area);
  NoParallelizer serial;
  // Without a framework, the passes fork onto a NoParallelizer that lives only for this call.
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  push_pass_labels(scope, plan.H, "F: ");
  const HNT_Length& len = plan.length;
  // Lengths go to the passes in bytes (4 per word): n words of input, v words per point; P, L and
  // Q split the k levels as the header shows.
  passes.forward_transform(in, 4 * u64_t(n), plan.pb, 4 * len.v, len.k, plan.L, plan.P, plan.Q, out, buffer, area, fw,
                           tasks, status, &pc);
}

void HNT_SwapTransform::pointwise_sqr(const SwapRef& out, const SwapRef& in, void* buffer, u64_t bytes,
                                      StatusLine* status) {
  bytes &= ~u64_t(63);
  if (bytes < plan.scratch_bytes + plan.block_bytes) memory_failure();
  const u64_t area = bytes - plan.scratch_bytes;
  HNT_PassContext pc;
  pc.scratch = (u32_t*)((char*)buffer + area);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  scope.push("HNT-PS: ", 'R', 1);
  const u32_t k = plan.length.k;
  // The pointwise step sees 2^(k-L) blocks of 2^L points, e.g. k 20 and L 12 give 256 blocks.
  passes.me_fsqr(plan.pb, plan.L, u64_t(1) << (k - plan.L), out, in, buffer, area, fw, tasks, status, &pc);
}

void HNT_SwapTransform::pointwise_mul(const SwapRef& a, const SwapRef& b, void* buffer, u64_t bytes,
                                      StatusLine* status) {
  bytes &= ~u64_t(63);
  if (bytes < plan.scratch_bytes + plan.block_bytes) memory_failure();
  const u64_t area = bytes - plan.scratch_bytes;
  HNT_PassContext pc;
  pc.scratch = (u32_t*)((char*)buffer + area);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  scope.push("HNT-PM: ", 'R', 1);
  const u32_t k = plan.length.k;
  // Same block split as the square: 2^(k-L) blocks of 2^L points.
  passes.me_fmul(plan.pb, plan.L, u64_t(1) << (k - plan.L), a, b, buffer, area, fw, tasks, status, &pc);
}

void HNT_SwapTransform::inverse_t(const SwapRef& in, const SwapRef& out, upL_t lo, upL_t hi, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  // Only the window's end is checked against the capacity.
  if (u64_t(hi) * 32 > convolution_bits) fatal_ConvolutionTooSmall("HNT", u64_t(hi) * 32, convolution_bits);
  bytes &= ~u64_t(63);
  // The inverse also needs the leftover slots at the very top of the buffer.
  if (bytes < plan.scratch_bytes + plan.leftover_bytes + plan.block_bytes) memory_failure();
  const HNT_Length& len = plan.length;
  // | summaries | pipeline area | scratch | leftover slots |
  char* p = (char*)buffer;
  u32_t* leftover = (u32_t*)(p + bytes - plan.leftover_bytes);
  // Both the leftover slots and the summaries start at zero before the pass fills them.
  std::memset(leftover, 0, plan.leftover_bytes);
  const u64_t summaries = summary_bytes();
  std::memset(p, 0, summaries);
  HNT_PassContext pc;
  pc.scratch = (u32_t*)(p + bytes - plan.leftover_bytes - plan.scratch_bytes);
  pc.leftover = leftover;
  pc.start = lo;
  pc.end = hi;
  // With lo 0 every row starts at or above lo, so add_row_boundaries never reads a summary and the
  // pass is given none.
  pc.summaries = lo > 0 ? (u32_t*)p : nullptr;
  char* area = p + summaries;
  const u64_t area_bytes = bytes - plan.leftover_bytes - plan.scratch_bytes - summaries;
  // The group count of the pipeline for P levels and k - 1, with 8v + 8n + 8 bytes a point; 0
  // means the area holds no group at all.
  const u64_t group = fpb_t::get_buffer_L(plan.P, len.k - 1, area_bytes, 8 * len.v + 8 * len.n + 8);
  if (group == 0) fatal_error("fpb_t::get_buffer_L(): Buffer is not large enough.");
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  u64_t failed = 0;
  {
    // The inner braces end the status scope, and so its labels, before the failure check and the
    // row boundaries.
    StatusScope scope(status);
    push_pass_labels(scope, plan.H, "I: ");
    failed = passes.inverse_transform(out, 4 * u64_t(lo), 4 * u64_t(hi), plan.pb, 4 * len.v, len.k, plan.L, plan.P,
                                      plan.Q, in, area, area_bytes, group, fw, tasks, status, &pc);
  }
  // A failed coefficient wrote nothing: the row boundaries are not added.
  if (failed != 0) HNT_raise(1);
  // An empty window (lo == hi) adds nothing; the pipeline area, free after the pass, serves as
  // add_words_S's word buffer, counted in 32-bit words.
  if (lo < hi) add_row_boundaries(out, lo, hi, leftover, (const u32_t*)p, (u32_t*)area, area_bytes / 4);
}

void HNT_SwapTransform::add_row_boundaries(const SwapRef& out, u64_t lo, u64_t hi, const u32_t* leftover,
                                           const u32_t* summaries, u32_t* buffer, u64_t buffer_words) const {
  const HNT_Length& len = plan.length;
  // m is the leftover words past a point's v; each of the 2^P rows covers v * 2^(k-P) output
  // words, e.g. v 4, k 20, P 4: 16 rows of 262144 words.
  const u64_t m = len.n - len.v, row_words = len.v << (len.k - plan.P), rows = u64_t(1) << plan.P;
  // The carry that arrives at the start of row i from the rows below lo.
  u32_t carry = 0;
  // Row 0 has no row below it; row i receives the leftover of row i - 1 at its start Z.
  for (u64_t i = 1; i < rows; i++) {
    const u64_t Z = i * row_words;
    // Z only grows, so once a row starts at or past hi every later row does too.
    if (Z >= hi) break;
    const u32_t* left = leftover + (i - 1) * len.stride;
    // A row starting inside the window takes its m leftover words at offset Z - lo, with the carry
    // from below, which is then spent.
    if (Z >= lo) {
      SwapRef at{out.file, out.offset + 4 * (Z - lo)};
      add_words_S(at, hi - Z, left, m, buffer, buffer_words, carry);
      carry = 0;
      continue;
    }
    // Row i starts below lo: its words there are known by its summary only.
    const u32_t* head = summaries + i * (m + 1);
    const u64_t below = std::min(m, lo - Z);
    // Only the carry out of the words below lo is kept, e.g. m 3 and lo - Z 2 sum words 0 and 1
    // and carry into word lo.
    for (u64_t j = 0; j < below; j++) {
      const u64_t s = u64_t(head[j]) + left[j] + carry;
      carry = u32_t(s >> 32);
    }
    if (below < m) {
      // The sum crosses lo: its upper words, and the carry, go into the window.
      SwapRef at = out;
      // The window starts at word lo, so the rest of the leftover, left[below..m), goes at offset
      // 0 with the carry.
      add_words_S(at, hi - lo, left + below, m - below, buffer, buffer_words, carry);
      carry = 0;
      continue;
    }
    // The carry runs on through the row's words below lo while they are all
    // ones, into the window or to the next row.
    if (head[m] != 0) carry = 0;
    // When the row reaches lo, a surviving carry enters at the window's first word; otherwise it
    // passes on to the next row's start.
    if (Z + row_words >= lo) {
      if (carry != 0) {
        SwapRef at = out;
        add_words_S(at, hi - lo, (const u32_t*)nullptr, 0, buffer, buffer_words, carry);
      }
      carry = 0;
    }
  }
}

}  // namespace kzp
