#include "multiply/output_seams.h"
#include <algorithm>
#include <cstring>
#include "multiply/carry.h"
#include "multiply/seam_window.h"
#include "platform/errors.h"

namespace kzp {

namespace {

// How many blocks ahead a finish asks for the words of a block start.
constexpr u64_t SEAM_PREFETCH_BLOCKS = 16;

[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

}  // namespace

void vst_record_to_words(const s64_t* record, u32_t S, u32_t* words) {
  const u32_t n = 2 * S;
  for (u32_t i = 0; i < n; i++) words[i] = 0;
  for (u32_t t = 0; t < S; t++) {
    // record[t] at bit 48t: word 3t/2, shifted 16 bits when t is odd
    const u32_t at = 3 * t / 2, sh = (t & 1) ? 16 : 0;
    const u64_t x = (u64_t)record[t];
    const u64_t sign = record[t] < 0 ? ~(u64_t)0 : 0;
    u32_t piece[3];
    if (sh == 0) {
      piece[0] = (u32_t)x, piece[1] = (u32_t)(x >> 32), piece[2] = (u32_t)sign;
    } else {
      piece[0] = (u32_t)(x << 16), piece[1] = (u32_t)(x >> 16), piece[2] = (u32_t)(((s64_t)record[t]) >> 48);
    }
    u64_t carry = 0;
    for (u32_t i = at; i < n; i++) {
      const u32_t add = i - at < 3 ? piece[i - at] : (u32_t)sign;
      const u64_t s = (u64_t)words[i] + add + carry;
      words[i] = (u32_t)s;
      carry = s >> 32;
    }
  }
}

s64_t* VST_OutputSeams::summary(u64_t block) const {
  return seams->seam_buffer + ((u64_t)S << seams->seam_shift) + block * (S + 1);
}

void VST_OutputSeams::set_seams(const VST_Window& w, u32_t f, u32_t levels, s64_t* seam_buffer, u32_t seam_shift) {
  S = vst_seam_limbs(f);
  own_seams = {levels, seam_shift, seam_buffer};
  seams = &own_seams;
  window = w;
  if (seam_buffer != nullptr) std::memset(seam_buffer, 0, (size_t)vst_seam_area_bytes(f, seam_shift));
}

void VST_OutputSeams::store_limbs(const Limb48_Kernels& K, u32_t f, u64_t R, u64_t r, s64_t* limbs, u32_t* spare) {
  const u64_t s = r * W, e = s + W;
  const u32_t shift = seams->levels - seams->seam_shift;
  const u64_t j = r >> shift;
  K.carry[f - 4](R, limbs, seams->seam_buffer + j * S);
  // Rows of a block that starts below the window record its words below lo, so
  // that the carry into the block reaches the window exactly.
  const bool below = window.lo > s && j > 0;
  if (e <= window.lo && !below) return;
  const bool partial = window.lo > s || e > window.hi;
  u32_t* destination = partial ? spare : window.out + (s - window.lo);
  K.pack[f - 4](R, limbs, (u64_t*)destination);
  if (below) {
    s64_t* sum = summary(j);
    const SeamChunkSummary cs{(u32_t*)sum, (u64_t*)(sum + S)};
    seam_record_below(cs, 2 * S, (j << shift) * W, s, std::min(e, window.lo), destination);
  }
  if (partial && e > window.lo) {
    const u64_t from = std::max(s, window.lo), to = std::min(e, window.hi);
    std::memcpy(window.out + (from - window.lo), destination + (from - s), (to - from) * sizeof(u32_t));
  }
}

s32_t VST_OutputSeams::finish_linear() {
  const u64_t blocks = (u64_t)1 << seams->seam_shift;
  const u64_t V = W << (seams->levels - seams->seam_shift);
  s32_t d = 0;
  // The block starts were written by other threads, often with streaming stores:
  // each is a miss to memory, so the next ones are asked for ahead.
  for (u64_t b = 1; b < blocks && b * V < window.hi; b++) {
    const u64_t ahead = (b + SEAM_PREFETCH_BLOCKS) * V;
    if (ahead >= window.lo && ahead < window.hi) __builtin_prefetch(window.out + (ahead - window.lo), 1);
    d = add_seam(b * V, (b + 1) * V, seams->seam_buffer + (b - 1) * S, d, b);
  }
  return d;
}

s32_t VST_OutputSeams::finish_cyclic() {
  s32_t c = finish_linear();
  if (window.lo != 0 || window.hi != (W << seams->levels)) invalid_parameters();
  const u64_t last = ((u64_t)1 << seams->seam_shift) - 1;
  c = add_seam(0, window.hi, seams->seam_buffer + last * S, c, 0);
  // 2^(32*hi) = 1: what leaves the top enters at word 0 again until nothing is
  // left (at most twice).
  s64_t carry = c;
  while (carry != 0) carry = carry_propagate_u32(window.out, window.hi, carry);
  return 0;
}

s32_t VST_OutputSeams::finish_negacyclic() {
  const s32_t c = finish_linear();
  if (window.lo != 0 || window.hi != (W << seams->levels)) invalid_parameters();
  s64_t* top = seams->seam_buffer + (((u64_t)1 << seams->seam_shift) - 1) * S;
  for (u32_t t = 0; t < S; t++) top[t] = -top[t];
  const s32_t h = add_seam(0, window.hi, top, -c, 0);
  if (h == 0) return 0;
  return add_wrap_carry(window.out, window.hi, h);
}

namespace {
template <u32_t S>
s32_t add_record(const VST_Window& window, s64_t* sum, u64_t s, u64_t e, const s64_t* record, s32_t carry) {
  u32_t words[2 * S];
  vst_record_to_words(record, S, words);
  if (s >= window.lo) return seam_add_window<2 * S>(window, s, e, words, carry);
  const SeamChunkSummary cs{(u32_t*)sum, (u64_t*)(sum + S)};
  return seam_add_below<2 * S>(window, s, e, words, carry, cs);
}
}  // namespace

s32_t VST_OutputSeams::add_seam(u64_t s, u64_t e, const s64_t* record, s32_t carry, u64_t block) {
  s64_t* sum = s >= window.lo ? nullptr : summary(block);
  switch (S) {
    case 3: return add_record<3>(window, sum, s, e, record, carry);
    case 4: return add_record<4>(window, sum, s, e, record, carry);
    case 5: return add_record<5>(window, sum, s, e, record, carry);
    default: invalid_parameters();
  }
}

}  // namespace kzp
