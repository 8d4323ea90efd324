// The stages of the out-of-core 64-bit NTT.
#include "multiply/ntt64/n64_swap_stages.h"
#include <algorithm>
#include <cstring>
#include "multiply/carry.h"
#include "multiply/seam_stream.h"
#include "platform/errors.h"

namespace kzp {

namespace {

enum : u64_t { NOT_ALL_ONES = 1, NOT_ALL_ZERO = 2 };

}  // namespace

N64_SwapInputStage* make_N64_SwapInputStage(N64_SwapInputStage* storage, const N64_TableEntry* entry) {
  if (storage == nullptr) return nullptr;
  N64_InputStage* stage = make_N64_InputStage(&storage->storage, entry, nullptr, 0);
  if (stage == nullptr) return nullptr;
  storage->stage = stage;
  storage->input_bytes_per_row = 4 * stage->words_per_row;
  return storage;
}

u64_t N64_SwapOutputStage::seam_bytes(const N64_TableEntry* e, u32_t e_levels, u32_t tb) {
  const u64_t K = N64_OutputStage::seam_words(e->f);
  return (8 * K << (e_levels + tb)) + (8 * (K + 1) << e_levels);
}

N64_SwapOutputStage* make_N64_SwapOutputStage(N64_SwapOutputStage* s, const N64_TableEntry* entry, u32_t k, u32_t t,
                                              u64_t* seam_buffer, u32_t e_levels, u32_t tb, u32_t A, u64_t window_lo) {
  if (s == nullptr) return nullptr;
  const u32_t c = e_levels + tb;
  // The embedded stage zeroes its 2^c slots; the summaries behind them start
  // empty too.
  N64_OutputStage* stage = make_N64_OutputStage(&s->storage, entry, N64_Window{nullptr, 0, 0}, k, t, seam_buffer, c);
  if (stage == nullptr) return nullptr;
  const u64_t K = N64_OutputStage::seam_words(entry->f);
  s->stage = stage;
  s->row_words = entry->bits_per_row / 32;
  s->output_bytes_per_row = 4 * s->row_words;
  s->regions_log = e_levels;
  s->task_levels = tb;
  s->region_rows_log = A - e_levels;
  s->window_lo = window_lo;
  s->summaries = seam_buffer + (K << c);
  std::memset(s->summaries, 0, 8 * (K + 1) << e_levels);
  return s;
}

N64_OutputStage* N64_SwapOutputStage::set_target(u32_t* target, u64_t rows, u64_t first_column) {
  stage->window = N64_Window{target, 0, rows * row_words};
  batch = target;
  batch_first_column = first_column;
  return stage;
}

void N64_SwapOutputStage::merge_seams(u32_t b) {
  stage->merge_seams(b);
  if (window_lo == 0) return;
  // What the regions that start below the window have below it, from this
  // batch's part of them (rows first_column .. first_column + C - 1 of every
  // region, all carries inside the region already in).
  const u64_t K = N64_OutputStage::seam_words(stage->entry->f), W = 2 * K;
  const u64_t regions = (u64_t)1 << regions_log;
  const u64_t C = (stage->window.hi / row_words) >> regions_log;  // batch rows of one region
  const u64_t c = row_words << region_rows_log;                   // words of one region
  for (u64_t v = 1; v < regions; v++) {
    const u64_t s = v * c;
    if (s >= window_lo) break;
    u64_t* sum = summaries + v * (K + 1);
    const u32_t* words = batch + v * C * row_words;  // product word s + first_column*W_row
    const u64_t first = s + batch_first_column * row_words, last = first + C * row_words;
    if (batch_first_column == 0) std::memcpy(sum, words, 4 * W);
    const u64_t from = std::max(first, s + W), to = std::min({last, window_lo, s + c});
    u64_t flags = sum[K];
    for (u64_t q = from; q < to; q++) {
      const u32_t word = words[q - first];
      if (word != ~(u32_t)0) flags |= NOT_ALL_ONES;
      if (word != 0) flags |= NOT_ALL_ZERO;
    }
    sum[K] = flags;
  }
}

s32_t N64_SwapOutputStage::region_carries(const N64_StreamWindow& window, u32_t r, u32_t q, u32_t* scratch, upL_t n) {
  const u64_t K = N64_OutputStage::seam_words(stage->entry->f);
  const u64_t c = row_words << q;
  const u64_t* slots = stage->seams->seam_buffer;
  // The carry out of region i - 1 enters at the start of region i and runs
  // through it; what leaves region i goes on to the next start.
  s32_t d = 0;
  for (u64_t i = 1; i < ((u64_t)1 << r) && i * c < window.hi; i++) {
    const u64_t s = i * c;
    const u32_t* slot = (const u32_t*)(slots + ((i - 1) << task_levels) * K);
    const u64_t* summary = s < window.lo ? summaries + i * (K + 1) : nullptr;
    d = NTT_add_seam_S((u32_t)(2 * K), window, s, s + c, slot, d, summary, scratch, n);
  }
  return d;
}

s32_t N64_SwapOutputStage::finish_linear_S(const N64_StreamWindow& window, u32_t r, u32_t q, u32_t* scratch, upL_t n) {
  return region_carries(window, r, q, scratch, n);
}

s32_t N64_SwapOutputStage::finish_cyclic_S(const N64_StreamWindow& window, u32_t r, u32_t q, u32_t* scratch, upL_t n) {
  const u64_t K = N64_OutputStage::seam_words(stage->entry->f);
  s32_t d = region_carries(window, r, q, scratch, n);
  const u32_t* top = (const u32_t*)(stage->seams->seam_buffer + ((((u64_t)1 << r) - 1) << task_levels) * K);
  // 2^(32*hi) = 1: the top spill and what left the top enter at word 0, and
  // whatever leaves the top again does the same until nothing is left.
  s64_t carry = NTT_add_seam_S((u32_t)(2 * K), window, 0, window.hi, top, d, nullptr, scratch, n);
  while (carry != 0) carry = add_carry_S(window.ref, window.hi, scratch, n, (s32_t)carry);
  return 0;
}

s32_t N64_SwapOutputStage::finish_negacyclic_S(const N64_StreamWindow& window, u32_t r, u32_t q, u32_t* scratch,
                                               upL_t n) {
  const u64_t K = N64_OutputStage::seam_words(stage->entry->f);
  s32_t d = region_carries(window, r, q, scratch, n);
  u64_t* top = stage->seams->seam_buffer + ((((u64_t)1 << r) - 1) << task_levels) * K;
  // 2^(32*hi) = -1: the top spill and what left the top enter at word 0 with
  // their signs changed.
  u64_t c = 1;
  for (u64_t i = 0; i < K; i++) {
    top[i] = ~top[i] + c;
    c = c && top[i] == 0;
  }
  s32_t h = NTT_add_seam_S((u32_t)(2 * K), window, 0, window.hi, (const u32_t*)top, -d, nullptr, scratch, n);
  if (h != 0) h = add_wrap_carry_S(window.ref, window.hi, h, scratch, n);
  stage->wrap_flag = (u8_t)h;
  return h;
}

}  // namespace kzp
