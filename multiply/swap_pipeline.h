// The block pipeline of the out-of-core transforms: every pass over a transform
// file is cut into steps that fit the caller's buffer; the calling thread reads
// and writes the steps while one compute thread works on the step between them:
//
//   calling thread:  read 0 | read 1   | write 0, read 2 | write 1, read 3 | ...
//   compute thread:         | step 0   | step 1          | step 2          | ...
//
// Two buffer sets X and Y change roles from step to step, and the calling
// thread touches only the set the compute thread is not using.
//
// A transform of length 2^k is 2^k units of a fixed size (an engine's packet of
// points), unit i at byte i * unit from the data's start. A level group of g
// levels over a region of 2^b units sees the region as 2^g rows of 2^(b - g)
// columns, row-major, and transforms along the columns; a step holds a run of L
// whole columns, row after row:
//
//   region (2^g rows):  | c0 .. c0+L-1 |                 file: one strided call,
//                       | c0 .. c0+L-1 |  ->  buffer:     each row one block
//                       | c0 .. c0+L-1 |      | row 0: L units | row 1: L units | ...
//
// The top group (d levels) covers the whole transform and also converts: it
// reads operand bytes (forward) or writes product bytes (inverse). Below it each
// row is transformed further by groups of at most M levels until blocks of 2^bk
// units remain; those innermost levels and the pointwise step run block by block
// in memory.
//
// The arithmetic of a step belongs to the engine, through the six operations
// of fpb_t; the context pointer it hands to the pipeline comes back to each of
// them unchanged. "End" is the first byte after the step buffers: the room from
// there to the end of the caller's buffer is free for the operation.
#pragma once
#include "platform/parallel/parallel.h"
#include "platform/types.h"
#include "storage/swap_file.h"

