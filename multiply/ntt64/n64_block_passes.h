// Block passes of the 64-bit NTT: the in-memory work on one batch of an
// out-of-core transform, asked of the table entry of the transform's size by the
// block pipeline and by the passes of the swap transform.
//
// A batch of columns is n columns whose rows interleave: column i is the rows
// i + v*n of the batch (so the column count is also the row spacing), and it is
// column c0 + i of the whole transform of row levels a.
#pragma once
#include "multiply/ntt64/n64_table.h"
#include "multiply/ntt64/n64_tiles_stage.h"
#include "platform/parallel/parallel.h"
#include "platform/parallel/range2d.h"

namespace kzp {

// The swap stages' interfaces, defined with the swap stages.
struct N64_SourceInterface;
struct N64_TargetInterface;

// The per-pass context that the out-of-core transform builds and the pipeline
// hands through unchanged. Slot q of the framework uses part q of each area.
struct N64_PassContext {
  void* block_scratch;          // per slot: 32*(C + 1)*(2^D + 1) bytes
  void* twiddle_work;           // per slot: 320*f*2^D bytes
  u8_t cyclic;                  // 1 cyclic, 0 negacyclic
  void* row_buffer;             // per slot: 32*f*(C + 1) bytes, the input or output row
  N64_SourceInterface* source;  // forward input only
  N64_TargetInterface* target;  // inverse output only
  u32_t finish;                 // inverse output only
};

// The six operations of a table entry on a batch, in their slot order. Every
// operation returns when all of its work on all slots is done. The argument
// `unused` is passed by the pipeline and read by none of them.
class N64_BlockPasses {
 public:
  // Forward rest, pointwise square and inverse rest of n blocks of 2^L rows.
  virtual void square_block(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, const void* unused,
                            BasicParallelizer& framework, u64_t slots, const N64_PassContext& context) const = 0;
  // The same for the product of A and B; the product lands in A.
  virtual void multiply_block(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* A, u64_t* B, const void* unused,
                              BasicParallelizer& framework, u64_t slots, const N64_PassContext& context) const = 0;
  // L forward row levels on each of n columns.
  virtual void forward_pass(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, u32_t a, u64_t c0, const void* unused,
                            BasicParallelizer& framework, u64_t slots, const N64_PassContext& context) const = 0;
  // L inverse row levels on each of n columns.
  virtual void inverse_pass(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, u32_t a, u64_t c0, const void* unused,
                            BasicParallelizer& framework, u64_t slots, const N64_PassContext& context) const = 0;
  // The first g forward levels of C columns, loaded from operand words.
  virtual void forward_input(const N64_TableEntry* e, u32_t g, u64_t C, const u32_t* source, u64_t* T, u32_t a,
                             u64_t c0, const void* unused, BasicParallelizer& framework, u64_t slots,
                             const N64_PassContext& context) const = 0;
  // The last g inverse levels of C columns, delivered to the output stage; the
  // OR of the row tops.
  virtual u64_t inverse_output(const N64_TableEntry* e, u32_t g, u64_t C, void* target, u64_t* T, u32_t a, u64_t c0,
                               const void* unused, BasicParallelizer& framework, u64_t slots,
                               const N64_PassContext& context) const = 0;

 protected:
  ~N64_BlockPasses() = default;
};

// The task records of the block-kernel passes: L row levels on columns lo .. hi - 1
// of the batch. A run of columns on one slot shares one twiddle state and one
// block-kernel call per column while L fits the block depth; deeper columns, and
// a single column given several slots, go to the level drivers on the first slot.
class N64_BlockKernelAction : public RangeAction2D {
 public:
  const N64_TableEntry* entry;
  u32_t levels;         // L
  void* block_scratch;  // per-slot areas
  u64_t* data;          // T
  u64_t columns;        // n: also the row spacing of a column
  u64_t column_step;    // rows between the first rows of two columns
  u32_t row_levels;     // a
  u64_t first_column;   // c0
  s32_t cross_level;    // W: column i has the twiddles of column c0 + (i << W)
  void* twiddle_work;   // per-slot areas
  BasicParallelizer* framework;

  void run_indices(u64_t lo, u64_t hi, u64_t slot) override { run(lo, hi, slot, false); }
  void run_slots(u64_t index, u64_t tlo, u64_t) override { run(index, index + 1, tlo, true); }

 protected:
  bool inverse_ = false;
  void run(u64_t lo, u64_t hi, u64_t slot, bool single);
};
class N64_InverseBlockKernelAction : public N64_BlockKernelAction {
 public:
  N64_InverseBlockKernelAction() { inverse_ = true; }
};

// The two block-kernel passes (slots 2 and 3 of the interface).
void n64_forward_pass(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, u32_t a, u64_t c0,
                      BasicParallelizer& framework, u64_t slots, const N64_PassContext& context);
void n64_inverse_pass(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, u32_t a, u64_t c0,
                      BasicParallelizer& framework, u64_t slots, const N64_PassContext& context);

// The block operations (slots 0 and 1): the forward rest of every block of 2^L
// rows (all of B first for a product, then A), then the pointwise square or
// product and the inverse of the same L levels; the product lands in A.
void n64_square_block(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* T, BasicParallelizer& framework, u64_t slots,
                      const N64_PassContext& context);
void n64_multiply_block(const N64_TableEntry* e, u32_t L, u64_t n, u64_t* A, u64_t* B, BasicParallelizer& framework,
                        u64_t slots, const N64_PassContext& context);
// The work of the input pass (slot 4) once the swap input stage points at the
// batch: the first g forward levels of the C columns, loaded through the stage.
void n64_forward_input(const N64_TableEntry* e, u32_t g, u64_t C, const N64_RowLoader& stage, u64_t* T, u32_t a,
                       u64_t c0, BasicParallelizer& framework, u64_t slots, const N64_PassContext& context);

// The kernel-set line of the build-information screen.
void NTT64_print_kernel_label();

}  // namespace kzp
