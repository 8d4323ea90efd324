// Seams of the output stages that convert the rows of a product in parallel
// output blocks (chunks): each chunk leaves the carry out of its last row as a
// signed number of W 32-bit words (two's complement, a seam slot), and a finish
// adds slot j - 1 at the first word s of chunk j, restricted to the window of
// product words [lo, hi) that the caller asked for.
//
// A chunk that starts below the window: the carry it receives must run through
// its words below lo, which the window does not hold. Its rows therefore keep a
// summary: its first W words and whether the words after them up to lo are all
// ones or all zero (a carry of +1 passes only all-ones words, a borrow only
// all-zero words). With it the window gets exactly the words of the whole
// product.
//
// Window: any type with members out (u32_t*, holding word lo), lo and hi.
#pragma once
#include <algorithm>
#include "multiply/carry.h"
#include "platform/types.h"

namespace kzp {

struct SeamChunkSummary {
  enum : u64_t { NOT_ALL_ONES = 1, NOT_ALL_ZERO = 2 };
  u32_t* low;    // the chunk's first W words (only those below lo are kept)
  u64_t* flags;  // NOT_ALL_ONES | NOT_ALL_ZERO of its words from W to lo - 1
};

// Runs a signed carry through words [from, to) of the window; returns the rest.
template <typename Window>
s64_t seam_run_carry(const Window& w, u64_t from, u64_t to, s64_t carry) {
  if (carry == 0 || from >= to) return carry;
  return carry_propagate_u32(w.out + (from - w.lo), to - from, carry);
}

// Adds the W-word slot and the signed carry_in at word s, inside the window, and
// runs the carry up to word e - 1. Returns the carry out of word e - 1 when
// e <= hi, else 0.
template <u32_t W, typename Window>
s32_t seam_add_window(const Window& w, u64_t s, u64_t e, const u32_t* slot, s32_t carry_in) {
  if (w.lo > s + W || w.hi <= s) return 0;
  const u64_t first = std::max(s, w.lo);
  u64_t chain = 0;
  s32_t last = -1;
  for (u32_t i = 0; i < W; i++) {
    const u64_t q = s + i;
    if (q < w.lo || q >= w.hi) continue;
    u32_t& word = w.out[q - w.lo];
    chain += (u64_t)word + slot[i];
    word = (u32_t)chain;
    chain >>= 32;
    last = (s32_t)i;
  }
  const u64_t end = last < 0 ? first : s + (u64_t)last + 1;
  s64_t carry = seam_run_carry(w, first, end, carry_in);
  carry += (s64_t)chain;
  if (last >= 0 && (s32_t)slot[last] < 0) carry -= 1;
  carry = seam_run_carry(w, end, std::min(e, w.hi), carry);
  return e <= w.hi ? (s32_t)carry : 0;
}

// The same for a chunk start s below the window, with the chunk's summary.
template <u32_t W, typename Window>
s32_t seam_add_below(const Window& w, u64_t s, u64_t e, const u32_t* slot, s32_t d, const SeamChunkSummary& sum) {
  u32_t T[W];
  for (u32_t i = 0; i < W; i++) {
    const u64_t q = s + i;
    T[i] = q < w.lo ? sum.low[i] : q < w.hi ? w.out[q - w.lo] : 0;
  }
  u64_t chain = 0;
  for (u32_t i = 0; i < W; i++) {
    chain += (u64_t)T[i] + slot[i];
    T[i] = (u32_t)chain;
    chain >>= 32;
  }
  s64_t carry = carry_propagate_u32(T, W, d) + (s64_t)chain - ((s32_t)slot[W - 1] < 0 ? 1 : 0);
  for (u32_t i = 0; i < W; i++) {
    const u64_t q = s + i;
    if (q >= w.lo && q < w.hi) w.out[q - w.lo] = T[i];
  }
  // The words from s + W to the window's low end: a carry passes them only when
  // they are all ones (+1) or all zero (-1).
  const u64_t below_end = std::min(e, w.lo);
  if (s + W < below_end && carry != 0) {
    if (carry > 0 && (*sum.flags & SeamChunkSummary::NOT_ALL_ONES)) carry = 0;
    if (carry < 0 && (*sum.flags & SeamChunkSummary::NOT_ALL_ZERO)) carry = 0;
  }
  carry = seam_run_carry(w, std::max(s + W, w.lo), std::min(e, w.hi), carry);
  return e <= w.hi ? (s32_t)carry : 0;
}

// Records words [e, min(e2, lo)) of a chunk that starts at word s below the
// window (they stand at row[0] for word e) in its summary.
inline void seam_record_below(const SeamChunkSummary& sum, u32_t W, u64_t s, u64_t e, u64_t end, const u32_t* row) {
  u64_t flags = *sum.flags;
  for (u64_t q = e; q < end; q++) {
    const u32_t word = row[q - e];
    if (q - s < W) {
      sum.low[q - s] = word;
    } else {
      if (word != ~(u32_t)0) flags |= SeamChunkSummary::NOT_ALL_ONES;
      if (word != 0) flags |= SeamChunkSummary::NOT_ALL_ZERO;
    }
  }
  *sum.flags = flags;
}

}  // namespace kzp
