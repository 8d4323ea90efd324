// The stages of the out-of-core 64-bit NTT: the input stage the first forward
// pass loads its batches through, and the output stage the last inverse pass
// delivers its batches to, with the carries that cross batches and the finishes
// over the output swap file.
//
// Output geometry: the product's 2^A rows fall into 2^e' regions of 2^(A - e')
// consecutive rows (region v holds the product words v*c .. (v+1)*c - 1). A
// batch of the last pass holds, for every region v, C = 2^(t - e') consecutive
// rows of it, batch-local rows v*C .. (v+1)*C - 1, cut into 2^tb chunks:
//
//   batch:  | region 0: chunk 0 .. 2^tb - 1 | region 1: ... | ... |   2^(e'+tb) chunks
//
// Each chunk carries through its seam slot; after a batch the chunks of every
// region are joined (merge_seams) so that the region's first slot holds its
// carry into the next batch. After the last batch the finishes add every
// region's carry at the start of the next region in the file, and, for the
// cyclic and negacyclic products, wrap the top one round to word 0.
//
// A window that starts above word 0 still gets exact words: for the regions
// that start below the window the stage keeps a summary of their words below
// it (the first seam's worth of words, and whether the rest are all ones or all
// zero), so a carry from below reaches the window as it would in memory.
#pragma once
#include "multiply/ntt64/n64_block_passes.h"
#include "multiply/ntt64/n64_input_stage.h"
#include "multiply/ntt64/n64_output_stage.h"
#include "multiply/ntt64/n64_tiles_stage.h"
#include "multiply/seam_stream.h"
#include "storage/swap_file.h"

namespace kzp {

// The input side of the first forward pass: points the input stage at a batch.
struct N64_SourceInterface {
  // The stage over rows * (words per row) operand words at words.
  virtual N64_RowLoader set_source(const u32_t* words, u64_t rows) = 0;

 protected:
  ~N64_SourceInterface() = default;
};

// The output side of the last inverse pass.
struct N64_TargetInterface {
  // The stage over a batch's word buffer of `rows` rows whose first column is
  // first_column of the transform.
  virtual N64_OutputStage* set_target(u32_t* target, u64_t rows, u64_t first_column) = 0;
  // After the rows of a batch: joins every group of 2^b chunks.
  virtual void merge_seams(u32_t b) = 0;

 protected:
  ~N64_TargetInterface() = default;
};

class N64_SwapInputStage final : public N64_SourceInterface {
 public:
  N64_InputStageStorage storage;
  N64_InputStage* stage = nullptr;
  u64_t input_bytes_per_row = 0;  // 4*R*(f-1)

  N64_RowLoader set_source(const u32_t* words, u64_t rows) override {
    stage->operand = words;
    stage->length = rows * stage->words_per_row;
    return n64_row_loader(stage);
  }
};

// Builds the swap input stage of the entry's prime count in storage; null for a
// prime count outside 3 to 9.
N64_SwapInputStage* make_N64_SwapInputStage(N64_SwapInputStage* storage, const N64_TableEntry* entry);

// Product words [lo, hi) stored from ref: word w at ref.offset + 4*(w - lo).
using N64_StreamWindow = SeamStreamWindow;

class N64_SwapOutputStage final : public N64_TargetInterface {
 public:
  N64_OutputStageStorage storage;
  N64_OutputStage* stage = nullptr;  // the embedded in-memory stage
  u64_t output_bytes_per_row = 0;    // 4*W
  u64_t row_words = 0;               // W = R*(f-1)
  u32_t regions_log = 0;             // e'
  u32_t task_levels = 0;             // tb
  u32_t region_rows_log = 0;         // A - e'
  u64_t window_lo = 0;               // where the stream window starts
  u64_t* summaries = nullptr;        // one per region: K words, then the flags
  u32_t* batch = nullptr;            // the batch being converted
  u64_t batch_first_column = 0;

  N64_OutputStage* set_target(u32_t* target, u64_t rows, u64_t first_column) override;
  void merge_seams(u32_t b) override;

  // After the last batch, with the window the words went to, r = e' region
  // levels, q = A - e' row levels a region, and n words of scratch.
  // Linear: returns the carry out of the window's top (0 when it ends below
  // the product's top). Cyclic: folds what leaves the top back in at word 0;
  // returns 0. Negacyclic: returns the wrap flag, 1 when the residue is
  // 2^(32*hi) (all words zero).
  s32_t finish_linear_S(const N64_StreamWindow& window, u32_t r, u32_t q, u32_t* scratch, upL_t n);
  s32_t finish_cyclic_S(const N64_StreamWindow& window, u32_t r, u32_t q, u32_t* scratch, upL_t n);
  s32_t finish_negacyclic_S(const N64_StreamWindow& window, u32_t r, u32_t q, u32_t* scratch, upL_t n);
  u8_t wrap_flag() const { return stage->wrap_flag; }

  // Seam bytes: 2^(e'+tb) slots and 2^e' region summaries.
  static u64_t seam_bytes(const N64_TableEntry* e, u32_t e_levels, u32_t tb);

 private:
  s32_t region_carries(const N64_StreamWindow& window, u32_t r, u32_t q, u32_t* scratch, upL_t n);
};

// Builds the stage in storage: k the transform's length exponent, t the batch
// levels of the last pass, the seam buffer of seam_bytes (zeroed here), the
// chunk shift e' + tb, e' and tb, and the first word of the output window.
// Null for a prime count outside 3 to 9.
N64_SwapOutputStage* make_N64_SwapOutputStage(N64_SwapOutputStage* storage, const N64_TableEntry* entry, u32_t k,
                                              u32_t t, u64_t* seam_buffer, u32_t e_levels, u32_t tb, u32_t A,
                                              u64_t window_lo);

}  // namespace kzp
