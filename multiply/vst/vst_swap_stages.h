// The stages of the out-of-core VST transform: the input binder the first
// forward pass loads its batches through, and the output binder the last
// inverse pass delivers its batches to, with the carries that cross batches and
// the finishes over the output swap file.
//
// The output binder is the shared output regions (swap_output_regions.h)
// over the engine's in-memory output stage.
#pragma once
#include "multiply/swap_output_regions.h"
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

class VST_SwapOutputStage final : public VST_OutputBinder, public SwapOutputRegions {
 public:
  VST_OutputStageStorage storage;
  VST_OutputStage* stage = nullptr;  // the in-memory stage, one for all batches

  // The window over the batch's rows at batch; close completes the batch.
  VST_OutputStage* bind(u64_t position, u64_t rows) override;
  void close(u32_t) override { close_batch(); }
};

// Builds the binder: k the transform's length exponent, t the batch levels of
// the last pass (2^t rows a batch), the seam area of SwapOutputRegions::seam_bytes (zeroed here),
// E, split, K and the first word of the output window. Null for a null place
// or an f outside 4..9.
VST_SwapOutputStage* make_VST_SwapOutputStage(VST_SwapOutputStage* place, const VST_TableEntry* entry, u32_t k, u32_t t,
                                              s64_t* seam_area, u32_t E, u32_t split, u32_t K, u64_t window_lo);

}  // namespace kzp
