// What the number-theoretic transforms share around their tuning lists: the
// search of a list for the first transform that holds a product, the memory
// estimates over a list, the redundancy check of a finished product and the
// error for a product that no list serves.
//
// A list is entries {f, m, k} of strictly increasing capacity; the engine gives
// the capacity of an entry.
#pragma once
#include <algorithm>
#include "multiply/ntt_parameters.h"
#include "platform/exceptions.h"
#include "platform/types.h"

namespace kzp {

// Fills p with the first entry of the list whose capacity is at least bits (entry
// 0 first, then a binary search); false when no entry reaches bits. The list must
// not be empty.
template <class Entry, class Capacity>
bool ntt_search_list(NTT_Parameters& p, u64_t bits, const Entry* v, upL_t count, Capacity capacity) {
  auto fill = [&](const Entry& e) { p = {e.f, e.m, e.k, capacity((u32_t)e.f, (u32_t)e.m, (u32_t)e.k)}; };
  fill(v[0]);
  if (bits <= p.capacity) return true;
  upL_t lo = 0, hi = count;
  while (hi - lo > 1) {
    const upL_t mid = (lo + hi) / 2;
    fill(v[mid]);
    if (p.capacity >= bits)
      hi = mid;
    else
      lo = mid;
  }
  if (hi == count) return false;
  fill(v[hi]);
  return true;
}

// One entry of a tuning list: the transform of m*2^k points over f primes. Every
// NTT engine keeps its lists in this shape, in strictly increasing capacity; the
// engine gives the capacity of an entry ((f-1)*b*m*2^(k-1) bits, b = 32 for N32,
// 64 for N64, 48 for VST and C17).
struct NTT_TuningEntry {
  u8_t f, m, k;
};
struct NTT_TuningList {
  const NTT_TuningEntry* entries = nullptr;
  upL_t count = 0;
  bool empty() const { return count == 0; }
};

constexpr u64_t vst_capacity(u32_t f, u32_t m, u32_t k) { return ((u64_t)(f - 1) * 48 * m) << ((k - 1) & 63); }

// The first entry of the vector whose capacity covers bits (ntt_search_list);
// false when none does. Entry 0 is read without testing for an empty vector.
bool VST_get_parameters(NTT_Parameters& p, u64_t bits, const NTT_TuningList& vector);

// The largest scratch + two buffers over the entries up to the first whose
// capacity reaches bits (all of them when none does); 0 for an empty list.
// Transform(parameters, tasks) builds a transform for its sizes.
template <class Transform, class Entry, class Capacity>
u64_t ntt_list_memory(const Entry* v, upL_t count, u64_t bits, u64_t tasks, Capacity capacity) {
  u64_t largest = 0;
  for (upL_t i = 0; i < count; i++) {
    const NTT_Parameters p = {v[i].f, v[i].m, v[i].k, capacity((u32_t)v[i].f, (u32_t)v[i].m, (u32_t)v[i].k)};
    Transform t(p, tasks);
    const u64_t bytes = t.scratch_bytes + 2 * t.buffer_bytes;
    if (bytes > largest) largest = bytes;
    if (p.capacity >= bits) break;
  }
  return largest;
}

// The same for the half-length CRT products: 5/2 buffers + scratch of the
// half-length transform (k - 1) of each entry; entries whose half length is too
// short for the engine are skipped (no value, no stop).
template <class Transform, class Entry, class Capacity>
u64_t ntt_list_memory_crt(const Entry* v, upL_t count, u64_t bits, u64_t tasks, Capacity capacity) {
  u64_t largest = 0;
  for (upL_t i = 0; i < count; i++) {
    const u64_t full = capacity((u32_t)v[i].f, (u32_t)v[i].m, (u32_t)v[i].k);
    const NTT_Parameters half = {v[i].f, v[i].m, v[i].k - 1, full / 2};
    try {
      Transform t(half, tasks);
      const u64_t bytes = t.buffer_bytes * 5 / 2 + t.scratch_bytes;
      if (bytes > largest) largest = bytes;
    } catch (const InvalidTransformParametersException&) {
      continue;
    }
    if (full >= bits) break;
  }
  return largest;
}

// The swap transforms' sizes over the entries up to the first whose capacity
// reaches bits: the largest scratch with the fewest in-memory levels (a memory
// budget of 0) into memory, two transform images into disk (both only grow).
// Entries too short for a swap transform are skipped (no value, no stop).
// SwapTransform(parameters, budget, min_io, tasks) builds one for its sizes.
template <class SwapTransform, class Entry, class Capacity>
void ntt_swap_list_memory(u64_t& disk, u64_t& memory, const Entry* v, upL_t count, u64_t bits, u64_t min_io,
                          u64_t tasks, Capacity capacity) {
  for (upL_t i = 0; i < count; i++) {
    const NTT_Parameters p = {v[i].f, v[i].m, v[i].k, capacity((u32_t)v[i].f, (u32_t)v[i].m, (u32_t)v[i].k)};
    try {
      SwapTransform t(p, 0, min_io, tasks);
      disk = std::max(disk, 2 * t.transform_bytes);
      memory = std::max(memory, t.scratch_bytes);
    } catch (const InvalidTransformParametersException&) {
      continue;
    }
    if (p.capacity >= bits) break;
  }
}

// The same for the half-length CRT products: the half-length transform (k - 1)
// of each entry, and the half product's bytes on the disk besides.
template <class SwapTransform, class Entry, class Capacity>
void ntt_swap_list_memory_crt(u64_t& disk, u64_t& memory, const Entry* v, upL_t count, u64_t bits, u64_t min_io,
                              u64_t tasks, Capacity capacity) {
  for (upL_t i = 0; i < count; i++) {
    const u64_t full = capacity((u32_t)v[i].f, (u32_t)v[i].m, (u32_t)v[i].k);
    const NTT_Parameters half = {v[i].f, v[i].m, v[i].k - 1, full / 2};
    try {
      SwapTransform t(half, 0, min_io, tasks);
      disk = std::max(disk, half.capacity / 8 + 2 * t.transform_bytes);
      memory = std::max(memory, t.scratch_bytes);
    } catch (const InvalidTransformParametersException&) {
      continue;
    }
    if (full >= bits) break;
  }
}

// Code -4, no text, printed and thrown: no transform serves the length.
[[noreturn]] void ntt_no_parameters();

// The redundancy check of a product: when the OR of the block tops reaches the
// bound, "Redundancy Check Failed:  " "Coefficient is too large." (and "The FPU
// Control Word has been corrupted." when the rounding mode is not to nearest),
// then code 1, printed and thrown.
void ntt_check_redundancy(u64_t top, u64_t bound);

// True when the floating-point unit the program computes with rounds to
// nearest: the SSE control register in the 64-bit program, the x87 control word
// in the 32-bit one.
bool ntt_rounds_to_nearest();

}  // namespace kzp
