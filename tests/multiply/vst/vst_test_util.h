// Shared by the VST tests: an entry built into owned memory with a chosen kernel
// set, and exact residue arithmetic on integers for references.
#pragma once
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>
#include "multiply/vst/vst_arith.h"
#include "multiply/vst/vst_block_passes.h"
#include "multiply/vst/vst_kernels.h"
#include "multiply/vst/vst_lookup_table.h"
#include "multiply/vst/vst_table.h"
#include "platform/types.h"

namespace vsttest {

using namespace kzp;

// One (f, m) entry described with the depth pair {d, d} and built into memory
// the object owns (32-byte aligned).
struct BuiltEntry {
  std::vector<u64_t> memory;
  VST_TableEntry entry{};
  BuiltEntry(u32_t f, u32_t m, u32_t d = 8, const VST_Kernels* kernels = nullptr) {
    entry.init(vst_prime_set(f, m), d, d);
    memory.assign(entry.build_bytes() / 8 + 8, 0);
    char* at = (char*)(((uintptr_t)memory.data() + 31) & ~(uintptr_t)31);
    entry.build(at, kernels);
  }
  const VST_PrimeBlock* block(u32_t i) const { return entry.prime_block(i); }
};

// The kernel sets a product test runs: the program's, and in vesk also corvo's
// set on scaled doubles, natively and at sizes the emulator cannot afford.
inline std::vector<const VST_Kernels*> product_kernel_sets() {
  if (sizeof(void*) == 8) return {&vst_kernels(), &vst_kernels_scaled()};
  return {&vst_kernels()};
}

// Residues of prime p as integers in [0, p).
struct Zp {
  vst::Mont48 M;
  u64_t p;
  explicit Zp(double prime) : M((u64_t)prime), p((u64_t)prime) {}
  u64_t of(double x) const {
    const s64_t v = (s64_t)x % (s64_t)p;
    return v < 0 ? (u64_t)(v + (s64_t)p) : (u64_t)v;
  }
  u64_t mul(u64_t a, u64_t b) const { return M.mul(M.mul(a, b), M.r2); }
  u64_t add(u64_t a, u64_t b) const { return a + b >= p ? a + b - p : a + b; }
  u64_t pow(u64_t x, u64_t e) const {
    u64_t r = 1;
    for (int b = 63; b >= 0; b--) {
      r = mul(r, r);
      if ((e >> b) & 1) r = mul(r, x);
    }
    return r;
  }
};

}  // namespace vsttest

namespace vsttest {

// An entry storage of 24 entries in which only the listed pairs are built
// (depth 8 unless given), for transforms over chosen tables.
struct Storage {
  std::vector<u64_t> entries, tables;
  Storage(std::initializer_list<std::pair<u32_t, u32_t>> pairs, const VST_Kernels* kernels = nullptr, u32_t depth = 8)
      : entries(VST_ENTRY_STORAGE_BYTES / 8 + 8, 0) {
    u64_t bytes = 0;
    for (auto fm : pairs) bytes += VST_TableEntry::build_bytes(fm.first, fm.second, depth, depth);
    tables.assign(bytes / 8 + 8, 0);
    char* cursor = (char*)(((uintptr_t)tables.data() + 31) & ~(uintptr_t)31);
    for (auto fm : pairs) {
      VST_TableEntry* e = vst_entry(base(), fm.first, fm.second);
      e->init(vst_prime_set(fm.first, fm.second), depth, depth);
      e->passes.set(&vst_block_passes());
      cursor = e->build(cursor, kernels);
    }
  }
  void* base() { return (void*)(((uintptr_t)entries.data() + 31) & ~(uintptr_t)31); }
};

// A 64-byte aligned area.
struct Area {
  std::vector<u64_t> v;
  explicit Area(u64_t bytes) : v(bytes / 8 + 16, 0) {}
  char* at() { return (char*)(((uintptr_t)v.data() + 63) & ~(uintptr_t)63); }
};

// Residue of point `place` of packed row `row`, prime j, of a transform buffer.
inline double packed_residue(const VST_TableEntry* e, const char* T, u64_t row, u32_t j, u64_t place) {
  const char* run = T + row * e->packed_row_bytes + j * e->row_points * 6;
  double v[16];
  if (place / 16 * 16 + 16 > e->row_points) {  // the block of 8 that ends a row of 16n + 8
    vst::unpack8((const u8_t*)run + 96 * (place / 16), v);
    return v[place % 16];
  }
  u64_t w[12];
  std::memcpy(w, run + 96 * (place / 16), 96);
  vst::unpack16(w, v);
  return v[place % 16];
}

// The frequency that position (vector u, lane l) of a forward row kernel's
// output holds, for rows of m*2^s points.
inline u64_t row_frequency(u32_t m, u32_t s, u64_t place) {
  const u64_t u = place / 4, l = place % 4;
  const u64_t q = 2 * (u / 2) + l / 2, k2 = (l % 2) + 2 * (u % 2), g = q / m, k1 = q % m;
  u64_t rev = 0;
  for (u32_t i = 0; i < s - 2; i++) rev |= ((g >> i) & 1) << (s - 3 - i);
  return rev + ((u64_t)1 << (s - 2)) * (k1 + m * k2);
}

}  // namespace vsttest
