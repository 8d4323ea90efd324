// The stages of the out-of-core 48-bit NTT over packed transform rows.
#include "multiply/c17/c17_swap_stages.h"

namespace kzp {

const C17_InputStage* C17_SwapInputStage::bind_rows(const u32_t* source, u64_t rows) {
  return make_C17_InputStage(&storage, entry, source, rows * words_per_row);
}

C17_SwapInputStage* make_C17_SwapInputStage(C17_SwapInputStage* place, const C17_TableEntry* entry) {
  if (place == nullptr || entry->prime_count < 4 || entry->prime_count > 9) return nullptr;
  place->entry = entry;
  place->words_per_row = C17_input_words_per_row(entry->prime_count, entry->points);
  place->bytes_per_row = 4 * place->words_per_row;
  return place;
}

C17_SwapOutputStage* make_C17_SwapOutputStage(C17_SwapOutputStage* s, const C17_TableEntry* entry, u32_t k, u32_t t,
                                              s64_t* seam_area, u32_t E, u32_t split, u32_t L, u64_t window_lo) {
  if (s == nullptr || entry->prime_count < 4 || entry->prime_count > 9) return nullptr;
  // The in-memory stage zeroes its records and chunk summaries; the region
  // summaries behind them start empty too.
  s->stage = make_C17_OutputStage(&s->storage, entry, VST_Window{nullptr, 0, 0}, k, t, seam_area, E + split);
  if (s->stage == nullptr) return nullptr;
  s->set_regions(s->stage, entry->prime_count, C17_input_words_per_row(entry->prime_count, entry->points), seam_area, E,
                 split, L, window_lo);
  return s;
}

C17_OutputStage* C17_SwapOutputStage::bind_rows(u32_t* words, u64_t rows, u64_t first_column) {
  batch = words;
  batch_first_column = first_column;
  bind_batch(rows);
  return stage;
}

}  // namespace kzp
