// The operations of the VST transform: length checks, the scratch layout, the
// stages, the choice between the serial and the general drivers, the finishes
// and the redundancy check.
#include <cstring>
#include "multiply/vst/vst_drivers.h"
#include "multiply/vst/vst_stages.h"
#include "multiply/vst/vst_transform.h"
#include "platform/parallel/stage_series.h"

namespace kzp {

// Each input word carries 32 bits, so the length check multiplies n by 32: with a capacity of
// 32768 bits, 1024 words pass and 1025 words stop with fatal_ConvolutionTooSmall before any stage
// is built.
void VST_Transform::run_forward(void* T, const u32_t* in, upL_t n, u8_t flag, void* scratch) {
  if ((u64_t)n * 32 > capacity_bits) fatal_ConvolutionTooSmall("VST", (u64_t)n * 32, capacity_bits);
  VST_InputStageStorage storage;
  const VST_InputStage* stage = make_VST_InputStage(&storage, entry, in, n);
  double* work = (double*)work_area(scratch);
  void* rows = row_buffers(scratch);
  // The serial driver is taken only when flag is 1 and serial() holds. forward_n passes 0, so it
  // always reaches the task driver, which receives the flag itself.
  if (flag && serial()) {
    VST_forward_serial(entry, stage, levels, work, (u8_t*)T, rows);
    // Only the serial path calls the kernel set's fence here; the task driver is not followed by
    // it.
    entry->kernel_set().fence();
  } else {
    VST_forward_tasks(entry, flag, stage, levels, (u32_t)outer, work, (u8_t*)T, twiddle_area(scratch), rows, framework,
                      tasks);
  }
}

void VST_Transform::forward(void* T, const u32_t* in, upL_t n, void* scratch) { run_forward(T, in, n, 1, scratch); }

void VST_Transform::forward_pair(void* TA, const u32_t* a, upL_t na, void* TB, const u32_t* b, upL_t nb,
                                 void* scratch) {
  // With one task, the two operands go through run_forward one after the other, B before A, each
  // into its own buffer and each reusing the same scratch.
  if (tasks <= 1) {
    run_forward(TB, b, nb, 1, scratch);
    run_forward(TA, a, na, 1, scratch);
    return;
  }
  // The capacity check is made once, on the longer operand: na = 500 and nb = 800 check 800 * 32 =
  // 25600 bits.
  const upL_t n = na > nb ? na : nb;
  if ((u64_t)n * 32 > capacity_bits) fatal_ConvolutionTooSmall("VST", (u64_t)n * 32, capacity_bits);
  VST_InputStageStorage storage_a, storage_b;
  const VST_InputStage* stage_a = make_VST_InputStage(&storage_a, entry, a, na);
  const VST_InputStage* stage_b = make_VST_InputStage(&storage_b, entry, b, nb);
  VST_forward_pair_tasks(entry, 1, stage_a, (u8_t*)TA, stage_b, (u8_t*)TB, levels, (u32_t)outer,
                         (double*)work_area(scratch), twiddle_area(scratch), row_buffers(scratch), framework, tasks);
}
void VST_Transform::forward_n(void* T, const u32_t* in, upL_t n, void* scratch) { run_forward(T, in, n, 0, scratch); }

void VST_Transform::product(u32_t* out, upL_t start, upL_t end, const u32_t* a, upL_t na, const u32_t* b, upL_t nb,
                            void* T) {
  char* TA = (char*)T;
  // The layout puts buffer A at T and, for a product, buffer B right after it. The scratch follows
  // the buffers: at T + buffer_bytes for a square and T + 2 * buffer_bytes for a product.
  // run_product lays out the same regions.
  char* TB = b ? TA + buffer_bytes : nullptr;
  void* scratch = TA + (b ? 2 : 1) * buffer_bytes;
  if (tasks > 1) {
    run_product(out, start, end, a, na, b, nb, T);
    return;
  }
  // On the serial path the public forward and inverse calls run in sequence, so they make their
  // own capacity checks.
  if (serial()) {
    if (b) {
      forward_pair(TA, a, na, TB, b, nb, scratch);
      inverse_fmul(TA, TB, out, start, end, scratch);
    } else {
      forward(TA, a, na, scratch);
      inverse_fsqr(TA, out, start, end, scratch);
    }
    return;
  }
  // The operands checked in the order the forward operations check them.
  const u32_t* source = b ? b : a;
  const upL_t ns = b ? nb : na;
  if ((u64_t)ns * 32 > capacity_bits) fatal_ConvolutionTooSmall("VST", (u64_t)ns * 32, capacity_bits);
  if (b && (u64_t)na * 32 > capacity_bits) fatal_ConvolutionTooSmall("VST", (u64_t)na * 32, capacity_bits);
  // The output end is limited by the same capacity as the inputs.
  if ((u64_t)end * 32 > capacity_bits) fatal_ConvolutionTooSmall("VST", (u64_t)end * 32, capacity_bits);
  VST_InputStageStorage in_storage, a_storage;
  const VST_InputStage* stage = make_VST_InputStage(&in_storage, entry, source, ns);
  const VST_InputStage* stage_a = b ? make_VST_InputStage(&a_storage, entry, a, na) : nullptr;
  VST_OutputStageStorage out_storage;
  // The output stage gets outer as its last argument here, where run_inverse passes outer +
  // task_bits.
  VST_OutputStage* out_stage = make_VST_OutputStage(&out_storage, entry, VST_Window{out, start, end}, (u32_t)params.k,
                                                    levels, seam_area(scratch), (u32_t)outer);
  // One call takes the input stages and the output stage together, with stage_a set only for a
  // product. The value it returns is checked only after finish_linear.
  const u64_t value = VST_product_steps(entry, 1, stage, out_stage, levels, (u32_t)outer, (double*)work_area(scratch),
                                        (u8_t*)TA, (u8_t*)TB, twiddle_area(scratch), row_buffers(scratch), stage_a);
  out_stage->finish_linear();
  check_redundancy(value);
}

u32_t VST_Transform::run_inverse(void* TA, const void* TB, u32_t* out, u64_t lo, u64_t hi, int finish, void* scratch,
                                 bool blocks_done) {
  const VST_Window window{out, lo, hi};
  VST_OutputStageStorage storage;
  // finish selects the output: 0 gives a linear window, 1 cyclic, 2 negacyclic.
  VST_OutputStage* stage = make_VST_OutputStage(&storage, entry, window, (u32_t)params.k, levels, seam_area(scratch),
                                                (u32_t)(outer + task_bits));
  double* work = (double*)work_area(scratch);
  void* rows = row_buffers(scratch);
  // The drivers get flag 0 only for the negacyclic finish (finish 2).
  const u8_t flag = finish == 2 ? 0 : 1;
  u64_t value;
  // blocks_done is set by run_product, whose block stage has already run, so the column inverse
  // driver is used. The serial driver is taken only for a linear finish; cyclic and negacyclic
  // finishes use the task driver even when serial() holds.
  if (blocks_done) {
    value = VST_inverse_column_tasks(entry, flag, stage, levels, (u32_t)outer, work, (u8_t*)TA, twiddle_area(scratch),
                                     rows, framework, tasks);
  } else if (finish == 0 && serial()) {
    value = VST_inverse_serial(entry, stage, levels, work, (const u8_t*)TA, (const u8_t*)TB, rows);
  } else {
    value = VST_inverse_tasks(entry, flag, stage, levels, (u32_t)outer, work, (u8_t*)TA, (const u8_t*)TB,
                              twiddle_area(scratch), rows, framework, tasks);
  }
  // The carry is 1 only when the negacyclic finish returns nonzero; linear and cyclic finishes
  // always return 0.
  u32_t carry = 0;
  if (finish == 0)
    stage->finish_linear();
  else if (finish == 1)
    stage->finish_cyclic();
  else
    carry = stage->finish_negacyclic() != 0 ? 1 : 0;
  check_redundancy(value);
  return carry;
}

// The composed operations' layout (multiplier.cpp): buffer A at T, a product's
// buffer B after it, the scratch after the buffers (after A alone for a square).
void VST_Transform::run_product(u32_t* out, u64_t lo, u64_t hi, const u32_t* a, upL_t na, const u32_t* b, upL_t nb,
                                void* T) {
  // For a square the length is na; for a product it is the longer of na and nb.
  const upL_t n = b != nullptr && nb > na ? nb : na;
  if ((u64_t)n * 32 > capacity_bits) fatal_ConvolutionTooSmall("VST", (u64_t)n * 32, capacity_bits);
  // The stages follow one another with only the seams of the last between them.
  StageSeries series;
  u8_t* TA = (u8_t*)T;
  u8_t* TB = b != nullptr ? TA + buffer_bytes : nullptr;
  void* scratch = (char*)T + (b != nullptr ? 2 : 1) * buffer_bytes;
  VST_InputStageStorage storage_a, storage_b;
  const VST_InputStage* stage_a = make_VST_InputStage(&storage_a, entry, a, na);
  double* work = (double*)work_area(scratch);
  void* area = twiddle_area(scratch);
  void* rows = row_buffers(scratch);
  const u32_t g = (u32_t)outer;
  if (b != nullptr) {
    const VST_InputStage* stage_b = make_VST_InputStage(&storage_b, entry, b, nb);
    // The forward column pass fills TA (and TB for a product). VST_product_block_tasks then works
    // on those buffers, and run_inverse, called with blocks_done, finishes from there.
    VST_forward_pair_column_tasks(entry, 1, stage_a, TA, stage_b, TB, levels, g, work, area, rows, framework, tasks);
  } else {
    VST_forward_column_tasks(entry, 1, stage_a, levels, g, work, TA, area, rows, framework, tasks);
  }
  VST_product_block_tasks(entry, levels, g, work, TA, TB, area, framework, tasks);
  // The output end is checked only after the forward and block stages have run; hi is already
  // 64-bit, so no cast is needed.
  if (hi * 32 > capacity_bits) fatal_ConvolutionTooSmall("VST", hi * 32, capacity_bits);
  run_inverse(TA, TB, out, lo, hi, 0, scratch, true);
}

void VST_Transform::inverse_fsqr(void* T, u32_t* out, upL_t start, upL_t end, void* scratch) {
  if ((u64_t)end * 32 > capacity_bits) fatal_ConvolutionTooSmall("VST", (u64_t)end * 32, capacity_bits);
  run_inverse(T, nullptr, out, start, end, 0, scratch);
}

void VST_Transform::inverse_fmul(void* TA, const void* TB, u32_t* out, upL_t start, upL_t end, void* scratch) {
  if ((u64_t)end * 32 > capacity_bits) fatal_ConvolutionTooSmall("VST", (u64_t)end * 32, capacity_bits);
  run_inverse(TA, TB, out, start, end, 0, scratch);
}

void VST_Transform::inverse_fsqr_c(void* T, u32_t* out, void* scratch) {
  // The cyclic and negacyclic forms always write the full window, 0 to capacity_bits / 32 words
  // (1024 words for 32768 bits), so no end check is needed.
  run_inverse(T, nullptr, out, 0, capacity_bits / 32, 1, scratch);
}
void VST_Transform::inverse_fmul_c(void* TA, const void* TB, u32_t* out, void* scratch) {
  run_inverse(TA, TB, out, 0, capacity_bits / 32, 1, scratch);
}
u32_t VST_Transform::inverse_fsqr_n(void* T, u32_t* out, void* scratch) {
  return run_inverse(T, nullptr, out, 0, capacity_bits / 32, 2, scratch);
}
u32_t VST_Transform::inverse_fmul_n(void* TA, const void* TB, u32_t* out, void* scratch) {
  return run_inverse(TA, TB, out, 0, capacity_bits / 32, 2, scratch);
}

}  // namespace kzp