namespace kzp {

class StatusLine;
class StatusScope;

class fpb_t {
 public:
  // The innermost levels, the pointwise square and the inverse of those levels
  // of count blocks of 2^shift units.
  virtual void square_block(u32_t shift, u64_t count, void* buffer, void* end, BasicParallelizer& framework,
                            u64_t tasks, void* context) = 0;
  // The same for a product: the result over a, b only read.
  virtual void multiply_block(u32_t shift, u64_t count, void* a, void* b, void* end, BasicParallelizer& framework,
                              u64_t tasks, void* context) = 0;
  // g levels over L columns (first column c0) of a region of 2^b units.
  virtual void forward_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void* end, BasicParallelizer& framework,
                            u64_t tasks, void* context) = 0;
  virtual void inverse_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void* end, BasicParallelizer& framework,
                            u64_t tasks, void* context) = 0;
  // The top d levels of L columns of the whole transform (2^k units), the units
  // made from the input units at input.
  virtual void forward_input(u32_t d, u64_t L, const void* input, void* units, u32_t k, u64_t c0, void* end,
                             BasicParallelizer& framework, u64_t tasks, void* context) = 0;
  // The last d inverse levels of L columns, converted into output units at
  // output; a word that pass_k ORs over all steps.
  virtual u64_t inverse_output(u32_t d, u64_t L, void* output, void* units, u32_t k, u64_t c0, void* end,
                               BasicParallelizer& framework, u64_t tasks, void* context) = 0;

  // The middle of a square: it blocks of unit * 2^shift bytes from in, through
  // square_block, to out (may be in). Steps of a power of two of blocks, at most
  // half of them, so the overlap always has two steps.
  void me_fsqr(u64_t unit, u32_t shift, u64_t it, const SwapRef& out, const SwapRef& in, void* buffer, u64_t bytes,
               BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context);
  // The same for a product, blocks of a and b, the result over a; at most a
  // quarter of the blocks a step.
  void me_fmul(u64_t unit, u32_t shift, u64_t it, const SwapRef& a, const SwapRef& b, void* buffer, u64_t bytes,
               BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context);
  // The top forward group: the first input_bytes of the operand at in (zeros
  // beyond) into the transform at out.
  void input_pass(const SwapRef& in, u64_t input_bytes, u64_t unit, u64_t input_unit, u32_t k, u32_t d,
                  const SwapRef& out, void* buffer, u64_t bytes, BasicParallelizer& framework, u64_t tasks,
                  StatusLine* status, void* context);
  // One group of g levels over the region of 2^b units at ref, in place.
  void forward_pass_L(u64_t unit, u32_t b, u32_t g, const SwapRef& ref, void* buffer, u64_t bytes,
                      BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context);
  void inverse_pass_L(u64_t unit, u32_t b, u32_t g, const SwapRef& ref, void* buffer, u64_t bytes,
                      BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context);
  // The groups below a group for count consecutive regions of 2^b units from
  // ref, recursively, down to bk levels.
  void forward_passes(u64_t unit, u32_t b, u32_t bk, u32_t M, u64_t count, const SwapRef& ref, void* buffer,
                      u64_t bytes, BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context);
  void inverse_passes(u64_t unit, u32_t b, u32_t bk, u32_t M, u64_t count, const SwapRef& ref, void* buffer,
                      u64_t bytes, BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context);
  // The top inverse group: the transform at in, the bytes [lo, hi) of the
  // product's byte image written from out. Steps of units_per_step units (a
  // multiple of 2^d). Answers the OR of the inverse_output results.
  u64_t pass_k(const SwapRef& out, u64_t lo, u64_t hi, u64_t unit, u64_t output_unit, u32_t k, u32_t d,
               const SwapRef& in, void* buffer, u64_t units_per_step, BasicParallelizer& framework, u64_t tasks,
               StatusLine* status, void* context);
  // The whole forward: input_pass, then the rows.
  void forward_transform(const SwapRef& in, u64_t input_bytes, u64_t unit, u64_t input_unit, u32_t k, u32_t bk, u32_t d,
                         u32_t M, const SwapRef& out, void* buffer, u64_t bytes, BasicParallelizer& framework,
                         u64_t tasks, StatusLine* status, void* context);
  // The whole inverse: the rows, then pass_k, whose answer it returns.
  u64_t inverse_transform(const SwapRef& out, u64_t lo, u64_t hi, u64_t unit, u64_t output_unit, u32_t k, u32_t bk,
                          u32_t d, u32_t M, const SwapRef& in, void* buffer, u64_t bytes, u64_t units_per_step,
                          BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context);

  // min(2^a, bytes / bytes_per_unit) units, rounded down to a multiple of
  // 2^shift.
  static u64_t get_buffer_L(u32_t shift, u32_t a, u64_t bytes, u64_t bytes_per_unit);
  // The largest k with bytes_per_unit * 2^k < bytes (0 when none), at most
  // max_levels; below min_levels ends the program ("Buffer is not large
  // enough.").
  static u32_t get_buffer_k(u32_t min_levels, u32_t max_levels, u64_t bytes, u64_t bytes_per_unit);
  // The levels of one group with R levels left and at most M a group: the R
  // levels cut into ceil(R / M) nearly equal groups, never fewer than 2.
  static u32_t group_levels(u32_t R, u32_t M);

 protected:
  ~fpb_t() = default;
};

// Pushes n with thousands separators as one label; nothing without a line.
void append_progress_number(StatusScope& scope, u64_t n, char colour, int mode);

// Writes the part of count row blocks that falls in the byte window [lo, hi) of
// a virtual byte space: row r's block bytes stand at pos + r * stride, and byte
// x of the window goes to ref.offset + (x - lo). Rows before lo are skipped,
// the row cut by lo and the row cut by hi are written alone, the whole rows
// between them with one strided write. Needs stride >= block.
void write_window(const SwapRef& ref, u64_t lo, u64_t hi, u64_t pos, u64_t stride, u64_t count, u64_t block,
                  const void* buffer);

}  // namespace kzp
