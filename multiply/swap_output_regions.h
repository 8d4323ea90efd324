// The output regions of an out-of-core transform on the 48-bit limb grid (VST,
// and C17 over packed rows): the part of the output binder that carries across
// the batches of the last inverse pass and finishes over the output swap file.
// The engine's binder makes its in-memory output stage and hands its seams
// (VST_OutputSeams) to set_regions; the stage converts a batch's rows, and the
// regions join what crosses chunks, batches and regions.
//
// Output geometry: the product's 2^K rows fall into 2^E regions of 2^(K - E)
// consecutive rows (region v holds the product words v*c .. (v+1)*c - 1). A
// batch of the last pass holds, for every region v, C consecutive rows of it,
// batch-local rows v*C .. (v+1)*C - 1, cut into 2^split chunks, each a seam
// block of the in-memory stage:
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
#include "multiply/seam_stream.h"
#include "multiply/output_seams.h"
#include "platform/types.h"

namespace kzp {

class SwapOutputRegions {
 public:
  VST_OutputSeams* seams = nullptr;  // the in-memory stage's, one for all batches
  u64_t row_words = 0;               // W
  u32_t regions_log = 0;             // E
  u32_t split = 0;                   // chunks of a region: 2^split
  u32_t region_rows_log = 0;         // K - E
  u64_t window_lo = 0;               // where the stream window starts
  s64_t* summaries = nullptr;        // one per region: 2S words, then the flags
  u32_t* batch = nullptr;            // the words of the batch being converted
  u64_t batch_first_column = 0;      // its first row within each region

  static u64_t seam_bytes(u32_t f, u32_t regions_log, u32_t split);

  // After the stage was made over seam_area with 2^(E + split) seam blocks:
  // f primes, W words a row, 2^K rows, the first word of the output window.
  // Zeroes the region summaries behind the stage's area.
  void set_regions(VST_OutputSeams* stage_seams, u32_t f, u64_t W, s64_t* seam_area, u32_t E, u32_t split_levels,
                   u32_t K, u64_t window_lo_word);
  // The stage's window over the batch's `rows` rows at batch (batch-local).
  void bind_batch(u64_t rows) { seams->window = VST_Window{batch, 0, rows * row_words}; }
  // Completes the bound batch: the seams between its chunks, and the
  // summaries of the regions below the window.
  void close_batch();

  // After the last batch, with the window the words went to and n words of
  // scratch. Linear: returns the carry out of the window's top (0 when it ends
  // below the product's top). Cyclic: folds what leaves the top back in at
  // word 0 until nothing is left; returns 0. Negacyclic: returns the wrap
  // flag, 1 when the residue is 2^(32*hi) (all words zero).
  s32_t finish_linear_S(const SeamStreamWindow& window, u32_t* scratch, upL_t n);
  s32_t finish_cyclic_S(const SeamStreamWindow& window, u32_t* scratch, upL_t n);
  s32_t finish_negacyclic_S(const SeamStreamWindow& window, u32_t* scratch, upL_t n);
  // The finish of an inverse by its kind (0 linear, 1 cyclic, 2 negacyclic),
  // as the inverse answers it: 0, but the wrap flag of a negacyclic one. A
  // cyclic or negacyclic window must start at word 0 (a fatal error else).
  s32_t finish_inverse_S(int kind, const SeamStreamWindow& window, u32_t* scratch, upL_t n);

 private:
  s64_t* record(u64_t chunk) const { return seams->seams->seam_buffer + chunk * seams->S; }
  s32_t region_carries(const SeamStreamWindow& window, u32_t* scratch, upL_t n);
};

}  // namespace kzp
