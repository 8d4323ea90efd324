// The stages of the out-of-core VST transform.
#include "multiply/vst/vst_swap_stages.h"

namespace kzp {

const VST_InputStage* VST_SwapInputStage::bind(u64_t, u64_t rows) {
  return make_VST_InputStage(&storage, entry, batch, rows * row_words);
}

VST_SwapInputStage* make_VST_SwapInputStage(VST_SwapInputStage* place, const VST_TableEntry* entry) {
  if (place == nullptr || entry->f < 4 || entry->f > 9) return nullptr;
  place->entry = entry;
  // The in-memory stage knows how many operand words fill one row.
  const VST_InputStage* stage = make_VST_InputStage(&place->storage, entry, nullptr, 0);
  if (stage == nullptr) return nullptr;
  place->row_words = stage->words_per_row;
  place->input_bytes_per_row = 4 * place->row_words;
  place->batch = nullptr;
  return place;
}

VST_SwapOutputStage* make_VST_SwapOutputStage(VST_SwapOutputStage* s, const VST_TableEntry* entry, u32_t k, u32_t t,
                                              s64_t* seam_area, u32_t E, u32_t split, u32_t K, u64_t window_lo) {
  if (s == nullptr || entry->f < 4 || entry->f > 9) return nullptr;
  // The in-memory stage zeroes its records and chunk summaries; the region
  // summaries behind them start empty too.
  s->stage = make_VST_OutputStage(&s->storage, entry, VST_Window{nullptr, 0, 0}, k, t, seam_area, E + split);
  if (s->stage == nullptr) return nullptr;
  s->set_regions(s->stage, entry->f, vst_row_words(entry), seam_area, E, split, K, window_lo);
  return s;
}

VST_OutputStage* VST_SwapOutputStage::bind(u64_t, u64_t rows) {
  bind_batch(rows);
  return stage;
}

}  // namespace kzp
