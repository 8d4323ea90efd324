// The operations of the N64 transform: length checks, the scratch layout, the
// input and output stages, the choice between the single-block and the
// multi-block drivers, the output finishes and the redundancy check.
#include "multiply/ntt64/n64_forward.h"
#include "multiply/ntt64/n64_input_stage.h"
#include "multiply/ntt64/n64_inverse.h"
#include "multiply/ntt64/n64_output_stage.h"
#include "multiply/ntt64/n64_transform.h"

namespace kzp {

// The negacyclic transform always runs the multi-block drivers, which weight
// the operand in their tile pass.
void N64_Transform::run_forward(void* T, const u32_t* in, upL_t n, u8_t cyclic, void* scratch) {
  // Each input word fills 32 bits of the convolution, so n words need n*32 bits; with
  // convolution_bits = 2^20, n may be at most 32768 before the call ends in
  // fatal_ConvolutionTooSmall.
  if ((u64_t)n * 32 > convolution_bits) fatal_ConvolutionTooSmall("N64", (u64_t)n * 32, convolution_bits);
  N64_InputStageStorage storage;
  // The input stage is built in the local storage, so the loader is used only while this call
  // runs.
  const N64_RowLoader stage = n64_row_loader(make_N64_InputStage(&storage, entry, in, n));
  u64_t* bs = (u64_t*)block_scratch(scratch);
  u64_t* row = (u64_t*)row_area(scratch);
  if (cyclic && single_block()) {
    N64_forward_single(entry, stage, levels, bs, (u64_t*)T, row);
  } else {
    N64_forward_parallel(entry, cyclic, stage, levels, outer_levels, bs, (u64_t*)T, twiddle_work(scratch), row,
                         framework, blocks);
  }
}

// Passing cyclic = 1 lets a transform with one block take the single-block driver; forward_n
// passes 0.
void N64_Transform::forward(void* T, const u32_t* in, upL_t n, void* scratch) { run_forward(T, in, n, 1, scratch); }

void N64_Transform::forward_n(void* T, const u32_t* in, upL_t n, void* scratch) { run_forward(T, in, n, 0, scratch); }

// finish picks the output: 0 stores the words lo to hi of the linear product, 1 the cyclic
// residue, 2 the negacyclic one. Only finish 2 can return true.
bool N64_Transform::run_inverse(void* T, const void* U, u32_t* out, u64_t lo, u64_t hi, int finish, void* scratch) {
  const N64_Window window{out, lo, hi};
  N64_OutputStageStorage storage;
  N64_OutputStage* output = make_N64_OutputStage(&storage, entry, window, (u32_t)params.k, levels,
                                                 (u64_t*)seam_buffer(scratch), outer_levels + block_log);
  const N64_RowStorer stage = n64_row_storer(output);
  u64_t* bs = (u64_t*)block_scratch(scratch);
  u64_t* row = (u64_t*)row_area(scratch);
  void* tw = twiddle_work(scratch);
  // Only the negacyclic finish runs the drivers in negacyclic form; the linear and cyclic finishes
  // share the cyclic drivers.
  const u8_t cyclic = finish == 2 ? 0 : 1;
  u64_t top;
  // The single-block drivers serve only the linear finish, so a cyclic finish takes the
  // multi-block path even when there is one block.
  if (finish == 0 && single_block()) {
    // A null U selects the squaring driver, which reads T alone.
    top = U == nullptr ? N64_inverse_fsqr_single(entry, stage, levels, bs, (u64_t*)T, row)
                       : N64_inverse_fmul_single(entry, stage, levels, bs, (u64_t*)T, (const u64_t*)U, row);
  } else if (U == nullptr) {
    top = N64_inverse_fsqr_parallel(entry, cyclic, stage, levels, outer_levels, bs, (u64_t*)T, tw, row, framework,
                                    blocks);
  } else {
    top = N64_inverse_fmul_parallel(entry, cyclic, stage, levels, outer_levels, bs, (u64_t*)T, (const u64_t*)U, tw, row,
                                    framework, blocks);
  }
  // The cyclic finish folds the carry out of the top back in at word 0 itself,
  // so the words are the residue modulo 2^C - 1.
  bool wrap = false;
  if (finish == 0) {
    output->finish_linear();
  } else if (finish == 1) {
    output->finish_cyclic();
  } else {
    wrap = output->finish_negacyclic() != 0;
  }
  // The check takes the value the driver returned and runs after the finish on every path.
  check_redundancy(top);
  return wrap;
}

void N64_Transform::inverse_fsqr(void* T, u32_t* out, upL_t lo, upL_t hi, void* scratch) {
  // Only hi is checked, because the window ends at word hi and hi*32 bits must fit; lo is not
  // checked.
  if ((u64_t)hi * 32 > convolution_bits) fatal_ConvolutionTooSmall("N64", (u64_t)hi * 32, convolution_bits);
  run_inverse(T, nullptr, out, lo, hi, 0, scratch);
}

void N64_Transform::inverse_fmul(void* T, const void* U, u32_t* out, upL_t lo, upL_t hi, void* scratch) {
  if ((u64_t)hi * 32 > convolution_bits) fatal_ConvolutionTooSmall("N64", (u64_t)hi * 32, convolution_bits);
  run_inverse(T, U, out, lo, hi, 0, scratch);
}

void N64_Transform::inverse_fsqr_c(void* T, u32_t* out, void* scratch) {
  // The cyclic finish covers the whole convolution, words 0 to convolution_bits/32, so the bound
  // holds by construction and needs no check.
  run_inverse(T, nullptr, out, 0, convolution_bits / 32, 1, scratch);
}

void N64_Transform::inverse_fmul_c(void* T, const void* U, u32_t* out, void* scratch) {
  run_inverse(T, U, out, 0, convolution_bits / 32, 1, scratch);
}

u32_t N64_Transform::inverse_fsqr_n(void* T, u32_t* out, void* scratch) {
  return run_inverse(T, nullptr, out, 0, convolution_bits / 32, 2, scratch) ? 1 : 0;
}

u32_t N64_Transform::inverse_fmul_n(void* T, const void* U, u32_t* out, void* scratch) {
  return run_inverse(T, U, out, 0, convolution_bits / 32, 2, scratch) ? 1 : 0;
}

}  // namespace kzp
