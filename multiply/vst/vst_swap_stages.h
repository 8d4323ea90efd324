// The stages of the out-of-core VST transform: the input binder the first
// forward pass loads its batches through, and the output binder the last
// inverse pass delivers its batches to, with the carries that cross batches and
// the finishes over the output swap file.
//
// Output geometry: the product's 2^K rows fall into 2^E regions of 2^(K - E)
// consecutive rows (region v holds the product words v*c .. (v+1)*c - 1). A
// batch of the last pass holds, for every region v, C consecutive rows of it,
// batch-local rows v*C .. (v+1)*C - 1, cut into 2^split chunks:
//
//   batch:  | region 0: chunk 0 .. 2^split - 1 | region 1: ... | ... |
//
// Each chunk carries through its record (S signed limbs 48 bits apart, S =
// f/2 + 1); closing a batch joins the chunks of every region, so that the
// region's first record holds its carry into the region's rows of the next
// batch. After the last batch the finishes add every region's carry at the
// start of the next region in the file, and, for the cyclic and negacyclic
// products, wrap the top one round to word 0.
//
// A window that starts above word 0 still gets exact words: for the regions
// that start below the window the binder keeps a summary of their words below
// it (their first 2S words, and whether the rest are all ones or all zero), so
// a carry from below reaches the window as it would in memory.
//
// Seam area (seam_bytes):
//   | the stage's records and chunk summaries (vst_seam_area_bytes) | region summaries: 2^E x (S + 1) |
#pragma once
#include "multiply/seam_stream.h"
#include "multiply/vst/vst_block_passes.h"
#include "multiply/vst/vst_stages.h"

namespace kzp {

class VST_SwapInputStage final : public VST_InputBinder {
 public:
  VST_InputStageStorage storage;
  const VST_TableEntry* entry = nullptr;
  u64_t row_words = 0;            // operand words of one row
  u64_t input_bytes_per_row = 0;  // 4 * row_words
  const u32_t* batch = nullptr;   // the input words of the batch being loaded

  // The stage over the batch's rows * row_words words (batch-local rows).
  const VST_InputStage* bind(u64_t position, u64_t rows) override;
};

// Null for a null place or an f outside 4..9.
VST_SwapInputStage* make_VST_SwapInputStage(VST_SwapInputStage* place, const VST_TableEntry* entry);

class VST_SwapOutputStage final : public VST_OutputBinder {
 public:
  VST_OutputStageStorage storage;
  VST_OutputStage* stage = nullptr;  // the in-memory stage, one for all batches
  u64_t row_words = 0;               // W
  u32_t regions_log = 0;             // E
  u32_t split = 0;                   // chunks of a region: 2^split
  u32_t region_rows_log = 0;         // K - E
  u64_t window_lo = 0;               // where the stream window starts
  s64_t* summaries = nullptr;        // one per region: 2S words, then the flags
  u32_t* batch = nullptr;            // the words of the batch being converted
  u64_t batch_first_column = 0;      // its first row within each region

  VST_OutputStage* bind(u64_t position, u64_t rows) override;
  void close(u32_t split_levels) override;

  // After the last batch, with the window the words went to and n words of
  // scratch. Linear: returns the carry out of the window's top (0 when it ends
  // below the product's top). Cyclic: folds what leaves the top back in at
  // word 0 until nothing is left; returns 0. Negacyclic: returns the wrap
  // flag, 1 when the residue is 2^(32*hi) (all words zero).
  s32_t finish_linear_S(const SeamStreamWindow& window, u32_t* scratch, upL_t n);
  s32_t finish_cyclic_S(const SeamStreamWindow& window, u32_t* scratch, upL_t n);
  s32_t finish_negacyclic_S(const SeamStreamWindow& window, u32_t* scratch, upL_t n);

  static u64_t seam_bytes(u32_t f, u32_t regions_log, u32_t split);

 private:
  s64_t* record(u64_t chunk) const;
  s32_t region_carries(const SeamStreamWindow& window, u32_t* scratch, upL_t n);
};

// Builds the binder: k the transform's length exponent, t the batch levels of
// the last pass (2^t rows a batch), the seam area of seam_bytes (zeroed here),
// E, split, K and the first word of the output window. Null for a null place
// or an f outside 4..9.
VST_SwapOutputStage* make_VST_SwapOutputStage(VST_SwapOutputStage* place, const VST_TableEntry* entry, u32_t k, u32_t t,
                                              s64_t* seam_area, u32_t E, u32_t split, u32_t K, u64_t window_lo);

}  // namespace kzp
