// The stages of the out-of-core 48-bit NTT over packed transform rows: the
// input binder the first forward pass loads its batches through, and the
// output binder the last inverse pass hands its batches to, with the carries
// that cross batches and the finishes over the output swap file. A unit of the
// block pipeline is one transform row of all f primes (f*d*32 bytes), which
// holds W = 3*(f-1)*R/4 operand or product words (c17_row_words).
//
// Output geometry: the product's 2^L rows fall into 2^E regions of 2^(L - E)
// consecutive rows (region v holds the product words v*c .. (v+1)*c - 1). A
// batch of the last pass holds, for every region v, C consecutive rows of it,
// batch-local rows v*C .. (v+1)*C - 1, cut into 2^split chunks, each a seam
// block of the in-memory output stage (c17_output_stage.h):
//
//   batch:  | region 0: chunk 0 .. 2^split - 1 | region 1: ... | ... |
//
// Each chunk carries through its record (S = f/2 + 1 signed limbs 48 bits
// apart); closing a batch joins the chunks of every region, so that the
// region's first record holds its carry into the region's rows of the next
// batch. After the last batch the finishes add every region's carry at the
// start of the next region in the file and, for the cyclic and negacyclic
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
#include "multiply/c17/c17_output_stage.h"
#include "multiply/seam_stream.h"

namespace kzp {

class C17_RowSwapInputStage {
 public:
  C17_InputStageStorage storage;
  const C17_TableEntry* entry = nullptr;
  u64_t words_per_row = 0;  // W
  u64_t bytes_per_row = 0;  // 4W

  // The stage over `rows` rows of operand words at source, its row 0 the
  // first of them; rows past them read as zero rows.
  const C17_InputStage* bind_rows(const u32_t* source, u64_t rows);
};

// Null for a null place or an f outside 4..9.
C17_RowSwapInputStage* make_C17_RowSwapInputStage(C17_RowSwapInputStage* place, const C17_TableEntry* entry);

class C17_RowSwapOutputStage {
 public:
  C17_OutputStageStorage storage;
  C17_OutputStage* stage = nullptr;  // the in-memory stage, one for all batches
  u64_t words_per_row = 0;           // W
  u32_t regions_log = 0;             // E
  u32_t split = 0;                   // chunks of a region: 2^split
  u32_t region_rows_log = 0;         // L - E
  u64_t window_lo = 0;               // where the stream window starts
  s64_t* summaries = nullptr;        // one per region: 2S words, then the flags
  u32_t* batch = nullptr;            // the words of the batch being converted
  u64_t batch_first_column = 0;      // its first row within each region

  // The stage for a batch of `rows` rows whose words go to words (batch-local
  // rows, window {words, 0, rows*W}); first_column is the batch's first row
  // within each region.
  C17_OutputStage* bind_rows(u32_t* words, u64_t rows, u64_t first_column);
  // Completes the bound batch: the seams between its chunks, and the
  // summaries of the regions below the window.
  void finish_chunk();

  // After the last batch, with the window the words went to and n words of
  // scratch. Linear: returns the carry out of the window's top (0 when it ends
  // below the product's top). Cyclic: folds what leaves the top back in at
  // word 0 until nothing is left; returns 0. Negacyclic: returns the wrap
  // flag, 1 when the residue is 2^(32*hi) (all words zero).
  s32_t finish_linear_swap(const SeamStreamWindow& window, u32_t* scratch, upL_t n);
  s32_t finish_cyclic_swap(const SeamStreamWindow& window, u32_t* scratch, upL_t n);
  s32_t finish_negacyclic_swap(const SeamStreamWindow& window, u32_t* scratch, upL_t n);

  static u64_t seam_bytes(u32_t f, u32_t regions_log, u32_t split);

 private:
  u32_t limbs() const { return stage->S; }
  s64_t* record(u64_t chunk) const;
  s32_t region_carries(const SeamStreamWindow& window, u32_t* scratch, upL_t n);
};

// Builds the binder: k the transform's length exponent (the scale), t the
// batch levels of the last pass (2^t rows a batch), the seam area of
// seam_bytes (zeroed here), E, split, L and the first word of the output
// window. Null for a null place or an f outside 4..9.
C17_RowSwapOutputStage* make_C17_RowSwapOutputStage(C17_RowSwapOutputStage* place, const C17_TableEntry* entry, u32_t k,
                                                    u32_t t, s64_t* seam_area, u32_t E, u32_t split, u32_t L,
                                                    u64_t window_lo);

}  // namespace kzp
