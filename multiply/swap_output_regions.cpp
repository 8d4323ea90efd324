// The output regions of the out-of-core transforms on the 48-bit limb grid.
#include "multiply/swap_output_regions.h"
#include <algorithm>
#include <cstring>
#include "multiply/carry.h"
#include "multiply/seam_window.h"
#include "platform/errors.h"

namespace kzp {

namespace {

enum : u64_t { NOT_ALL_ONES = 1, NOT_ALL_ZERO = 2 };

// Adds the record at word s of the batch and runs the carry to e - 1.
template <u32_t S>
s32_t add_record(const VST_Window& w, u64_t s, u64_t e, const s64_t* record, s32_t carry) {
  u32_t words[2 * S];
  vst_record_to_words(record, S, words);
  return seam_add_window<2 * S>(w, s, e, words, carry);
}

s32_t add_record_any(u32_t S, const VST_Window& w, u64_t s, u64_t e, const s64_t* record, s32_t carry) {
  switch (S) {
    case 3: return add_record<3>(w, s, e, record, carry);
    case 4: return add_record<4>(w, s, e, record, carry);
    default: return add_record<5>(w, s, e, record, carry);
  }
}

}  // namespace

u64_t SwapOutputRegions::seam_bytes(u32_t f, u32_t regions_log, u32_t split) {
  return vst_seam_area_bytes(f, regions_log + split) + ((u64_t)8 * (vst_seam_limbs(f) + 1) << regions_log);
}

void SwapOutputRegions::set_regions(VST_OutputSeams* stage_seams, u32_t f, u64_t W, s64_t* seam_area, u32_t E,
                                    u32_t split_levels, u32_t K, u64_t window_lo_word) {
  seams = stage_seams;
  row_words = W;
  regions_log = E;
  split = split_levels;
  region_rows_log = K - E;
  window_lo = window_lo_word;
  summaries = seam_area + vst_seam_area_bytes(f, E + split_levels) / 8;
  std::memset(summaries, 0, (size_t)(8 * (vst_seam_limbs(f) + 1) << E));
  batch = nullptr;
  batch_first_column = 0;
}

void SwapOutputRegions::close_batch() {
  const u32_t S = seams->S;
  const VST_Window& w = seams->window;
  const u64_t W = row_words;
  const u64_t C = (w.hi / W) >> regions_log;  // batch rows of one region
  const u64_t G = (u64_t)1 << split, chunk_words = (C >> split) * W;
  const u64_t regions = (u64_t)1 << regions_log;
  // Chunk i - 1's carry enters at chunk i's first word; what leaves the last
  // chunk joins its record, which becomes the region's record for the next
  // batch.
  for (u64_t v = 0; v < regions; v++) {
    const u64_t j0 = v * G, p0 = v * C * W;
    s32_t d = 0;
    for (u64_t i = 1; i < G; i++) {
      s64_t* r = record(j0 + i - 1);
      d = add_record_any(S, w, p0 + i * chunk_words, p0 + (i + 1) * chunk_words, r, d);
      std::memset(r, 0, 8 * S);
    }
    if (G > 1) {
      std::memcpy(record(j0), record(j0 + G - 1), 8 * S);
      std::memset(record(j0 + G - 1), 0, 8 * S);
    }
    record(j0)[0] += d;
  }
  if (window_lo == 0) return;
  // What the regions that start below the window have below it, from this
  // batch's part of them (every carry inside the region already in).
  const u64_t c = W << region_rows_log;  // words of one region
  for (u64_t v = 1; v < regions; v++) {
    const u64_t s = v * c;
    if (s >= window_lo) break;
    s64_t* sum = summaries + v * (S + 1);
    const u32_t* words = batch + v * C * W;
    const u64_t first = s + batch_first_column * W, last = first + C * W;
    if (batch_first_column == 0) std::memcpy(sum, words, 8 * S);
    const u64_t from = std::max(first, s + 2 * S), to = std::min({last, window_lo, s + c});
    u64_t flags = (u64_t)sum[S];
    for (u64_t q = from; q < to; q++) {
      const u32_t word = words[q - first];
      if (word != ~(u32_t)0) flags |= NOT_ALL_ONES;
      if (word != 0) flags |= NOT_ALL_ZERO;
    }
    sum[S] = (s64_t)flags;
  }
}

s32_t SwapOutputRegions::region_carries(const SeamStreamWindow& window, u32_t* scratch, upL_t n) {
  const u32_t S = seams->S;
  const u64_t c = row_words << region_rows_log;
  // The carry out of region i - 1 enters at the start of region i and runs
  // through it; what leaves region i goes on to the next start.
  s32_t d = 0;
  u32_t words[10];
  for (u64_t i = 1; i < ((u64_t)1 << regions_log) && i * c < window.hi; i++) {
    const u64_t s = i * c;
    vst_record_to_words(record((i - 1) << split), S, words);
    const u64_t* summary = s < window.lo ? (const u64_t*)(summaries + i * (S + 1)) : nullptr;
    d = NTT_add_seam_S(2 * S, window, s, s + c, words, d, summary, scratch, n);
  }
  return d;
}

s32_t SwapOutputRegions::finish_linear_S(const SeamStreamWindow& window, u32_t* scratch, upL_t n) {
  return region_carries(window, scratch, n);
}

s32_t SwapOutputRegions::finish_cyclic_S(const SeamStreamWindow& window, u32_t* scratch, upL_t n) {
  const u32_t S = seams->S;
  const s32_t d = region_carries(window, scratch, n);
  u32_t words[10];
  vst_record_to_words(record((((u64_t)1 << regions_log) - 1) << split), S, words);
  // 2^(32*hi) = 1: the top record and what left the top enter at word 0, and
  // whatever leaves the top again does the same until nothing is left.
  s64_t carry = NTT_add_seam_S(2 * S, window, 0, window.hi, words, d, nullptr, scratch, n);
  while (carry != 0) carry = add_carry_S(window.ref, window.hi, scratch, n, (s32_t)carry);
  return 0;
}

s32_t SwapOutputRegions::finish_negacyclic_S(const SeamStreamWindow& window, u32_t* scratch, upL_t n) {
  const u32_t S = seams->S;
  const s32_t d = region_carries(window, scratch, n);
  s64_t* top = record((((u64_t)1 << regions_log) - 1) << split);
  // 2^(32*hi) = -1: the top record and what left the top enter at word 0 with
  // their signs changed; a carry that leaves the top again is the wrap flag.
  for (u32_t t = 0; t < S; t++) top[t] = -top[t];
  u32_t words[10];
  vst_record_to_words(top, S, words);
  s32_t h = NTT_add_seam_S(2 * S, window, 0, window.hi, words, -d, nullptr, scratch, n);
  if (h != 0) h = add_wrap_carry_S(window.ref, window.hi, h, scratch, n);
  return h;
}

s32_t SwapOutputRegions::finish_inverse_S(int kind, const SeamStreamWindow& window, u32_t* scratch, upL_t n) {
  if (kind == 0) {
    finish_linear_S(window, scratch, n);
    return 0;
  }
  if (window.lo != 0) fatal_error("ftp_t::inverse_t(): Cyclic convolution requires: s == 0");
  if (kind == 1) {
    finish_cyclic_S(window, scratch, n);
    return 0;
  }
  return finish_negacyclic_S(window, scratch, n);
}

}  // namespace kzp
