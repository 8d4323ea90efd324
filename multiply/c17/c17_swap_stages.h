// The stages of the out-of-core 48-bit NTT over packed transform rows: the
// input binder the first forward pass loads its batches through, and the
// output binder the last inverse pass hands its batches to, with the carries
// that cross batches and the finishes over the output swap file. A unit of the
// block pipeline is one transform row of all f primes (f*d*32 bytes), which
// holds W = 3*(f-1)*R/4 operand or product words (C17_input_words_per_row).
//
// The output binder is the shared output regions (swap_output_regions.h)
// over the in-memory output stage of the entry (c17_output_stage.h), a chunk
// of a region being one seam block of that stage.
#pragma once
#include "multiply/c17/c17_output_stage.h"
#include "multiply/swap_output_regions.h"

namespace kzp {

class C17_SwapInputStage {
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
C17_SwapInputStage* make_C17_SwapInputStage(C17_SwapInputStage* place, const C17_TableEntry* entry);

class C17_SwapOutputStage : public SwapOutputRegions {
 public:
  C17_OutputStageStorage storage;
  C17_OutputStage* stage = nullptr;  // the in-memory stage, one for all batches

  // The stage for a batch of `rows` rows whose words go to words (batch-local
  // rows, window {words, 0, rows*W}); first_column is the batch's first row
  // within each region. close_batch() completes it.
  C17_OutputStage* bind_rows(u32_t* words, u64_t rows, u64_t first_column);
};

// Builds the binder: k the transform's length exponent (the scale), t the
// batch levels of the last pass (2^t rows a batch), the seam area of
// SwapOutputRegions::seam_bytes (zeroed here), E, split, L and the first word of the output
// window. Null for a null place or an f outside 4..9.
C17_SwapOutputStage* make_C17_SwapOutputStage(C17_SwapOutputStage* place, const C17_TableEntry* entry, u32_t k,
                                                    u32_t t, s64_t* seam_area, u32_t E, u32_t split, u32_t L,
                                                    u64_t window_lo);

}  // namespace kzp
