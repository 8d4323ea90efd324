// The records the hybrid NTT's kernels share, and the two places where the
// transforms meet the numbers: an operand block loaded into a point, and a
// finished coefficient written into the product words.
//
// A transform buffer holds 2^k points back to back, n + 1 words each. Point t
// (natural order) receives operand block t, the words [t*v, (t+1)*v), in the
// forward, and holds convolution coefficient t after the inverse; between the
// two the points are in the order the levels leave them.
//
// Coefficient t lands at product word t*v. Its own slot is the v words
// [t*v, (t+1)*v); the rest of it, its leftover, overlaps the slots of the
// coefficients after it and is kept in its own point until the next coefficient
// is written:
//
//   product words:  | slot t | slot t+1 | slot t+2 | ...
//   coefficient t:  |  v     | leftover (n - v words)  |
#pragma once
#include "multiply/hnt/hnt_pointwise.h"
#include "platform/types.h"

namespace kzp {

class BasicParallelizer;

struct HNT_Context {
  u64_t n = 0;       // point words
  u64_t stride = 0;  // n + 1: words from one point to the next
  HNT_Pointwise pointwise;
  u64_t task_scratch = 0;  // bytes of one task's scratch
  BasicParallelizer* framework = nullptr;

  u32_t* point(u32_t* data, u64_t i) const { return data + i * stride; }
};

struct HNT_Input {
  const u32_t* words = nullptr;
  u64_t count = 0;  // operand words
  u64_t v = 0;      // input words per point
  u64_t n = 0;      // point words

  // point := block t of the operand, zero-extended (top word included).
  void load_point(u32_t* point, u64_t t) const;
};

struct HNT_Output {
  u32_t* words = nullptr;  // product word j goes to words[j - start]
  u64_t end = 0;           // one past the last product word wanted
  u64_t start = 0;         // the first product word wanted
  u64_t v = 0;
  u32_t k = 0;
  u64_t n = 0;
  u64_t stride = 0;

  // Writes coefficient t, held in point, into the product words of [start, end):
  // divides it by 2^k, checks it (its word n - 1 and top word must be 0), adds
  // the leftover kept in the point before it in memory when not_first is set,
  // writes its slot and keeps its own leftover at the start of its point.
  // scratch is a point of room. Returns 1 when the check fails (nothing is
  // written then), else 0.
  u32_t write_coefficient(u32_t* point, u64_t t, bool not_first, u32_t* scratch) const;

  // Adds the leftovers no coefficient took: those kept in the points before the
  // coefficients at multiples of 2^(k-a), which were written without the flag.
  void add_boundaries(const u32_t* data, u32_t a) const;
};

}  // namespace kzp
