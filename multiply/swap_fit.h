// Which transform of a tuning list a product over swap takes for the work
// buffer it is given.
//
// The least buffer a swap transform runs in is set by its row (its prime count
// and radix, or its point size) and its task slices, hardly by its length: a
// list of rising capacity alternates between rows, so the transform of a
// longer product may need less buffer than that of a shorter one. A product
// therefore takes the first transform that holds it and fits its buffer,
// which is not always the first that holds it (swap_fit_entry), and a plan
// sizes the buffer of its products of up to n words by the least buffer over
// the transforms they may take (swap_fit_need), which never falls as n grows:
// a plan may size a product by any length at least its own.
//
// Only transforms whose tables are built for the product are taken: those
// that the tables of the entries up to its first one serve (each list says
// which: a prime set they hold, a point size they reach), whatever size the
// run built its tables for.
//
// A list L gives:
//   upL_t count() const
//   SwapFitSizes sizes(upL_t i, u64_t memory) const   entry i's transform
//                                   sized for a buffer of memory bytes
//                                   (0: the fewest in-memory levels)
//   using Served = ...; (a value, {} for no entry)
//   void add(Served&, upL_t i) const                  the tables of entry i
//   bool serves(const Served&, upL_t j) const         do they reach entry j
#pragma once
#include <algorithm>
#include <vector>
#include "platform/types.h"

namespace kzp {

// One transform of a list: the buffer its operations need and its file; not
// valid where the entry makes no swap transform (too short).
struct SwapFitSizes {
  bool valid = false;
  u64_t scratch = 0;
  u64_t transform = 0;
};

// What the products of up to n words need: the least buffer they all run in,
// and the largest transform file they make in it or in any larger one.
struct SwapFitNeed {
  u64_t memory = 0;
  u64_t transform = 0;
};

// The first of count entries of rising capacity (capacity(i) in bits) that
// holds bits: count when none does.
template <class Capacity>
upL_t swap_fit_first(upL_t count, u64_t bits, Capacity&& capacity) {
  upL_t lo = 0, hi = count;
  while (lo < hi) {
    const upL_t mid = lo + (hi - lo) / 2;
    if (capacity(mid) >= bits)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// The entry a product whose first entry is first takes with a buffer of
// memory bytes: first when it fits (or memory is 0, sizes only), else the
// next served entry that does; first again when none does, which then fails
// at its first operation, as a buffer below every plan's need must.
template <class List>
upL_t swap_fit_entry(const List& list, upL_t first, u64_t memory) {
  if (memory == 0 || first >= list.count()) return first;
  const SwapFitSizes own = list.sizes(first, memory);
  if (!own.valid || own.scratch <= memory) return first;
  typename List::Served served{};
  for (upL_t i = 0; i <= first; i++) list.add(served, i);
  for (upL_t j = first + 1; j < list.count(); j++) {
    if (!list.serves(served, j)) continue;
    const SwapFitSizes s = list.sizes(j, memory);
    if (s.valid && s.scratch <= memory) return j;
  }
  return first;
}

// The need of the products whose first entry is at most last. Each first
// entry i has the least buffer over itself and the served entries after it;
// the need is the largest of these. Its transform is the largest file of an
// entry that such a product takes with a buffer of memory bytes or more (at
// least the need): one that it may reach before an entry fits that buffer.
template <class List>
SwapFitNeed swap_fit_need(const List& list, upL_t last, u64_t memory) {
  SwapFitNeed need;
  const upL_t count = list.count();
  if (count == 0) return need;
  last = std::min(last, count - 1);
  std::vector<SwapFitSizes> size(count);
  for (upL_t j = 0; j < count; j++) size[j] = list.sizes(j, 0);
  typename List::Served served{};
  std::vector<typename List::Served> prefix(last + 1);
  for (upL_t i = 0; i <= last; i++) {
    list.add(served, i);
    prefix[i] = served;
    if (!size[i].valid) continue;
    u64_t least = size[i].scratch;
    for (upL_t j = i + 1; j < count; j++)
      if (size[j].valid && size[j].scratch < least && list.serves(served, j)) least = size[j].scratch;
    need.memory = std::max(need.memory, least);
  }
  // Whether entry j fits the buffer, as swap_fit_entry finds it (with fewer
  // tasks where the fewest levels do not fit them all).
  const u64_t buffer = std::max(memory, need.memory);
  std::vector<signed char> fits(count, -1);
  auto fits_buffer = [&](upL_t j) {
    if (fits[j] < 0) fits[j] = size[j].scratch <= buffer || list.sizes(j, buffer).scratch <= buffer;
    return fits[j] != 0;
  };
  for (upL_t i = 0; i <= last; i++) {
    if (!size[i].valid) continue;
    for (upL_t j = i; j < count; j++) {
      if (!size[j].valid || (j > i && !list.serves(prefix[i], j))) continue;
      need.transform = std::max(need.transform, size[j].transform);
      if (fits_buffer(j)) break;
    }
  }
  return need;
}

}  // namespace kzp
