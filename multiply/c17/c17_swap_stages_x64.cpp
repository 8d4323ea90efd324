// The stages of the out-of-core 48-bit NTT.
#include "multiply/c17/c17_swap_stages.h"
#include <algorithm>
#include <cstring>
#include "multiply/c17/c17_recombine.h"
#include "multiply/carry.h"
#include "multiply/limb48.h"

namespace kzp {

namespace {

using Unpack = void (*)(u64_t, s64_t*, const u64_t*);
using Pack = void (*)(u64_t, const s64_t*, u64_t*);
using Carry = void (*)(u64_t, s64_t*, s64_t*);
constexpr Unpack UNPACK[6] = {limb48_unpack_f4_avx2, limb48_unpack_f5_avx2, limb48_unpack_f6_avx2,
                              limb48_unpack_f7_avx2, limb48_unpack_f8_avx2, limb48_unpack_f9_avx2};
constexpr Pack PACK[6] = {limb48_pack_f4_avx2, limb48_pack_f5_avx2, limb48_pack_f6_avx2,
                          limb48_pack_f7_avx2, limb48_pack_f8_avx2, limb48_pack_f9_avx2};
constexpr Carry CARRY[6] = {limb48_carry_f4_avx2, limb48_carry_f5_avx2, limb48_carry_f6_avx2,
                            limb48_carry_f7_avx2, limb48_carry_f8_avx2, limb48_carry_f9_avx2};

enum : u64_t { NOT_ALL_ONES = 1, NOT_ALL_ZERO = 2 };
constexpr u32_t SW = C17_SwapOutputStage::SEAM_WORDS;

u64_t round64(u64_t x) { return (x + 63) & ~(u64_t)63; }

// sign * (the record: R slots, slot t worth 2^(48t)) as SW two's-complement
// words.
void record_words(const s64_t* rec, u32_t R, s64_t sign, u32_t* out) {
  s64_t d[2 * SW] = {};
  for (u32_t t = 0; t < R; t++) d[3 * t] += sign * rec[t];
  for (u32_t i = 0; i + 1 < 2 * SW; i++) {
    const s64_t c = d[i] >> 16;
    d[i] -= c * 65536;
    d[i + 1] += c;
  }
  for (u32_t j = 0; j < SW; j++) out[j] = (u32_t)(d[2 * j] + d[2 * j + 1] * 65536);
}

SwapRef word_ref(const C17_StreamWindow& w, u64_t word) {
  return SwapRef{w.ref.file, w.ref.offset + 4 * (word - w.lo)};
}

// Adds the signed SW words V and carry_in at product word p, runs the carry up
// to word end - 1 and answers what leaves it (0 when end lies above the
// window). Words below the window come from the summary when there is one.
s32_t add_at(const C17_StreamWindow& w, u64_t p, u64_t end, const u32_t* V, s32_t carry_in, const u64_t* summary,
             u32_t* scratch, upL_t n) {
  u32_t T[SW];
  const u64_t a = std::max(p, w.lo), b = std::min(p + SW, w.hi);
  const u32_t* below = (const u32_t*)summary;
  for (u32_t i = 0; i < SW; i++) T[i] = p + i < w.lo && below != nullptr ? below[i] : 0;
  if (a < b) w.ref.file->read(word_ref(w, a).offset, 4 * (b - a), T + (a - p));
  u64_t chain = 0;
  for (u32_t i = 0; i < SW; i++) {
    chain += (u64_t)T[i] + V[i];
    T[i] = (u32_t)chain;
    chain >>= 32;
  }
  s64_t carry = carry_propagate_u32(T, SW, carry_in) + (s64_t)chain - ((s32_t)V[SW - 1] < 0 ? 1 : 0);
  if (a < b) w.ref.file->write(word_ref(w, a).offset, 4 * (b - a), T + (a - p));
  if (carry == 0) return 0;
  // The words from p + SW to the window's low end: a carry passes them only
  // when they are all ones (+1) or all zero (-1).
  const u64_t below_end = std::min(end, w.lo);
  if (p + SW < below_end) {
    if (summary == nullptr) return 0;
    const u64_t flags = summary[SW / 2];
    if (carry > 0 && (flags & NOT_ALL_ONES)) return 0;
    if (carry < 0 && (flags & NOT_ALL_ZERO)) return 0;
  }
  const u64_t from = std::max(p + SW, w.lo), to = std::min(end, w.hi);
  if (from < to) carry = add_carry_S(word_ref(w, from), to - from, scratch, n, (s32_t)carry);
  return end <= w.hi ? (s32_t)carry : 0;
}

}  // namespace

C17_SwapInputStage::C17_SwapInputStage(const C17_Entry* e) : entry(e), kernels(&c17_kernels()) {
  words_per_row = C17_input_words_per_row(e->f, c17_row_points(e->m));
  bytes_per_row = 4 * words_per_row;
}

C17_SwapInputStage& C17_SwapInputStage::bind_rows(const u32_t* source, u64_t count) {
  words = source;
  rows = count;
  return *this;
}

u64_t C17_SwapInputStage::area_bytes(u32_t f, u32_t m) {
  return round64(8 * (u64_t)limb48_limbs((int)f) * c17_row_points(m));
}

void C17_SwapInputStage::load_row(u64_t* dest, u64_t row, void* area) const {
  const u64_t P = c17_row_points(entry->m);
  const u32_t f = entry->f;
  if (row >= rows) {
    std::memset(dest, 0, 32 * entry->groups * P);
    return;
  }
  s64_t* limbs = (s64_t*)area;
  UNPACK[f - 4](P, limbs, (const u64_t*)(words + row * words_per_row));
  kernels->input(entry->tables, entry->groups, P, (u32_t)limb48_limbs((int)f), P, limbs, dest);
}

C17_SwapOutputStage::C17_SwapOutputStage(const C17_Entry* e, u32_t k_, u32_t L, u32_t d, void* seams, u64_t lo)
    : entry(e), kernels(&c17_kernels()), k(k_), kb(k_ + e->log2_m), region_levels(d), window_lo(lo) {
  words_per_row = C17_input_words_per_row(e->f, c17_row_points(e->m));
  region_words = words_per_row << (L - d);
  const u64_t R = (u64_t)limb48_seam_slots((int)e->f);
  records = (s64_t*)seams;
  summaries = (u64_t*)(records + (R << d));
  std::memset(seams, 0, seam_bytes(e->f, d));
}

u64_t C17_SwapOutputStage::seam_bytes(u32_t f, u32_t d) {
  return (8 * ((u64_t)limb48_seam_slots((int)f) + SUMMARY_U64)) << d;
}

u64_t C17_SwapOutputStage::area_bytes(u32_t f, u32_t m) {
  const u64_t P = c17_row_points(m), groups = (f + 3) / 4;
  return round64(32 * groups * P) + round64(8 * f * P);
}

void C17_SwapOutputStage::bind_rows(u32_t* words, u64_t count, u64_t first) {
  target = words;
  columns = count;
  first_column = first;
}

u64_t C17_SwapOutputStage::finish_chunk(u64_t r, const u64_t* rows, void* area) {
  const u32_t f = entry->f;
  const u64_t P = c17_row_points(entry->m), W = words_per_row;
  const u64_t R = (u64_t)limb48_seam_slots((int)f);
  u64_t* res = (u64_t*)area;
  s64_t* coefs = (s64_t*)((char*)area + round64(32 * entry->groups * P));
  s64_t* rec = records + R * r;
  u32_t* words = target + r * columns * W;
  u64_t top = 0;
  for (u64_t i = 0; i < columns; i++) {
    kernels->output(entry->tables, entry->groups, P, k, P, rows + 4 * entry->groups * P * i, res);
    top |= kernels->recombine(entry, kb, P, res, coefs);
    CARRY[f - 4](P, coefs, rec);
    PACK[f - 4](P, coefs, (u64_t*)(words + i * W));
  }
  // What a region that starts below the window has below it.
  const u64_t s = r * region_words;
  if (r > 0 && s < window_lo) {
    u64_t* sum = summaries + SUMMARY_U64 * r;
    const u64_t first = s + first_column * W, last = first + columns * W;
    if (first_column == 0) std::memcpy(sum, words, 4 * SW);
    const u64_t from = std::max(first, s + SW), to = std::min({last, window_lo, s + region_words});
    u64_t flags = sum[SW / 2];
    for (u64_t q = from; q < to; q++) {
      const u32_t word = words[q - first];
      if (word != ~(u32_t)0) flags |= NOT_ALL_ONES;
      if (word != 0) flags |= NOT_ALL_ZERO;
    }
    sum[SW / 2] = flags;
  }
  return top;
}

s32_t C17_SwapOutputStage::region_carries(const C17_StreamWindow& w, u32_t* scratch, upL_t n) {
  const u32_t R = (u32_t)limb48_seam_slots((int)entry->f);
  // The record of region i - 1 and the carry out of it enter at the start of
  // region i and run through it; what leaves region i goes on to the next.
  s32_t d = 0;
  for (u64_t i = 1; i < ((u64_t)1 << region_levels) && i * region_words < w.hi; i++) {
    const u64_t s = i * region_words;
    u32_t V[SW];
    record_words(records + R * (i - 1), R, 1, V);
    d = add_at(w, s, s + region_words, V, d, s < w.lo ? summaries + SUMMARY_U64 * i : nullptr, scratch, n);
  }
  return d;
}

void C17_SwapOutputStage::finish_linear(const C17_StreamWindow& w, u32_t* scratch, upL_t n) {
  region_carries(w, scratch, n);
}

void C17_SwapOutputStage::finish_cyclic(const C17_StreamWindow& w, u32_t* scratch, upL_t n) {
  const u32_t R = (u32_t)limb48_seam_slots((int)entry->f);
  const s32_t d = region_carries(w, scratch, n);
  // 2^(32*hi) = 1: the top record and what left the top enter at word 0, and
  // whatever leaves the top again does the same until nothing is left.
  u32_t V[SW];
  record_words(records + R * (((u64_t)1 << region_levels) - 1), R, 1, V);
  s64_t carry = add_at(w, 0, w.hi, V, d, nullptr, scratch, n);
  while (carry != 0) carry = add_carry_S(w.ref, w.hi, scratch, n, (s32_t)carry);
}

int C17_SwapOutputStage::finish_negacyclic(const C17_StreamWindow& w, u32_t* scratch, upL_t n) {
  const u32_t R = (u32_t)limb48_seam_slots((int)entry->f);
  const s32_t d = region_carries(w, scratch, n);
  // 2^(32*hi) = -1: the top record and what left the top enter at word 0 with
  // their signs changed.
  u32_t V[SW];
  record_words(records + R * (((u64_t)1 << region_levels) - 1), R, -1, V);
  s32_t h = add_at(w, 0, w.hi, V, -d, nullptr, scratch, n);
  if (h != 0) h = add_wrap_carry_S(w.ref, w.hi, h, scratch, n);
  return h;
}

}  // namespace kzp
