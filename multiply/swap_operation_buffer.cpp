/*
 * Sizes and refusals for the buffer of the out-of-core row transforms: a generic exception when
 * the buffer is below need, the largest inverse batch the pipeline buffer holds, and the
 * status-line pass labels.
 */
#include "multiply/swap_operation_buffer.h"
#include <string>
#include "multiply/swap_pipeline.h"
#include "platform/console/status_line.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

void swap_buffer_failure() {
  kz_exception e(std::string(), 0x10000000);
  e.title = "Generic Exception";
  e.action = ACTION_PRINT_THROW;
  e.fire();
  throw e;  // not reached: the action throws
}

u32_t swap_inverse_batch_levels(u64_t unit_bytes, u64_t word_row_bytes, u64_t Z, u32_t row_levels, u32_t pass_levels,
                                u32_t memory_levels) {
  // One row of both batches, residues and words; the batch of 2^t rows costs pair << t bytes.
  const u64_t pair = 2 * (unit_bytes + word_row_bytes);
  // t grows while 2^(t+1) rows still fit below Z, capped at row_levels - 1: pair = 48, Z = 1000
  // stops at t = 4 (768 fits, 1536 does not).
  u32_t t = 0;
  while (t + 1 <= row_levels - 1 && (pair << (t + 1)) < Z) t++;
  if (pair >= Z) t = 0;
  if (t < pass_levels) fatal_error("fpb_t::get_buffer_k(): Buffer is not large enough.");
  if (t < memory_levels) fatal_error("ftp_t::inverse_t(): top_bk < bk");
  return t;
}

void push_swap_pass_labels(StatusScope& scope, const char* engine, u32_t passes, const char* tail) {
  scope.push(engine, 'R', 0);
  scope.push("-", 'R', 0);
  append_progress_number(scope, passes, 'R', 0);
  scope.push(tail, 'R', 1);
}

}  // namespace kzp
