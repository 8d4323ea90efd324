// Records over parts of the caller's buffers, as the recursions lay their
// numbers out, and the small steps every merge shares.
//
//   buffer:  base ........ T [ L words in use ] [ view after: the rest ] end
//
// Every record built here has a capacity that stays inside the buffer it was
// cut from, so a size estimate that falls short ends in a capacity error of
// the operation that writes, never in a write past the buffer.
#pragma once
#include <algorithm>
#include "numbers/records.h"
#include "multiply/mul_context.h"

namespace tarnex {

using namespace kzp;

// Words of x's buffer from its word pointer to the end.
template <typename Record>
upL_t room_from_words(const Record& x) {
  const upL_t below = (upL_t)(x.T - x.base);
  return x.AL > below ? x.AL - below : 0;
}

// The record over the rest of x's buffer after its words.
template <typename Record>
Record view_after(const Record& x) {
  Record v;
  const upL_t used = (upL_t)(x.T - x.base) + x.L;
  v.T = v.base = x.T + x.L;
  v.AL = x.AL > used ? x.AL - used : 0;
  return v;
}

// An empty record over words [offset, offset + n) of x's buffer counted from its
// word pointer, cut to the buffer.
template <typename Record>
Record view_at(const Record& x, upL_t offset, upL_t n) {
  Record v;
  const upL_t room = room_from_words(x);
  v.T = v.base = x.T + std::min(offset, room);
  v.AL = offset >= room ? 0 : std::min(n, room - offset);
  return v;
}

// An empty record of kind Out over words [offset, offset + n) of the buffer of
// x counted from its base, cut to the buffer: the numbers of a block laid over
// the result and temporary buffers of a partial-sum recursion.
template <class Out, class In>
Out record_at(const In& x, upL_t offset, upL_t n) {
  Out v;
  v.T = v.base = x.base + std::min(offset, x.AL);
  v.AL = offset >= x.AL ? 0 : std::min(n, x.AL - offset);
  return v;
}
template <typename W>
ExactFloat<W> exact_at(const BigFloat<W>& x, upL_t offset, upL_t n) {
  return record_at<ExactFloat<W>>(x, offset, n);
}
template <typename W>
BigFloat<W> float_at(const BigFloat<W>& x, upL_t offset, upL_t n) {
  return record_at<BigFloat<W>>(x, offset, n);
}

// The exact number x as a float over the same words (the numbers of a range
// are positive).
template <typename W>
BigFloat<W> as_float(const ExactFloat<W>& x) {
  BigFloat<W> f;
  f.T = x.T;
  f.L = x.L;
  f.exp = x.exp;
  f.sign = 1;
  f.base = x.base;
  f.AL = x.AL;
  return f;
}

// An empty record over the whole buffer of x.
template <typename Record>
Record whole_buffer(const Record& x) {
  Record v;
  v.T = v.base = x.base;
  v.AL = x.AL;
  return v;
}

// Drops the zero words at the low end in multiples of 8 (the value stays; the
// word pointer keeps its alignment).
template <typename Record>
void strip_low_zeros8(Record& x) {
  upL_t k = 0;
  while (k < x.L && x.T[k] == 0) k++;
  k &= ~(upL_t)7;
  x.T += k;
  x.L -= k;
  x.exp += (s64_t)k;
}

// Half the words of n for each side of a fork: a multiple of 8.
inline upL_t fork_half(upL_t n) { return (n / 2) & ~(upL_t)7; }

// The smaller count, as the product contexts take it.
inline upL_t min_tasks(upL_t a, upL_t b) { return a < b ? a : b; }

// The context of a range the parallel entry does not fork: it was handed twice
// the run's tasks so that forks go a level deeper, but no product may use more
// than the merges' cap (the scratch was sized for that many).
inline MulContext sequential_context(const MulContext& ctx, upL_t merge_tasks) {
  MulContext c = ctx;
  if (c.tasks > merge_tasks) c.tasks = merge_tasks > 0 ? merge_tasks : 1;
  return c;
}

// The subtraction of an alternating series: the lower part has an odd number of
// terms.
inline bool odd_lower(bool alternating, u64_t a, u64_t m) { return alternating && ((a ^ m) & 1) != 0; }

// A split point that leaves both halves at least one term (a split estimate
// that falls on an end would recurse on the same range for ever).
inline u64_t inner_split(u64_t split, u64_t a, u64_t b) {
  if (split <= a) return a + 1;
  if (split >= b) return b - 1;
  return split;
}

}  // namespace tarnex
