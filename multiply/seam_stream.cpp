// Seams added over a stream window of a swap file.
#include "multiply/seam_stream.h"
#include <algorithm>
#include "multiply/carry.h"

namespace kzp {

namespace {

enum : u64_t { NOT_ALL_ONES = 1, NOT_ALL_ZERO = 2 };

// The words [from, to) of the window: one read, or one write, of the run.
SwapRef word_ref(const SeamStreamWindow& w, u64_t word) {
  return SwapRef{w.ref.file, w.ref.offset + 4 * (word - w.lo)};
}

template <u32_t W>
s32_t add_seam_stream(const SeamStreamWindow& w, u64_t p, u64_t end, const u32_t* slot, s32_t carry_in,
                      const u64_t* summary, u32_t* scratch, upL_t n) {
  // The seam's words: from the file inside the window, from the summary below
  // it, zeros above it.
  u32_t T[W];
  const u64_t a = std::max(p, w.lo), b = std::min(p + W, w.hi);
  const u32_t* below = summary != nullptr ? (const u32_t*)summary : nullptr;
  for (u32_t i = 0; i < W; i++) T[i] = p + i < w.lo && below != nullptr ? below[i] : 0;
  if (a < b) w.ref.file->read(word_ref(w, a).offset, 4 * (b - a), T + (a - p));
  u64_t chain = 0;
  for (u32_t i = 0; i < W; i++) {
    chain += (u64_t)T[i] + slot[i];
    T[i] = (u32_t)chain;
    chain >>= 32;
  }
  // The slot is a signed number: its sign extends above its top word.
  s64_t carry = carry_propagate_u32(T, W, carry_in) + (s64_t)chain - ((s32_t)slot[W - 1] < 0 ? 1 : 0);
  if (a < b) w.ref.file->write(word_ref(w, a).offset, 4 * (b - a), T + (a - p));
  if (carry == 0) return 0;
  // The words from p + W to the window's low end: a carry passes them only
  // when they are all ones (+1) or all zero (-1).
  const u64_t below_end = std::min(end, w.lo);
  if (p + W < below_end) {
    if (summary == nullptr) return 0;
    const u64_t flags = summary[W / 2];
    if (carry > 0 && (flags & NOT_ALL_ONES)) return 0;
    if (carry < 0 && (flags & NOT_ALL_ZERO)) return 0;
  }
  const u64_t from = std::max(p + W, w.lo), to = std::min(end, w.hi);
  if (from < to) carry = add_carry_S(word_ref(w, from), to - from, scratch, n, (s32_t)carry);
  return end <= w.hi ? (s32_t)carry : 0;
}

}  // namespace

s32_t NTT_add_seam_S(u32_t width, const SeamStreamWindow& w, u64_t p, u64_t end, const u32_t* slot, s32_t carry,
                     const u64_t* summary, u32_t* scratch, upL_t n) {
  switch (width) {
    case 4: return add_seam_stream<4>(w, p, end, slot, carry, summary, scratch, n);
    case 6: return add_seam_stream<6>(w, p, end, slot, carry, summary, scratch, n);
    case 8: return add_seam_stream<8>(w, p, end, slot, carry, summary, scratch, n);
    default: return add_seam_stream<10>(w, p, end, slot, carry, summary, scratch, n);
  }
}

s32_t NTT_add_seam4_S(const SeamStreamWindow& w, u64_t p, u64_t end, const u32_t* slot, s32_t carry,
                      const u64_t* summary, u32_t* scratch, upL_t n) {
  return add_seam_stream<4>(w, p, end, slot, carry, summary, scratch, n);
}
s32_t NTT_add_seam6_S(const SeamStreamWindow& w, u64_t p, u64_t end, const u32_t* slot, s32_t carry,
                      const u64_t* summary, u32_t* scratch, upL_t n) {
  return add_seam_stream<6>(w, p, end, slot, carry, summary, scratch, n);
}
s32_t NTT_add_seam8_S(const SeamStreamWindow& w, u64_t p, u64_t end, const u32_t* slot, s32_t carry,
                      const u64_t* summary, u32_t* scratch, upL_t n) {
  return add_seam_stream<8>(w, p, end, slot, carry, summary, scratch, n);
}
s32_t NTT_add_seam10_S(const SeamStreamWindow& w, u64_t p, u64_t end, const u32_t* slot, s32_t carry,
                       const u64_t* summary, u32_t* scratch, upL_t n) {
  return add_seam_stream<10>(w, p, end, slot, carry, summary, scratch, n);
}

}  // namespace kzp
